/*
 * Reads and replaces one shared slot; callers get their own shared_ptr, which outlives a
 * replacement.
 */
#include "core/sign_out_sync.h"

#include "core/process_wide.h"

namespace kp {

std::shared_ptr<SignOutSync> SignOutSync::instance()
{
    return processWideSlot<SignOutSync>();
}

void SignOutSync::setInstance(std::shared_ptr<SignOutSync> sync)
{
    processWideSlot<SignOutSync>() = std::move(sync);
}

} // namespace kp
