#include "features/smart_entry/ai_consent_store.h"

#include "core/preferences.h"
#include "core/signal_wait.h"
#include "features/smart_entry/ai_consent_dialog.h"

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
    const bool allowed = stored.metaType().id() == QMetaType::Bool
        ? stored.toBool()
        : stored.toString() == QStringLiteral("true");
    m_cached = allowed;
    co_return allowed;
}

QCoro::Task<void> AiConsentStore::writeConsent(bool value)
{
    const bool changed = m_cached != value;
    m_cached = value;
    Preferences::instance().setValue(QString::fromLatin1(consentKey), value);
    if (changed)
        emit consentChanged(value);
    co_return;
}

QCoro::Task<bool> AiConsentStore::ensureConsent()
{
    auto stored = readConsent();
    if (co_await stored)
        co_return true;
    if (m_asking) {
        auto answer = nextSignal(this, &AiConsentStore::questionAnswered);
        co_return co_await answer;
    }
    m_asking = true;
    auto asked = askConsent();
    const bool allowed = co_await asked;
    m_asking = false;
    emit questionAnswered(allowed);
    co_return allowed;
}

QCoro::Task<bool> AiConsentStore::askConsent()
{
    QPointer<AiConsentStore> self(this);
    auto question = m_asker ? m_asker() : showAiConsentDialog();
    const std::optional<bool> answer = co_await question;
    if (!self)
        co_return false;
    // Only a yes is kept: a "not now" asks again at the next entry.
    if (answer == true) {
        auto write = writeConsent(true);
        co_await write;
    }
    co_return answer == true;
}

void AiConsentStore::setAsker(Asker asker)
{
    m_asker = std::move(asker);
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
