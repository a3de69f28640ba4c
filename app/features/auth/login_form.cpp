/*
 * Takes a sign-in from the typed text to a change of route. The submit call filters the input and
 * starts a background coroutine that signs in, asks for a phone code when needed, loads the
 * businesses and navigates; password recovery runs in a second coroutine. The form can be
 * destroyed while either waits for a sign-in or an answer, so both hold a guarded pointer to it
 * and stop once it is null.
 */
#include "features/auth/login_form.h"

#include "core/background_task.h"
#include "core/phone_format.h"
#include "core/translation_service.h"
#include "features/auth/auth_controller.h"
#include "features/auth/sign_in_helpers.h"
#include "features/business/business_service.h"

#include <QPointer>

namespace kp {

// An empty optional means the text is valid; otherwise it holds the message to show. A missing
// text is treated like an empty one.
std::optional<QString> validateLoginIdentifier(const std::optional<QString> &text)
{
    const QString t = text.value_or(QString()).trimmed();
    if (t.isEmpty())
        return translate(QStringLiteral("Telefon veya e-posta girin"));
    if (!t.contains(u'@')) {
        if (!normalizeMobileNumber(t))
            return translate(QStringLiteral("Cep numarası (0532 123 45 67) ya da e-posta girin"));
        return std::nullopt;
    }
    const QStringList parts = t.split(u'@');
    if (parts.size() != 2 || parts.at(0).isEmpty() || !parts.at(1).contains(u'.'))
        return translate(QStringLiteral("Geçerli bir e-posta girin"));
    return std::nullopt;
}

LoginForm::LoginForm(QObject *parent)
    : SignInScreenState(parent)
{ }

QString LoginForm::identifierError(const QString &text) const
{
    return validateLoginIdentifier(text).value_or(QString());
}

QString LoginForm::identifierHint(const QString &language) const
{
    return language == u"tr" ? QStringLiteral("0532 123 45 67")
                             : QStringLiteral("name@example.com");
}

void LoginForm::submit(const QString &identifier, const QString &password)
{
    // The validator answers a message for bad input, so a filled optional stops the submit here
    // without any signal.
    if (busy() || validateLoginIdentifier(identifier) || password.isEmpty())
        return;
    startInBackground(runSubmit(identifier, password), QStringLiteral("Giriş: "));
}

// Both texts are taken by value because the coroutine goes on after submit has returned, when the
// caller's references may no longer exist.
QCoro::Task<void> LoginForm::runSubmit(QString identifierText, QString password)
{
    QPointer<LoginForm> self(this);
    const QString identifier = identifierText.trimmed();
    const bool byEmail = identifier.contains(u'@');
    // A number that does not normalise has no sign-in address.
    if (identifier.isEmpty() || (!byEmail && !normalizeMobileNumber(identifier))) {
        emit errorShown(translate(QStringLiteral("Telefon numarası veya e-posta girin")));
        co_return;
    }
    AuthController &controller = auth();
    // The phone call takes the password first and the e-mail call takes it second; both are
    // strings, so a swap would still compile.
    auto signingIn = byEmail ? controller.signInWithEmail(identifier, password)
                             : controller.signInWithPhone(password, identifier);
    const bool signedIn = co_await signingIn;
    if (!self)
        co_return;
    if (!signedIn) {
        // Only an e-mail sign-in goes to the verification screen; the same status after a number
        // is handled as an ordinary failure.
        if (controller.status() == AuthStatus::EmailNotVerified && byEmail) {
            // The address waits for its code: the verification screen works from it.
            navigate(QStringLiteral("/email-verification"), {}, QStringLiteral("reset"));
            co_return;
        }
        showFailure(identifier);
        co_return;
    }
    emit credentialsAccepted();
    // The user is already signed in at this point. Any answer lets the run continue, while no
    // answer ends it before the businesses are loaded.
    if (controller.phoneVerificationNeeded()) {
        auto asking = ask(kCodeQuestion);
        const std::optional<QVariant> answered = co_await asking;
        if (!self || !answered)
            co_return;
    }
    auto loading = loadBusinessesInFront();
    if (!co_await loading)
        co_return;
    // The first route is chosen from the businesses, so an unavailable list has to stop the run
    // before that choice.
    if (businessesUnavailable(businesses())) {
        emit errorShown(translate(QStringLiteral("İşletmeleriniz alınamadı (bağlantı sorunu). "
                                                 "Lütfen internetinizi kontrol edip tekrar "
                                                 "deneyin.")));
        co_return;
    }
    navigate(firstRouteAfterSignIn(businesses()), {}, QStringLiteral("reset"));
}

void LoginForm::showFailure(const QString &identifier)
{
    AuthController &controller = auth();
    // The text is copied before the error is dismissed, so it can still be shown afterwards. An
    // empty message shows nothing.
    const QString message = controller.errorMessage();
    if (message.isEmpty())
        return;
    // Wrong credentials are recognised by comparing translated text, so this wording must match
    // the controller's exactly; otherwise a wrong number gets the general error instead of the
    // notice about registering.
    const QString wrongText = translate(QStringLiteral("E-posta veya şifre hatalı"));
    const bool wrongCredentials = message == wrongText;
    controller.dismissError();
    if (wrongCredentials && !identifier.contains(u'@')) {
        emit wrongNumberNotice(
            translate(QStringLiteral("Numara ya da şifre hatalı. Bu numarayla henüz hesap "
                                     "açmadıysanız kayıt olun; şifrenizi unuttuysanız "
                                     "\"Şifremi Unuttum\"a dokunun.")));
        return;
    }
    emit errorShown(wrongCredentials ? wrongText : message);
}

void LoginForm::forgotPassword(const QString &identifier, const QString &language)
{
    startInBackground(runForgotPassword(identifier, language), QStringLiteral("Şifre sıfırlama: "));
}

QCoro::Task<void> LoginForm::runForgotPassword(QString identifier, QString language)
{
    QPointer<LoginForm> self(this);
    const QString trimmed = identifier.trimmed();
    // An "@" leads to the e-mail reset in every language and a typed number to the SMS reset. Only
    // an empty field depends on the language: "tr" asks for the SMS reset with an empty number,
    // others open the e-mail page.
    if (identifier.contains(u'@') || (trimmed.isEmpty() && language != u"tr")) {
        navigate(QStringLiteral("/forgot-password"), {}, QStringLiteral("push"));
        co_return;
    }
    auto asking = ask(kPhoneResetQuestion, { { QStringLiteral("number"), trimmed } });
    const std::optional<QVariant> answer = co_await asking;
    if (!self || !answer || answer->toString().isEmpty())
        co_return;
    emit identifierRenewed(answer->toString());
}

} // namespace kp
