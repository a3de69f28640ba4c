/*
 * Drives the SMS code step in its two modes: start() sets the countdown going and, in link mode,
 * may request a code, while verify() and resend() launch coroutines that call the auth controller
 * and report back through signals. One countdown holds back the resend, feeds its label and
 * decides when the help block appears. Link mode has to be set before start(), which reads it to
 * choose between logging and requesting. The screen may close during a request, so the coroutines
 * check a QPointer to it after each wait before touching members.
 */
#include "features/auth/phone_code_state.h"

#include "core/analytics_service.h"
#include "core/background_task.h"
#include "core/translation_service.h"
#include "features/auth/auth_controller.h"

#include <QPointer>

namespace kp {

QString toString(SmsGeriDonus choice)
{
    return choice == SmsGeriDonus::epostayaGec ? QStringLiteral("SmsGeriDonus.epostayaGec")
                                               : QStringLiteral("SmsGeriDonus.numarayiDuzelt");
}

PhoneCodeState::PhoneCodeState(QObject *parent)
    : SignInScreenState(parent)
{
    connect(&m_countdown, &ResendCountdown::changed, this, [this] {
        // From the 30th second on (and so at the end) the help block shows, and stays.
        if (m_countdown.secondsWaited() >= 30)
            m_helpShown = true;
        emit countdownChanged();
    });
    // resendEnabled() also depends on busy(), so a change there has to reach the views through the
    // same notify signal.
    connect(this, &SignInScreenState::busyChanged, this, &PhoneCodeState::countdownChanged);
}

void PhoneCodeState::setLinkMode(bool on)
{
    if (m_linkMode == on)
        return;
    m_linkMode = on;
    emit textsChanged();
    // helpShown() is false in link mode and is notified by countdownChanged, so the texts signal
    // alone would leave it stale.
    emit countdownChanged();
}

void PhoneCodeState::setOverlay(bool on)
{
    if (m_overlay == on)
        return;
    m_overlay = on;
    emit textsChanged();
}

QString PhoneCodeState::title() const
{
    return m_linkMode ? translate(QStringLiteral("Telefonunuzu doğrulayın"))
                      : translate(QStringLiteral("Son bir adım"));
}

QString PhoneCodeState::subtitle() const
{
    const QString number = auth().pendingPhoneNumber();
    return m_linkMode
        ? translate(QStringLiteral("{0} numarasını hesabınıza bağlamak için SMS "
                                   "kodunu girin. Bu adım zorunludur."),
            { number })
        : translate(
            QStringLiteral("{0} numarasına gönderdiğimiz 6 haneli kodu yazın."), { number });
}

QString PhoneCodeState::resendLabel() const
{
    // At 42 seconds left the label ends in "(42 sn)"; at 0 the number is dropped, the same moment
    // the countdown stops blocking resendEnabled().
    if (secondsLeft() < 1)
        return translate(QStringLiteral("Yeni kod gönder"));
    return translate(QStringLiteral("Yeni kod gönder ({0} sn)"), { secondsLeft() });
}

bool PhoneCodeState::resendEnabled() const
{
    return !busy() && secondsLeft() <= 0;
}

QString PhoneCodeState::codeError(const QString &code) const
{
    return smsCodeError(code);
}

QString smsCodeError(const QString &code)
{
    QString digits;
    // Separators don't count: "12 34-56" leaves 123456 and passes, while "12a45" leaves four
    // digits and gets the message.
    for (const QChar c : code)
        if (c.isDigit())
            digits += c;
    return digits.size() == 6 ? QString() : translate(QStringLiteral("6 haneli kodu girin"));
}

void PhoneCodeState::start()
{
    if (m_started)
        return;
    m_started = true;
    m_countdown.setClock(&clock());
    m_countdown.restart();
    // subtitle() reads the pending number from the controller, so the views are told to read it
    // again once the screen opens.
    emit textsChanged();
    if (!m_linkMode)
        analytics().logEvent(QStringLiteral("sms_kodu_gonderildi"));
    startInBackground(runStart(), QStringLiteral("Telefon kodu: "));
}

QCoro::Task<void> PhoneCodeState::runStart()
{
    QPointer<PhoneCodeState> self(this);
    if (!m_linkMode || m_codeRequested)
        co_return;
    AuthController &controller = auth();
    if (controller.otpSent() || controller.isLinkingLegacyPhoneAccount())
        co_return; // the sign-in already sent the code
    // Raised before the wait, so a second runStart() during the request doesn't send another SMS;
    // a failure leaves it raised, and later sends go through resend().
    m_codeRequested = true;
    auto sending = controller.sendPhoneVerificationCode();
    const bool sent = co_await sending;
    if (!self)
        co_return;
    if (sent) {
        m_countdown.restart();
        emit successShown(translate(QStringLiteral("Doğrulama kodu gönderildi")));
    } else {
        // start() already set the full countdown running; with no SMS sent, it is ended so the
        // user can ask again at once.
        m_countdown.stopAtZero();
        showControllerError(translate(QStringLiteral("Kod gönderilemedi")));
    }
}

void PhoneCodeState::verify(const QString &code)
{
    if (busy() || !codeError(code).isEmpty())
        return;
    startInBackground(runVerify(code), QStringLiteral("Telefon kodu: "));
}

QCoro::Task<void> PhoneCodeState::runVerify(QString code)
{
    QPointer<PhoneCodeState> self(this);
    AuthController &controller = auth();
    auto checking
        = m_linkMode ? controller.verifyPhoneCode(code) : controller.verifyPhoneSignUpCode(code);
    const bool ok = co_await checking;
    if (!self)
        co_return;
    if (ok) {
        m_countdown.cancel();
        emit verified();
        co_return;
    }
    if (!m_linkMode)
        analytics().logEvent(
            QStringLiteral("sms_kodu_hatali"), { { QStringLiteral("otomatik"), 0 } });
    showControllerError(translate(QStringLiteral("Kod doğrulanamadı")));
}

void PhoneCodeState::resend()
{
    if (!resendEnabled())
        return;
    startInBackground(runResend(), QStringLiteral("Telefon kodu: "));
}

QCoro::Task<void> PhoneCodeState::runResend()
{
    QPointer<PhoneCodeState> self(this);
    AuthController &controller = auth();
    auto sending
        = m_linkMode ? controller.sendPhoneVerificationCode() : controller.resendPhoneCode();
    const bool sent = co_await sending;
    if (!self)
        co_return;
    // The countdown stays at zero on a failure, so the button can be used again right away, and
    // the typed code isn't cleared.
    if (!sent) {
        showControllerError(translate(QStringLiteral("Kod gönderilemedi")));
        co_return;
    }
    if (!m_linkMode)
        analytics().logEvent(QStringLiteral("sms_tekrar_istendi"));
    emit codeCleared();
    m_countdown.restart();
    emit successShown(translate(QStringLiteral("Yeni kod gönderildi")));
}

void PhoneCodeState::giveUp(const QString &choice)
{
    const bool email = choice == u"epostayaGec";
    if (!email && choice != u"numarayiDuzelt")
        return;
    // secondsWaited() is read before cancel() ends the countdown it comes from.
    analytics().logEvent(
        email ? QStringLiteral("sms_gelmedi_eposta") : QStringLiteral("sms_gelmedi_numara"),
        { { QStringLiteral("bekleme_sn"), m_countdown.secondsWaited() } });
    m_countdown.cancel();
    emit gaveUp(choice);
}

} // namespace kp
