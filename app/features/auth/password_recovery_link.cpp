/*
 * Recognises a password-reset link and trades its code for a session. Searching the arguments and
 * opening a link both go through codeOf, so one set of rules decides what counts as a link, and
 * the exchange callback runs only with a code that passed them.
 */
#include "features/auth/password_recovery_link.h"

#include "core/translation_service.h"
#include "features/auth/auth_repository.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace kp {

std::optional<QString> PasswordRecoveryLink::codeOf(const QUrl &link)
{
    const QUrl target(AuthRepository::kPasswordResetLink);
    if (!link.isValid() || link.scheme().compare(target.scheme(), Qt::CaseInsensitive) != 0
        || link.host().compare(target.host(), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // A link without a code yields an empty string, which the pattern's minimum length of one
    // refuses.
    const QString code = QUrlQuery(link).queryItemValue(QStringLiteral("code")).trimmed();
    // A code is a short token: anything longer or with other characters is no code of ours.
    static const QRegularExpression tokenForm(QStringLiteral("^[A-Za-z0-9._~-]{1,512}$"));
    if (!tokenForm.match(code).hasMatch())
        return std::nullopt;
    return code;
}

std::optional<QUrl> PasswordRecoveryLink::findIn(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        // Strict parsing turns malformed arguments into invalid URLs, which codeOf rejects.
        const QUrl link(argument.trimmed(), QUrl::StrictMode);
        if (codeOf(link))
            return link;
    }
    return std::nullopt;
}

QCoro::Task<Result<BackendSession>> PasswordRecoveryLink::open(QUrl link, Exchange exchange)
{
    // Checked again here because a caller may pass a link that findIn never saw.
    const std::optional<QString> code = codeOf(link);
    if (!code)
        co_return Failure(
            AuthFailure(translate(QStringLiteral(
                            "Şifre sıfırlama bağlantısı açılamadı. Yeni bir bağlantı isteyin.")),
                QStringLiteral("invalid_link")));
    auto exchanging = exchange(*code);
    const Result<BackendSession> session = co_await exchanging;
    co_return session;
}

} // namespace kp
