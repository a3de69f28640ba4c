/*
 * Takes a user from a phone number to a signed-in session in two steps. runSendCode() gets an SMS
 * out and opens the code step; runVerify() checks the code, then completeSignIn() settles the
 * records kept without an account, loads the businesses and navigates. The deferral flag on the
 * auth controller spans both of those coroutines: it is set before the check and cleared on each
 * return after it. smsCreatesAccount() steers the later steps, such as whether a merge is asked
 * and which welcome is shown. Since the screen may be destroyed during a wait, a QPointer is
 * checked before its members are used again.
 */
#include "features/auth/phone_continue_state.h"

#include "core/analytics_service.h"
#include "core/background_task.h"
#include "core/phone_format.h"
#include "core/preferences.h"
#include "core/translation_service.h"
#include "features/auth/auth_controller.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/phone_code_state.h"
#include "features/auth/sign_in_helpers.h"
#include "features/auth/signup_form.h"
#include "features/business/business_service.h"

#include <QPointer>

namespace kp {

PhoneContinueState::PhoneContinueState(QObject *parent)
    : SignInScreenState(parent)
{
    // The fallback appears once 30 seconds have passed (29 is still too early) and isn't taken
    // back by the countdown; runSendCode() hides it again.
    connect(&m_countdown, &ResendCountdown::changed, this, [this] {
        if (m_countdown.secondsWaited() > 29)
            m_showEmailFallback = true;
        emit countdownChanged();
    });
    connect(this, &SignInScreenState::busyChanged, this, &PhoneContinueState::countdownChanged);
}

void PhoneContinueState::setKayit(bool on)
{
    if (m_kayit == on)
        return;
    m_kayit = on;
    emit stepChanged();
}

void PhoneContinueState::setNumara(const QString &number)
{
    if (m_numara == number)
        return;
    m_numara = number;
    emit stepChanged();
}

QString PhoneContinueState::initialPhoneText() const
{
    // A number that can't be normalized is shown as given, so the user can correct it instead of
    // typing it again.
    if (const std::optional<QString> digits = normalizeMobileNumber(m_numara))
        return QStringLiteral("0") + *digits;
    return m_numara;
}

QString PhoneContinueState::title() const
{
    if (m_codeStep)
        return translate(QStringLiteral("Kodu girin"));
    return m_kayit ? translate(QStringLiteral("Defterinizi yedekleyin"))
                   : translate(QStringLiteral("Defterinize dönün"));
}

QString PhoneContinueState::subtitle() const
{
    if (m_codeStep) {
        const std::optional<QString> sms = auth().smsPhone();
        // The controller's number is preferred, in display form; m_sentText, the text as typed,
        // stands in when that can't be formatted.
        const QString shown = formatPhoneForDisplay(sms).value_or(m_sentText);
        return translate(
            QStringLiteral("{0} numarasına gönderdiğimiz 6 haneli kodu yazın."), { shown });
    }
    return m_kayit
        ? translate(QStringLiteral("Numaranızı yazın, SMS ile gelen kodu girin. Şifre yok."))
        : translate(
            QStringLiteral("Hesabınızın numarasını yazın; SMS kodu ile 10 saniyede girin."));
}

QString PhoneContinueState::resendLabel() const
{
    if (countdown() <= 0)
        return translate(QStringLiteral("Yeni kod gönder"));
    return translate(QStringLiteral("Yeni kod gönder ({0} sn)"), { countdown() });
}

bool PhoneContinueState::resendEnabled() const
{
    return countdown() <= 0 && !busy();
}

QString PhoneContinueState::phoneError(const QString &text) const
{
    return validateMobileNumber(text).value_or(QString());
}

QString PhoneContinueState::codeError(const QString &text) const
{
    return smsCodeError(text);
}

void PhoneContinueState::start()
{
    if (m_started)
        return;
    m_started = true;
    m_countdown.setClock(&clock());
    analytics().logEvent(QStringLiteral("telefonla_devam_acildi"),
        { { QStringLiteral("niyet"),
            m_kayit ? QStringLiteral("kayit") : QStringLiteral("giris") } });
}

void PhoneContinueState::setCodeStep(bool on)
{
    if (m_codeStep == on)
        return;
    m_codeStep = on;
    emit stepChanged();
}

void PhoneContinueState::sendCode(const QString &phoneText)
{
    if (busy() || !phoneError(phoneText).isEmpty())
        return;
    startInBackground(runSendCode(phoneText), QStringLiteral("SMS kodu: "));
}

QCoro::Task<void> PhoneContinueState::runSendCode(QString phoneText)
{
    QPointer<PhoneContinueState> self(this);
    AuthController &controller = auth();
    // The first request passes false, so an unknown number comes back as hesapYok instead of
    // getting an account without the user's say.
    auto sending = controller.sendSmsCode(phoneText, false);
    SmsKodSonucu result = co_await sending;
    if (!self)
        co_return;
    if (result == SmsKodSonucu::hesapYok) {
        // In the sign-up intent the wish for an account is already known, so the question is
        // skipped and the request is repeated with true.
        if (!m_kayit) {
            auto asking = ask(kNotFoundQuestion);
            const std::optional<QVariant> answer = co_await asking;
            if (!self || !answer)
                co_return;
            // "sifre" leads to the login screen with the typed number, "yeni" falls through to the
            // second request, and a closed dialog or another answer ends here with no code sent.
            if (answer->toString() == u"sifre") {
                usePassword(phoneText);
                co_return;
            }
            if (answer->toString() != u"yeni")
                co_return;
        }
        auto opening = controller.sendSmsCode(phoneText, true);
        result = co_await opening;
        if (!self)
            co_return;
    }
    // Covers both requests: whichever ran last must have answered gonderildi, so a second hesapYok
    // is reported as a failure too.
    if (result != SmsKodSonucu::gonderildi) {
        showControllerError(translate(QStringLiteral("Kod gönderilemedi")));
        co_return;
    }
    analytics().logEvent(QStringLiteral("sms_kodu_gonderildi"),
        { { QStringLiteral("yeni_hesap"), controller.smsCreatesAccount() ? 1 : 0 } });
    // Has to precede setCodeStep(true), whose stepChanged makes the views read subtitle() and with
    // it this text.
    m_sentText = phoneText;
    emit codeCleared();
    m_showEmailFallback = false;
    setCodeStep(true);
    m_countdown.restart();
}

void PhoneContinueState::resendCode(const QString &phoneText)
{
    if (!resendEnabled())
        return;
    startInBackground(runResend(phoneText), QStringLiteral("SMS kodu: "));
}

QCoro::Task<void> PhoneContinueState::runResend(QString phoneText)
{
    QPointer<PhoneContinueState> self(this);
    AuthController &controller = auth();
    // Repeats the account choice of the earlier request; passing false here could turn a user who
    // agreed to a new account back into hesapYok.
    auto sending = controller.sendSmsCode(phoneText, controller.smsCreatesAccount());
    const SmsKodSonucu result = co_await sending;
    if (!self)
        co_return;
    if (result != SmsKodSonucu::gonderildi) {
        showControllerError(translate(QStringLiteral("Kod gönderilemedi")));
        co_return;
    }
    analytics().logEvent(QStringLiteral("sms_tekrar_istendi"));
    emit codeCleared();
    m_countdown.restart();
    emit successShown(translate(QStringLiteral("Yeni kod gönderildi")));
}

void PhoneContinueState::backToNumber()
{
    setCodeStep(false);
}

void PhoneContinueState::usePassword(const QString &phoneText)
{
    analytics().logEvent(QStringLiteral("sifreyle_girise_gecti"));
    const QString trimmed = phoneText.trimmed();
    navigate(QStringLiteral("/login"), trimmed.isEmpty() ? QVariant() : QVariant(trimmed),
        QStringLiteral("replace"));
}

void PhoneContinueState::useEmail()
{
    analytics().logEvent(QStringLiteral("sms_gelmedi_eposta"),
        { { QStringLiteral("bekleme_sn"), m_countdown.secondsWaited() } });
    navigate(auth().smsCreatesAccount() ? QStringLiteral("/register") : QStringLiteral("/login"),
        {}, QStringLiteral("replace"));
}

void PhoneContinueState::verify(const QString &code)
{
    if (busy() || !codeError(code).isEmpty())
        return;
    startInBackground(runVerify(code), QStringLiteral("SMS kodu: "));
}

QCoro::Task<void> PhoneContinueState::runVerify(QString code)
{
    QPointer<PhoneContinueState> self(this);
    // Guest mode and the record count are read before the code is checked, because signing in may
    // change both; completeSignIn() gets these earlier values.
    auto checkingGuest = guestMode().isGuestModeActive();
    const bool guest = co_await checkingGuest;
    if (!self)
        co_return;
    int count = 0;
    if (guest) {
        auto counting = guestMode().countGuestRecords();
        count = co_await counting;
        if (!self)
            co_return;
    }
    // With 12 guest records and an existing account the flag becomes true and the move waits for
    // the merge question; with no records, or with a new account, it is false because nothing will
    // be asked.
    AuthController &controller = auth();
    // Set before the check: the backend's sign-in event arrives during it and would otherwise
    // move the records before the user was asked.
    controller.setGuestMigrationDeferred(guest && count > 0 && !controller.smsCreatesAccount());
    auto checking = controller.verifySmsCode(code);
    const bool ok = co_await checking;
    // The flag is kept by the controller, not by this screen, so it is cleared even when the
    // screen is gone; left set, it would go on deferring the move.
    if (!self) {
        controller.setGuestMigrationDeferred(false);
        co_return;
    }
    if (!ok) {
        controller.setGuestMigrationDeferred(false);
        analytics().logEvent(
            QStringLiteral("sms_kodu_hatali"), { { QStringLiteral("otomatik"), 0 } });
        showControllerError(translate(QStringLiteral("Kod doğrulanamadı")));
        co_return;
    }
    auto completing = completeSignIn(guest, count);
    co_await completing;
}

QCoro::Task<void> PhoneContinueState::completeSignIn(bool guest, int count)
{
    QPointer<PhoneContinueState> self(this);
    AuthController &controller = auth();
    // Stored before the wait, so the number is remembered even if the screen closes during it.
    if (const std::optional<QString> sms = controller.smsPhone())
        preferences().setValue(kLastPhoneKey, *sms);
    auto waiting = waitForForeground(foreground(), clock());
    co_await waiting;
    if (!self) {
        controller.setGuestMigrationDeferred(false);
        co_return;
    }
    if (guest && controller.hasUser()) {
        // Records go along without a question when the account is new or count is 0; only an
        // existing account with records to receive asks.
        bool move = true;
        if (!controller.smsCreatesAccount() && count > 0) {
            auto asking = ask(kMergeQuestion, { { QStringLiteral("count"), count } });
            const std::optional<QVariant> answer = co_await asking;
            if (!self) {
                controller.setGuestMigrationDeferred(false);
                co_return;
            }
            // A dialog closed without an answer keeps the records: they move.
            move = !answer || !answer->isValid() || answer->isNull() || answer->toBool();
        }
        if (move) {
            auto moving = controller.startGuestMigration(controller.userId());
            co_await moving;
        } else {
            auto ending = guestMode().setGuestModeActive(false);
            co_await ending;
        }
        // Cleared only once the move, or the end of guest mode, has finished, and ahead of the
        // self check so that a closed screen clears it too.
        controller.setGuestMigrationDeferred(false);
        if (!self)
            co_return;
        analytics().logEvent(QStringLiteral("hesapsiz_kayit_tasima"),
            { { QStringLiteral("tasindi"), move ? 1 : 0 }, { QStringLiteral("kayit"), count } });
    }
    controller.setGuestMigrationDeferred(false);
    auto loading = businesses().loadBusinesses();
    co_await loading;
    if (!self)
        co_return;
    // The code has been accepted by now, but the first route depends on the businesses, so the
    // screen reports the error and stays.
    if (businessesUnavailable(businesses())) {
        emit errorShown(translate(
            QStringLiteral("Bağlantı kurulamadı. İnternetinizi kontrol edip tekrar deneyin.")));
        co_return;
    }
    if (businesses().currentBusiness()) {
        auto naming = ask(kShopNameQuestion);
        const std::optional<QVariant> named = co_await naming;
        if (!self || !named)
            co_return;
    }
    emit successShown(controller.smsCreatesAccount()
            ? translate(QStringLiteral("Hesabınız oluşturuldu!"))
            : translate(QStringLiteral("Hoş geldiniz!")));
    navigate(firstRouteAfterSignIn(businesses()), {}, QStringLiteral("reset"));
}

} // namespace kp
