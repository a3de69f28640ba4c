/*
 * Reads the session afresh at each call, so the answer follows sign-ins and sign-outs.
 */
#include "backend_client/auth_user.h"

#include "backend_client/backend_client.h"

namespace kp {

std::optional<QString> currentAuthUserId()
{
    const auto session = BackendClient::instance().currentSession();
    if (!session)
        return std::nullopt;
    return session->userId;
}

} // namespace kp
