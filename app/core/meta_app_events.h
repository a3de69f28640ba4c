#pragma once

// A few marketing events for Meta's app-events service. Phones only: on the desktop there is
// no client, so enabling fails quietly and every event is skipped.

#include <QString>
#include <QVariantMap>

namespace kp {

/// Meta's app-events client.
class MetaEventsBackend
{
public:
    virtual ~MetaEventsBackend() = default;
    virtual void setAdvertiserIdCollection(bool on) = 0;
    virtual void setAutoLogAppEvents(bool on) = 0;
    virtual void clearUserData() = 0;
    virtual void clearUserId() = 0;
    virtual void logEvent(const QString &name, const QVariantMap &parameters) = 0;
};

class MetaAppEvents
{
public:
    explicit MetaAppEvents(MetaEventsBackend *backend = nullptr)
        : m_backend(backend)
    { }
    /// The process-wide instance (no client on the desktop).
    static MetaAppEvents &instance();

    /// On: advertiser-id collection and automatic logging on; without a client it stays off.
    void setEnabled(bool enabled);
    /// Off at once, then the client's logging and stored user data are cleared.
    void disable();
    void logBusinessRegistered();
    void logFirstTransaction();
    void logFirstCreditSale();

    bool isEnabled() const { return m_enabled; }
    void setBackend(MetaEventsBackend *backend) { m_backend = backend; }

private:
    void send(const QString &event, const QVariantMap &parameters, const QString &errorLine);

    MetaEventsBackend *m_backend;
    bool m_enabled = false;
};

} // namespace kp
