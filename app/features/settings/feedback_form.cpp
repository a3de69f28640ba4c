/*
 * Holds the fields of a feedback form and sends them in one backend call, one send at a time. The
 * setters drop values that change nothing, so their signals mean a real change. sendMessage checks
 * the trimmed text, raises the sending flag, waits a limited time for the reply and reports the
 * outcome in a snack bar; only an accepted message emits sent(). No path alters the message field,
 * and m_life tells the coroutine after its wait whether the form still exists.
 */
#include "features/settings/feedback_form.h"

#include "backend_client/backend_client.h"
#include "core/app_version.h"
#include "core/await_within.h"
#include "core/background_task.h"
#include "core/clock.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/business/business_service.h"
#include "ui/snack_bars.h"

#include <QJsonObject>

namespace kp {

// The client and the business are passed as functions, so each send uses those current at that
// moment.
FeedbackForm::FeedbackForm(QObject *parent)
    : FeedbackForm([]() -> BackendClient & { return BackendClient::instance(); }, Clock::system(),
        &SnackBars::instance(),
        [] { return StateHolders::instance().get<BusinessService>().currentBusinessId(); }, parent)
{ }

FeedbackForm::FeedbackForm(std::function<BackendClient &()> backend, Clock &clock,
    SnackBars *snackBars, std::function<QString()> businessId, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_clock(clock)
    , m_snackBars(snackBars)
    , m_businessId(std::move(businessId))
{ }

void FeedbackForm::setCategory(const QString &category)
{
    static const QStringList known { QStringLiteral("oneri"), QStringLiteral("hata"),
        QStringLiteral("begeni"), QStringLiteral("diger") };
    // An unknown category is ignored and the earlier one stays.
    if (!known.contains(category) || category == m_category)
        return;
    m_category = category;
    emit categoryChanged();
}

QString FeedbackForm::hint() const
{
    return m_category == u"hata" ? translate(QStringLiteral("Ne oldu? Hangi ekranda, ne yaparken?"))
                                 : translate(QStringLiteral("Mesajınızı yazın…"));
}

void FeedbackForm::setContactBack(bool on)
{
    if (on == m_contactBack)
        return;
    m_contactBack = on;
    emit contactBackChanged();
}

void FeedbackForm::setMessage(const QString &message)
{
    // The text is cut before the comparison: typing past 2000 characters at the end gives the same
    // kept text and no signal.
    const QString kept = message.left(maxLength);
    if (kept == m_message)
        return;
    m_message = kept;
    emit messageChanged();
}

void FeedbackForm::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    m_sending = sending;
    emit sendingChanged();
}

void FeedbackForm::showError(const QString &text)
{
    if (m_snackBars)
        m_snackBars->showError(text);
}

void FeedbackForm::send()
{
    // The inner coroutine turns the bool task into a void one. It takes the task as a parameter,
    // which lives in the coroutine's frame; a lambda capture would be gone after the first
    // suspension.
    startInBackground(
        [](QCoro::Task<bool> sending) -> QCoro::Task<void> { co_await sending; }(sendMessage()),
        QStringLiteral("❌ [GERİ BİLDİRİM] Gönderilemedi: "));
}

QCoro::Task<bool> FeedbackForm::sendMessage()
{
    if (m_sending)
        co_return false;
    const QString text = m_message.trimmed();
    // Counted after trimming, so "  ok " has 2 characters and is refused before the sending flag
    // is raised.
    if (text.size() < 3) {
        showError(translate(QStringLiteral("Lütfen birkaç kelimeyle anlatın.")));
        co_return false;
    }
    std::weak_ptr<int> life = m_life;
    setSending(true);
    const QString business = m_businessId ? m_businessId() : QString();
    // Built in full before the wait, so edits made meanwhile do not alter this send. Without a
    // business the id goes as JSON null, not as an empty string.
    const QJsonObject params { { QStringLiteral("p_tur"), m_category },
        { QStringLiteral("p_metin"), text }, { QStringLiteral("p_donus"), m_contactBack },
        { QStringLiteral("p_business_id"),
            business.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(business) },
        { QStringLiteral("p_surum"), appVersionText() },
        { QStringLiteral("p_platform"),
#ifdef Q_OS_WIN
            QStringLiteral("windows")
#else
            QStringLiteral("linux")
#endif
        } };
    std::optional<Result<QJsonValue>> answer;
    try {
        QCoro::Task<std::optional<Result<QJsonValue>>> calling = awaitValueWithin(
            m_clock, timeoutMs, m_backend().rpc(QStringLiteral("geri_bildirim_gonder"), params));
        answer = co_await calling;
    } catch (...) {
        // An exception counts as no answer, so it ends in the same message as a failed call.
        answer.reset();
    }
    // The form may have been destroyed during the wait, so this check must come before any member
    // is touched.
    if (life.expired())
        co_return false;
    setSending(false);
    if (!answer || answer->isFailure() || !answer->value().isObject()) {
        showError(translate(QStringLiteral("Gönderilemedi. İnternet bağlantınızı kontrol edip "
                                           "tekrar deneyin; yazdıklarınız duruyor.")));
        co_return false;
    }
    const QJsonObject reply = answer->value().toObject();
    // Only a JSON true passes; a missing "ok", a 1 or the text "true" counts as a refusal.
    if (reply.value(QStringLiteral("ok")) != QJsonValue(true)) {
        showError(reply.value(QStringLiteral("hata")).toString() == u"cok_fazla"
                ? translate(QStringLiteral("Bugün çok sayıda mesaj gönderdiniz. Yarın tekrar "
                                           "deneyin."))
                : translate(QStringLiteral("Mesaj gönderilemedi. Tekrar deneyin.")));
        co_return false;
    }
    if (m_snackBars)
        m_snackBars->showSuccess(translate(QStringLiteral("Teşekkürler! Mesajınız bize ulaştı.")));
    // Nothing touches the form after this signal, so a listener may close the screen and destroy
    // it.
    emit sent();
    co_return true;
}

} // namespace kp
