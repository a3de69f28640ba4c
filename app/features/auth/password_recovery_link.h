#pragma once

// The password-reset e-mail's link, "kalvorenplus://sifre-yenile?code=…", when it reaches the
// program (on the command line of a start the link caused). Its code is exchanged with the
// backend for the recovery session; the backend client then reports the password-recovery
// event, AuthController marks the recovery and the root opens "/reset-password". Anything else
// on the command line is left alone, and a link of another form never reaches the backend.

#include "backend_client/backend_client.h"
#include "core/result.h"

#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class PasswordRecoveryLink
{
public:
    /// The code of a recovery link of the program's own scheme; none for any other text.
    static std::optional<QString> codeOf(const QUrl &link);
    /// The first recovery link among command-line arguments; none when there is none.
    static std::optional<QUrl> findIn(const QStringList &arguments);

    /// The backend client's exchange of a link's code for the recovery session.
    using Exchange = std::function<QCoro::Task<Result<BackendSession>>(QString code)>;

    /// Exchanges the link's code for the recovery session. A link of another form fails with
    /// "invalid_link" without reaching the backend; a refused or expired code with the
    /// backend's failure.
    static QCoro::Task<Result<BackendSession>> open(QUrl link, Exchange exchange);
};

} // namespace kp
