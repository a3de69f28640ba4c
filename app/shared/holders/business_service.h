#pragma once

// The current business as the shell reads it. This is the stand-in of the businesses
// feature's holder: a list, a current business, a status and a load that joins a load
// already running. Its loader is replaceable; until the businesses feature lands it finds no
// business. The businesses feature replaces it with the full holder.

#include "shared/holders/state_holders.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

/// The fields of a business that the shell reads.
struct BusinessInfo
{
    QString id;
    QString userId; // the owner
    QString name;
    QString currency; // empty when the business has none
    QString mode = QStringLiteral("retail");
    QVariantMap toVariant() const;
    bool operator==(const BusinessInfo &) const = default;
};

class BusinessService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    KP_STATE_HOLDER_SINGLETON(BusinessService)
    /// Where loading the user's businesses stands.
    Q_PROPERTY(Status status READ status NOTIFY changed)
    /// The user's businesses, each a map of id, userId, name, currency and mode.
    Q_PROPERTY(QVariantList businesses READ businessesVariant NOTIFY changed)
    /// The business every screen works on; an empty map when none is selected.
    Q_PROPERTY(QVariantMap currentBusiness READ currentBusinessVariant NOTIFY changed)

public:
    enum class Status { initial, loading, loaded, error };
    Q_ENUM(Status)

    struct Loaded
    {
        QList<BusinessInfo> businesses;
        std::optional<BusinessInfo> current;
    };
    using Loader = std::function<QCoro::Task<Loaded>()>;

    /// Not default-constructible, so QML takes the registry's holder through create().
    explicit BusinessService(QObject *parent);

    Status status() const { return m_status; }
    const QList<BusinessInfo> &businesses() const { return m_businesses; }
    const std::optional<BusinessInfo> &current() const { return m_current; }

    /// Loads the user's businesses; without force a load already running is joined. An
    /// error of the loader sets the status to error and is raised to the caller.
    QCoro::Task<void> loadBusinesses(bool force = false);
    /// After a sign-out: empty list, no current business, status initial; notifies.
    void resetForSignOut();
    /// Makes the account-less business the only and current one; status loaded; notifies.
    QCoro::Task<void> useGuestBusiness(BusinessInfo business);

    /// Replaces the loader (the businesses feature, tests).
    void setLoader(Loader loader) { m_loader = std::move(loader); }
    /// Sets the state directly (tests, other flows); notifies.
    void setState(
        Status status, QList<BusinessInfo> businesses, std::optional<BusinessInfo> current);

Q_SIGNALS:
    void changed();
    /// A load finished, in success or failure.
    void loadFinished();

private:
    QVariantList businessesVariant() const;
    QVariantMap currentBusinessVariant() const;

    Loader m_loader;
    bool m_loading = false;
    Status m_status = Status::initial;
    QList<BusinessInfo> m_businesses;
    std::optional<BusinessInfo> m_current;
};

} // namespace kp
