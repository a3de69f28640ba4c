/*
 * Takes the typed identity and password through sign-up to the screen that follows it. The setters
 * store the texts and signal changes, from which the password hint is worked out again. submit
 * starts the submitRegistration coroutine, which validates, signs up through the shared auth
 * controller, settles a pending phone code or e-mail verification, then moves guest records and
 * navigates. When the account already exists, continueAfterExistingAccount tries a sign-in with
 * the same password instead. The form may be destroyed while a coroutine waits, so both hold a
 * QPointer to notice it.
 */
#include "features/auth/register_form.h"

#include "core/analytics_service.h"
#include "core/background_task.h"
#include "core/translation_service.h"
#include "features/auth/auth_controller.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/password_rules.h"
#include "features/auth/sign_in_helpers.h"
#include "features/business/business_service.h"

#include <QGuiApplication>
#include <QMetaEnum>
#include <QPointer>

namespace kp {

namespace {

// Spaces and punctuation drop out, so "0532 123 45 67" and "05321234567" compare as equal.
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits;
}

QString lifecycleName()
{
    // "yok" stands in both for a missing application object and for a state value without an enum
    // key, where valueToKey returns null.
    if (!qGuiApp)
        return QStringLiteral("yok");
    const QMetaEnum states = QMetaEnum::fromType<Qt::ApplicationState>();
    const char *name = states.valueToKey(qGuiApp->applicationState());
    return name ? QString::fromLatin1(name) : QStringLiteral("yok");
}

} // namespace

std::optional<QString> passwordResemblesIdentity(const QString &password, const QString &identity)
{
    if (password.isEmpty())
        return std::nullopt;
    const QString pw = password.toLower().trimmed();
    const QString id = identity.toLower().trimmed();
    if (id.isEmpty())
        return std::nullopt;
    const QString idDigits = digitsOf(id);
    const QString pwDigits = digitsOf(pw);
    // The minimum of seven keeps a few digits in an e-mail name from counting as a phone number.
    // Containment is tried both ways: for 05321234567 the password "ali4567" matches because 4567
    // lies inside the number, and a password holding the whole number plus more digits matches the
    // other way round. A password without digits must be excluded, since every string contains the
    // empty one.
    if (idDigits.size() >= 7 && !pwDigits.isEmpty()
        && (idDigits.contains(pwDigits) || pwDigits.contains(idDigits)))
        return translate(
            QStringLiteral("Telefon numaranızı şifre yapmanız önerilmez; tahmin edilmesi kolay."));
    // Without an "@" the whole text counts as the local part, so the hint already works while the
    // address is being typed. A local part "ayse" has the required four characters and is found in
    // "Ayse2024", because both sides were lowercased; "ali" is too short to be looked for.
    const qsizetype at = id.indexOf(u'@');
    const QString local = at < 0 ? id : id.left(at);
    if (local.size() >= 4 && pw.contains(local))
        return translate(
            QStringLiteral("E-posta adresinizi şifre yapmanız önerilmez; tahmin edilmesi kolay."));
    return std::nullopt;
}

RegisterForm::RegisterForm(QObject *parent)
    : SignInScreenState(parent)
{ }

void RegisterForm::setKindName(const QString &name)
{
    // An unknown name leaves the current kind in place and signals nothing.
    const std::optional<KimlikTuru> kind = kimlikTuruFromName(name);
    if (!kind || *kind == m_kind)
        return;
    m_kind = *kind;
    emit kindChanged();
    emit textsChanged(); // the warning reads the identity of the kind
}

void RegisterForm::setEmailText(const QString &text)
{
    if (m_email == text)
        return;
    m_email = text;
    emit textsChanged();
}

void RegisterForm::setPhoneText(const QString &text)
{
    if (m_phone == text)
        return;
    m_phone = text;
    emit textsChanged();
}

void RegisterForm::setPasswordText(const QString &text)
{
    if (m_password == text)
        return;
    m_password = text;
    emit textsChanged();
}

QString RegisterForm::identityText() const
{
    return m_kind == KimlikTuru::telefon ? m_phone : m_email;
}

// This is only a hint: firstInvalidRegistrationField does not consult it, so it never holds up a
// submit.
QString RegisterForm::passwordWarning() const
{
    return passwordResemblesIdentity(m_password, identityText()).value_or(QString());
}

// The validators return a message on failure, so a set optional means invalid. Only the chosen
// kind's identity is checked; text left in the other field cannot block the form.
std::optional<QString> RegisterForm::firstInvalidRegistrationField() const
{
    if (m_kind == KimlikTuru::telefon && validateMobileNumber(m_phone))
        return QStringLiteral("telefon");
    if (m_kind == KimlikTuru::eposta && validateEmail(m_email))
        return QStringLiteral("eposta");
    if (validatePassword(m_password))
        return QStringLiteral("sifre");
    return std::nullopt;
}

void RegisterForm::switchRegistrationToEmail()
{
    // The kind changes before the focus request, so the form is already in e-mail mode when the
    // screen reacts. The typed password stays.
    setKindName(QStringLiteral("eposta"));
    emit emailFocusRequested();
}

void RegisterForm::submit()
{
    if (busy())
        return;
    startInBackground(submitRegistration(), QStringLiteral("Kayıt: "));
}

QCoro::Task<void> RegisterForm::submitRegistration()
{
    QPointer<RegisterForm> self(this);
    // Kind and method are fixed before the first wait, so a later change of the form's kind does
    // not alter which path this run follows.
    const bool byPhone = m_kind == KimlikTuru::telefon;
    const QString method = analyticsName(m_kind);
    if (const std::optional<QString> field = firstInvalidRegistrationField()) {
        analytics().logEvent(QStringLiteral("kayit_form_hatasi"),
            { { QStringLiteral("alan"), *field }, { QStringLiteral("yontem"), method },
                { QStringLiteral("adim"), QStringLiteral("kimlik_bilgileri") } });
        emit validationFailed();
        co_return;
    }
    analytics().logEvent(
        QStringLiteral("kayit_formu_gonderildi"), { { QStringLiteral("yontem"), method } });

    // Guest mode is read before the sign-up and remembered, because the migration further down
    // depends on the state from before the account existed.
    auto guestCheck = guestMode().isGuestModeActive();
    const bool guestActive = co_await guestCheck;
    if (!self)
        co_return;
    AuthController &controller = auth();
    // The two calls take password and identity in opposite order. Both are plain strings, so the
    // compiler would not notice a swap.
    auto signingUp = byPhone ? controller.signUpWithPhone(m_password, m_phone)
                             : controller.signUpWithEmail(m_email.trimmed(), m_password);
    const bool signedUp = co_await signingUp;
    if (!self)
        co_return;

    if (!signedUp) {
        // Only an already existing account leads on to the sign-in attempt; its error is dismissed
        // first because the continuation reports its own outcome.
        if (!controller.emailAlreadyInUse()) {
            showControllerError();
            co_return;
        }
        controller.dismissError();
        auto continuing = continueAfterExistingAccount();
        co_await continuing;
        co_return;
    }

    // No answer leaves everything as it is, the two text answers return to the form, and only a
    // boolean true continues below.
    if (byPhone && controller.pendingPhone()) {
        auto asking = ask(kCodeQuestion);
        const std::optional<QVariant> answer = co_await asking;
        if (!self || !answer)
            co_return;
        if (answer->toString() == u"numarayiDuzelt") {
            emit phoneFocusRequested();
            co_return;
        }
        if (answer->toString() == u"epostayaGec") {
            switchRegistrationToEmail();
            emit successShown(translate(
                QStringLiteral("E-posta adresinizi yazıp \"Ücretsiz Hesap Aç\"a tekrar dokunun.")));
            co_return;
        }
        // The type is checked as well because QVariant turns most non-empty strings into true; an
        // unexpected text must not pass for a confirmed code.
        if (answer->typeId() != QMetaType::Bool || !answer->toBool()) {
            controller.abandonPhoneSignUp();
            co_return;
        }
    }
    if (controller.status() == AuthStatus::EmailNotVerified) {
        // The address waits for its code: the verification screen takes over.
        navigate(QStringLiteral("/email-verification"), {}, QStringLiteral("reset"));
        co_return;
    }

    // Logged before the wait, so the event records the application state in which the sign-up
    // finished.
    analytics().logEvent(
        QStringLiteral("kayit_gecis_yasam"), { { QStringLiteral("durum"), lifecycleName() } });
    auto waiting = waitForForeground(foreground(), clock());
    co_await waiting;
    if (!self)
        co_return;
    // The businesses are loaded after the migration so that currentBusiness can reflect the moved
    // records. If there is still none, the flow falls through to the business set-up, as it does
    // for a user who was not a guest.
    if (guestActive && controller.hasUser()) {
        auto moving = controller.startGuestMigration(controller.userId());
        co_await moving;
        if (!self)
            co_return;
        auto loading = businesses().loadBusinesses();
        co_await loading;
        if (!self)
            co_return;
        if (businesses().currentBusiness()) {
            emit successShown(translate(QStringLiteral("Hesabınız oluşturuldu!")));
            navigate(QStringLiteral("/home"), {}, QStringLiteral("reset"));
            co_return;
        }
    }
    emit successShown(translate(QStringLiteral("Hesabınız oluşturuldu!")));
    navigate(QStringLiteral("/business-setup"), {}, QStringLiteral("reset"));
}

QCoro::Task<void> RegisterForm::continueAfterExistingAccount()
{
    QPointer<RegisterForm> self(this);
    const bool byPhone = m_kind == KimlikTuru::telefon;
    // The trimmed identity is also handed to the login route, so it is captured before any wait.
    const QString identifier = (byPhone ? m_phone : m_email).trimmed();
    AuthController &controller = auth();
    auto signingIn = byPhone ? controller.signInWithPhone(m_password, identifier)
                             : controller.signInWithEmail(identifier, m_password);
    const bool signedIn = co_await signingIn;
    if (!self)
        co_return;
    analytics().logEvent(QStringLiteral("kayitta_hesap_vardi"),
        { { QStringLiteral("giris"),
            signedIn ? QStringLiteral("oldu") : QStringLiteral("olmadi") } });
    if (signedIn && !controller.phoneVerificationNeeded()) {
        auto loading = loadBusinessesInFront();
        if (!co_await loading)
            co_return;
        if (businessesUnavailable(businesses())) {
            navigate(QStringLiteral("/login"), identifier, QStringLiteral("replace"));
            co_return;
        }
        emit successShown(
            translate(QStringLiteral("Bu bilgilerle hesabınız zaten vardı; giriş yapıldı.")));
        navigate(firstRouteAfterSignIn(businesses()), {}, QStringLiteral("reset"));
        co_return;
    }
    // Signed in, but the phone still needs verification: the login screen takes over with the
    // identity.
    if (signedIn) {
        navigate(QStringLiteral("/login"), identifier, QStringLiteral("replace"));
        co_return;
    }
    controller.dismissError();
    auto asking = ask(kAccountExistsQuestion, { { QStringLiteral("isPhone"), byPhone } });
    const std::optional<QVariant> answer = co_await asking;
    if (!self || !answer || !answer->isValid() || answer->isNull())
        co_return;
    // Password reset by this route is for e-mail only; "sifre" for a phone account falls through
    // to the login screen. It is pushed, so going back returns to this form.
    if (answer->toString() == u"sifre" && !byPhone) {
        navigate(QStringLiteral("/forgot-password"), {}, QStringLiteral("push"));
        co_return;
    }
    navigate(QStringLiteral("/login"), identifier, QStringLiteral("replace"));
}

} // namespace kp
