/*
 * Resets a password over SMS through one backend function: one kind of call sends a code, the
 * other saves the new password. Both go through callPhoneResetFunction(), which raises the working
 * flag, turns the outcome into a JSON object or none, and drops the flag again; the reply's durum
 * text then picks the next step or the message shown. sendCode() and saveNewPassword() do nothing
 * while the flag is up, so they don't overlap. The codeSent flag moves the form on, and
 * backToNumber() moves it back.
 */
#include "features/auth/phone_password_reset_form.h"

#include "backend_client/backend_client.h"
#include "core/await_within.h"
#include "core/background_task.h"
#include "core/log.h"
#include "core/translation_service.h"
#include "features/auth/password_rules.h"
#include "features/auth/signup_form.h"

#include <QJsonDocument>
#include <QPointer>

#include <cmath>

namespace kp {

namespace {

const QString kDurum = QStringLiteral("durum");

QString connectionMessage()
{
    return translate(
        QStringLiteral("Bağlantı kurulamadı. İnternetinizi kontrol edip tekrar deneyin."));
}

// No reply, a missing durum and one that isn't a string all give none, which messageFor() words as
// the connection error.
std::optional<QString> durumOf(const std::optional<QJsonObject> &reply)
{
    if (!reply || !reply->value(kDurum).isString())
        return std::nullopt;
    return reply->value(kDurum).toString();
}

} // namespace

PhonePasswordResetForm::PhonePasswordResetForm(QObject *parent)
    : SignInScreenState(parent)
{ }

QString PhonePasswordResetForm::sentText() const
{
    return translate(
        QStringLiteral("{0} numarasına bir kod gönderdik. Kodu ve yeni şifrenizi yazın."),
        { m_sentNumber });
}

QString PhonePasswordResetForm::messageFor(
    const std::optional<QString> &durum, std::optional<int> kalan)
{
    if (!durum)
        return connectionMessage();
    const QString &d = *durum;
    if (d == u"gonderildi" || d == u"tamam")
        return {};
    if (d == u"sms_kapali")
        return translate(QStringLiteral(
            "SMS ile şifre sıfırlama şu an kullanılamıyor. Lütfen daha sonra tekrar deneyin."));
    if (d == u"gecersiz_numara")
        return translate(QStringLiteral("Geçerli bir cep numarası girin."));
    if (d == u"cok_fazla")
        return translate(
            QStringLiteral("Çok fazla deneme yapıldı. Lütfen bir süre sonra tekrar deneyin."));
    if (d == u"sms_gonderilemedi")
        return translate(QStringLiteral("SMS gönderilemedi. Birkaç dakika sonra tekrar deneyin."));
    if (d == u"kod_hatali") {
        // With 2 tries left the text names the number; with 0, or when no count was passed, the
        // plain message below is used.
        if (kalan && *kalan >= 1)
            return translate(QStringLiteral("Kod hatalı. {0} deneme hakkınız kaldı."), { *kalan });
        return translate(QStringLiteral("Kod hatalı."));
    }
    if (d == u"kod_suresi_doldu")
        return translate(QStringLiteral("Kodun süresi doldu. Yeni kod isteyin."));
    if (d == u"sifre_gecersiz")
        return translate(QStringLiteral("Bu şifre kabul edilmedi, başka bir şifre seçin."));
    // A durum not listed above is worded like a lost connection, so a new value from the backend
    // needs its own branch to get its own text.
    return connectionMessage();
}

QString PhonePasswordResetForm::codeError(const QString &code) const
{
    return code.size() == 6 ? QString() : translate(QStringLiteral("6 haneli kodu girin"));
}

QString PhonePasswordResetForm::repeatError(const QString &repeat, const QString &newPassword) const
{
    return repeat == newPassword ? QString() : translate(QStringLiteral("Şifreler aynı değil"));
}

void PhonePasswordResetForm::setWorking(bool on)
{
    if (m_working == on)
        return;
    m_working = on;
    emit workingChanged();
}

void PhonePasswordResetForm::sendCode(const QString &number)
{
    if (m_working || validateMobileNumber(number))
        return;
    // QCoro tasks run at once up to their first suspension, so the working flag is already up when
    // this returns and a second tap is refused.
    startInBackground(runSendCode(number), QStringLiteral("Şifre sıfırlama kodu: "));
}

void PhonePasswordResetForm::saveNewPassword(
    const QString &number, const QString &code, const QString &newPassword, const QString &repeat)
{
    if (m_working || !codeError(code).isEmpty() || validatePassword(newPassword)
        || !repeatError(repeat, newPassword).isEmpty())
        return;
    startInBackground(
        runSaveNewPassword(number, code, newPassword), QStringLiteral("Şifre sıfırlama: "));
}

void PhonePasswordResetForm::backToNumber()
{
    if (!m_codeSent)
        return;
    m_codeSent = false;
    emit codeSentChanged();
}

QCoro::Task<std::optional<QJsonObject>> PhonePasswordResetForm::callPhoneResetFunction(
    QJsonObject body)
{
    QPointer<PhonePasswordResetForm> self(this);
    setWorking(true);
    Clock &timer = clock();
    QCoro::Task<Result<FunctionResponse>> calling
        = backend().invokeFunction(kFunction, body, kTimeoutMs);
    // The limit is applied twice: the backend call gets it, and this wait gives up on its own
    // after the same time, leaving answer empty.
    auto waiting = awaitValueWithin(timer, kTimeoutMs, std::move(calling));
    std::optional<Result<FunctionResponse>> answer;
    try {
        answer = co_await waiting;
    } catch (...) {
        // An exception becomes an ordinary failure, so it is logged below and the working flag
        // still comes down.
        answer = Failure(AppFailure(QStringLiteral("exception"), QStringLiteral("exception")));
    }
    std::optional<QJsonObject> reply;
    if (!answer) {
        logLine(QStringLiteral("Şifre sıfırlama isteği başarısız: zaman aşımı"));
    } else if (answer->isFailure()) {
        logLine(QStringLiteral("Şifre sıfırlama isteği başarısız: ")
            + answer->failure().code().value_or(answer->failure().message()));
    } else if (answer->value().data.isObject()) {
        // An object is taken even when isOk() is false, because a refusal may carry its durum:
        // "kod_hatali" with a kalan of 2 must reach showReplyError().
        reply = answer->value().data.toObject();
    } else if (!answer->value().isOk()) {
        logLine(QStringLiteral("Şifre sıfırlama yanıtı okunamadı: ")
            + QString::number(answer->value().status));
    } else {
        logLine(QStringLiteral("Şifre sıfırlama isteği başarısız: yanıt bir nesne değil"));
    }
    // The form may be gone by now; the reply is still returned, and the caller checks its own
    // pointer before using it.
    if (self)
        setWorking(false);
    co_return reply;
}

void PhonePasswordResetForm::showReplyError(const std::optional<QJsonObject> &reply, bool withTries)
{
    std::optional<int> kalan;
    // A JSON number may have a fraction: 2.9 becomes 2, and 0.5 becomes 0, which messageFor()
    // words without a count. A string such as "2" is ignored.
    if (withTries && reply && reply->value(QStringLiteral("kalan")).isDouble())
        kalan = int(std::trunc(reply->value(QStringLiteral("kalan")).toDouble()));
    emit errorShown(messageFor(durumOf(reply), kalan));
}

QCoro::Task<void> PhonePasswordResetForm::runSendCode(QString number)
{
    QPointer<PhonePasswordResetForm> self(this);
    auto calling
        = callPhoneResetFunction({ { QStringLiteral("islem"), QStringLiteral("kod_gonder") },
            { QStringLiteral("telefon"), number } });
    const std::optional<QJsonObject> reply = co_await calling;
    if (!self)
        co_return;
    // An absent durum doesn't equal the text, so a failed call falls through to showReplyError()
    // and codeSent stays as it was.
    if (durumOf(reply) == u"gonderildi") {
        m_sentNumber = number;
        m_codeSent = true;
        emit codeSentChanged();
        co_return;
    }
    showReplyError(reply, false);
}

QCoro::Task<void> PhonePasswordResetForm::runSaveNewPassword(
    QString number, QString code, QString newPassword)
{
    QPointer<PhonePasswordResetForm> self(this);
    auto calling
        = callPhoneResetFunction({ { QStringLiteral("islem"), QStringLiteral("sifre_yenile") },
            { QStringLiteral("telefon"), number }, { QStringLiteral("kod"), code },
            { QStringLiteral("yeni_sifre"), newPassword } });
    const std::optional<QJsonObject> reply = co_await calling;
    if (!self)
        co_return;
    if (durumOf(reply) == u"tamam") {
        emit successShown(
            translate(QStringLiteral("Şifreniz yenilendi. Yeni şifrenizle giriş yapabilirsiniz.")));
        emit renewed(number);
        co_return;
    }
    showReplyError(reply, true);
}

} // namespace kp
