/*
 * Looks up the shared business and sign-in holders on every call and caches nothing, so a change
 * of business or user shows at the next use.
 */
#include "features/smart_entry/smart_entry_session.h"

#include "core/state_holders.h"
#include "features/auth/auth_controller.h"
#include "features/business/business_service.h"

namespace kp {

std::optional<QString> currentVoiceBusinessId()
{
    const auto &current = StateHolders::instance().get<BusinessService>().currentBusiness();
    if (!current)
        return std::nullopt;
    return current->id;
}

QString currentVoiceSector()
{
    const auto &current = StateHolders::instance().get<BusinessService>().currentBusiness();
    return current ? current->businessType : QString();
}

QString voiceWritingUserId()
{
    const QString user = StateHolders::instance().get<AuthController>().userId();
    if (!user.isEmpty())
        return user;
    // With nobody signed in the business's user id stands in; without a business the result is
    // empty.
    const auto &current = StateHolders::instance().get<BusinessService>().currentBusiness();
    return current ? current->userId : QString();
}

} // namespace kp
