#pragma once

// The sheet that sets a dealer's shop position: from a maps link the user copied (read from
// the clipboard, or typed into the paste dialog when the clipboard holds none), by opening the
// shop's search in the maps, or, on a phone only, from the phone's own position. It closes with
// true once a position was saved; every failure keeps it open with its own Turkish message.
//
//   DealerLocationState { id: sheet; customerId: row.id; dealerName: row.name }
//   sheet.pasteLink()          // may ask the view for the link (askForLink)
//   sheet.useText(typed)       // the paste dialog's answer

#include "features/field/dealer_location_resolver.h"
#include "features/field/route_repository.h"
#include "features/field/stop_ordering.h"
#include "ui/screen_state_base.h"

#include <QVariant>

#include <memory>

namespace kp {

class DealerLocationState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString customerId READ customerId WRITE setCustomerId NOTIFY dealerChanged)
    Q_PROPERTY(QString dealerName READ dealerName WRITE setDealerName NOTIFY dealerChanged)
    Q_PROPERTY(QString dealerAddress READ dealerAddress WRITE setDealerAddress NOTIFY dealerChanged)
    /// The stored position ([lat, lng]); an empty list when the dealer has none.
    Q_PROPERTY(QVariantList stored READ stored WRITE setStored NOTIFY dealerChanged)
    /// "{0} · konum".
    Q_PROPERTY(QString title READ title NOTIFY dealerChanged)
    /// Whether a position is stored, in words.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY dealerChanged)
    /// The stored position with five decimals each; empty without one.
    Q_PROPERTY(QString storedText READ storedText NOTIFY dealerChanged)
    /// A link is being followed; the choices are hidden.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// "Dükkanın önündeyim" is offered: the platform can read the phone's position (never on
    /// the desktop).
    Q_PROPERTY(bool phonePositionAvailable READ phonePositionAvailable NOTIFY deviceChanged)

public:
    explicit DealerLocationState(QObject *parent = nullptr);

    QString customerId() const { return m_customerId; }
    void setCustomerId(const QString &v);
    QString dealerName() const { return m_name; }
    void setDealerName(const QString &v);
    QString dealerAddress() const { return m_address; }
    void setDealerAddress(const QString &v);
    QVariantList stored() const;
    void setStored(const QVariantList &v);
    QString title() const;
    QString subtitle() const;
    QString storedText() const;
    bool busy() const { return m_busy; }
    bool phonePositionAvailable() const;

    /// "1. Google Maps'te dükkanı bul": the maps search for the name and address.
    Q_INVOKABLE void searchOnMap();
    /// "Kayıtlı konumu haritada gör".
    Q_INVOKABLE void showStoredOnMap();
    /// "2. Kopyaladığım linki yapıştır": the clipboard's link or coordinates, else askForLink.
    Q_INVOKABLE void pasteLink();
    /// The paste dialog's text.
    Q_INVOKABLE void useText(const QString &text);
    /// "Dükkanın önündeyim": stores the phone's current position; its refusal (the location
    /// service off, the permission refused, no reading) is shown and the sheet stays open.
    /// Nothing happens on the desktop or while busy.
    Q_INVOKABLE void useCurrentPosition();

    void setRepository(std::shared_ptr<RouteRepository> repository);
    void setResolverLimits(MapLinkResolver::Limits limits) { m_limits = limits; }
    /// The position service (tests); the platform's by default.
    void setDevicePosition(DevicePosition *device)
    {
        m_device = device;
        emit deviceChanged();
    }

Q_SIGNALS:
    void dealerChanged();
    void busyChanged();
    void deviceChanged();
    /// The clipboard held no link: the view asks for one.
    void askForLink();

private:
    QCoro::Task<> resolveAndSave(QString text);
    QCoro::Task<> locateAndSave();
    /// Stores the point as the dealer's position; closes with true when it was stored.
    QCoro::Task<> save(GeoPoint point);
    DevicePosition &device() const;
    void setBusy(bool v);

    std::shared_ptr<RouteRepository> m_repository;
    DevicePosition *m_device = nullptr;
    MapLinkResolver::Limits m_limits;
    QString m_customerId;
    QString m_name;
    QString m_address;
    std::optional<GeoPoint> m_stored;
    bool m_busy = false;
};

} // namespace kp
