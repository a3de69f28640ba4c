#pragma once

#include "backend_client/backend_client.h"

#include <QString>

#include <optional>

namespace kp {

/// The signed-in user's id from the client's session; none without a session or with an
/// empty id. Every business and team service asks it this way.
inline std::optional<QString> sessionUserId(const BackendClient &backend)
{
    const auto session = backend.currentSession();
    if (!session || session->userId.isEmpty())
        return std::nullopt;
    return session->userId;
}

} // namespace kp
