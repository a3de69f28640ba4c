/*
 * Decides whether an entry may be sent by going through the cache, the preferences, the server's
 * list of services and at last the user, stopping at the first that settles it. Requests share one
 * open question through m_asking, m_lastAnswer and the questionAnswered signal. Only a yes given
 * to the question, or a direct write, reaches the preferences.
 */
#include "features/smart_entry/ai_consent_store.h"

#include "core/preferences.h"
#include "core/signal_wait.h"
#include "features/smart_entry/ai_consent_dialog.h"
#include "features/smart_entry/ai_services.h"

#include <QPointer>

namespace kp {

AiConsentStore::AiConsentStore(QObject *parent)
    : QObject(parent)
{ }

AiConsentStore &AiConsentStore::instance()
{
    static AiConsentStore *store = new AiConsentStore();
    return *store;
}

QCoro::Task<bool> AiConsentStore::readConsent()
{
    if (m_cached)
        co_return *m_cached;
    // A stored value that is not a yes (absent, unreadable, of another kind) counts as no.
    const QVariant stored = Preferences::instance().value(QString::fromLatin1(consentKey));
    // A flag can come back as text instead of a bool; then only the exact word "true" is a yes, so
    // "1" counts as no.
    const bool allowed = stored.metaType().id() == QMetaType::Bool
        ? stored.toBool()
        : stored.toString() == QStringLiteral("true");
    m_cached = allowed;
    co_return allowed;
}

QCoro::Task<void> AiConsentStore::writeConsent(bool value)
{
    // An empty cache differs from both values, so a write before the first read emits even when
    // the stored value is the same.
    const bool changed = m_cached != value;
    m_cached = value;
    Preferences::instance().setValue(QString::fromLatin1(consentKey), value);
    if (changed)
        emit consentChanged(value);
    co_return;
}

QCoro::Task<bool> AiConsentStore::ensureConsent()
{
    auto asked = requestConsent();
    co_return co_await asked == AiConsentAnswer::allowed;
}

QCoro::Task<AiConsentAnswer> AiConsentStore::requestConsent(bool explainUnavailable)
{
    auto stored = readConsent();
    if (co_await stored)
        co_return AiConsentAnswer::allowed;
    // Joins the running question; the wait ends at questionAnswered, so that signal must follow
    // every question.
    if (m_asking) {
        auto answered = nextSignal(this, &AiConsentStore::questionAnswered);
        co_await answered;
        co_return m_lastAnswer;
    }
    m_asking = true;
    auto asked = askConsent(explainUnavailable);
    const AiConsentAnswer answer = co_await asked;
    m_asking = false;
    // Set before the signal, because the waiting callers read it when they resume.
    m_lastAnswer = answer;
    emit questionAnswered(answer == AiConsentAnswer::allowed);
    co_return answer;
}

QCoro::Task<AiConsentAnswer> AiConsentStore::askConsent(bool explainUnavailable)
{
    QPointer<AiConsentStore> self(this);
    if (!m_asker || m_learnWithAsker) {
        // Only services the server names may be consented to.
        auto learning = AiServiceTexts::instance().refresh();
        const std::optional<AiServices> services = co_await learning;
        // The store may be destroyed during the wait; its members are off limits then.
        if (!self)
            co_return AiConsentAnswer::refused;
        if (!services || !services->setUp()) {
            // The dialog only informs here, so its answer is dropped.
            if (explainUnavailable && !m_asker) {
                auto told = showAiConsentDialog();
                co_await told;
            }
            co_return services ? AiConsentAnswer::notSetUp : AiConsentAnswer::notLearned;
        }
    }
    auto question = m_asker ? m_asker() : showAiConsentDialog();
    const std::optional<bool> answer = co_await question;
    if (!self)
        co_return AiConsentAnswer::refused;
    // Only a yes is kept: a "not now" asks again at the next entry.
    if (answer == true) {
        auto write = writeConsent(true);
        co_await write;
    }
    co_return answer == true ? AiConsentAnswer::allowed : AiConsentAnswer::refused;
}

void AiConsentStore::setAsker(Asker asker, bool learnServices)
{
    m_asker = std::move(asker);
    m_learnWithAsker = learnServices;
}

void AiConsentStore::resetCache()
{
    m_cached.reset();
}

QCoro::Task<void> setStoredFlag(QString key)
{
    Preferences::instance().setValue(key, true);
    co_return;
}

} // namespace kp
