#pragma once

// The signed-in user's display name in the backend's `profiles` table, which team lists show
// members by. The name lives only on the backend: without a connection or a signed-in user it
// reads as none, and saving fails with its reason.
//
//   ProfileService profiles([]() -> BackendClient & { return BackendClient::instance(); });
//   const std::optional<QString> name = co_await profiles.readProfileName();

#include "core/result.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class BackendClient;

class ProfileService
{
public:
    static constexpr int maxNameLength = 60;

    explicit ProfileService(std::function<BackendClient &()> backend);

    /// The trimmed name when it is a person's name (not empty, no "@"); none otherwise.
    static std::optional<QString> normaliseProfileName(const QString &name);

    /// The signed-in user's name; none without a user, a row, a plausible name or an answer.
    QCoro::Task<std::optional<QString>> readProfileName();
    /// Stores the trimmed name (an empty one clears it). Refuses without a session
    /// ("no_session"), over 60 characters ("name_too_long") and with an "@" ("name_is_email").
    QCoro::Task<Result<>> saveProfileName(QString name);

private:
    std::function<BackendClient &()> m_backend;
};

} // namespace kp
