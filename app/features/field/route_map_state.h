#pragma once

// "Saha Haritası": today's stops as numbered markers joined by a dashed line, the members'
// latest positions, and a chosen member's trail of the day, with a card that sums the day up
// or describes the tapped marker. An owner or admin sees the whole team or the member asked
// for; anyone else always sees only their own position, trail and assigned dealers.
//
//   RouteMapState { id: map; memberId: page.memberId; memberName: page.memberName }
//   map.start(); map.selectStop(id); map.selectMember(userId); map.clearSelection()
//
// It loads again every 30 seconds while open; a load that ends after a newer one started is
// dropped, so an old answer never replaces a newer one.

#include "features/field/member_location_service.h"
#include "features/field/route_repository.h"
#include "ui/screen_state_base.h"

#include <QTimer>
#include <QVariantList>

#include <memory>

namespace kp {

class RouteMapState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString memberId READ memberId WRITE setMemberId NOTIFY inputsChanged)
    Q_PROPERTY(QString memberName READ memberName WRITE setMemberName NOTIFY inputsChanged)
    /// "Saha Haritası", or "{0} · Canlı" with the member's name.
    Q_PROPERTY(QString title READ title NOTIFY inputsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY contentChanged)
    /// One map per located stop: id, number (its place in the whole list), name, lat, lng,
    /// state ("visited", "next", "open").
    Q_PROPERTY(QVariantList stopMarkers READ stopMarkers NOTIFY contentChanged)
    /// One map per position: userId, name, lat, lng, live.
    Q_PROPERTY(QVariantList memberMarkers READ memberMarkers NOTIFY contentChanged)
    /// [lat, lng] pairs of the located stops in route order (drawn dashed with 2 or more).
    Q_PROPERTY(QVariantList routeLine READ routeLine NOTIFY contentChanged)
    /// [lat, lng] pairs of the chosen member's trail, newest first (drawn with 2 or more).
    Q_PROPERTY(QVariantList trailLine READ trailLine NOTIFY contentChanged)
    /// Every point the first camera shows: located stops, positions, then the trail.
    Q_PROPERTY(QVariantList cameraPoints READ cameraPoints NOTIFY contentChanged)
    /// The card: its tone ("blue", "green", "grey"), glyph, title, subtitle and action label
    /// (empty for none).
    Q_PROPERTY(QString infoTone READ infoTone NOTIFY selectionChanged)
    Q_PROPERTY(QString infoGlyph READ infoGlyph NOTIFY selectionChanged)
    Q_PROPERTY(QString infoTitle READ infoTitle NOTIFY selectionChanged)
    Q_PROPERTY(QString infoSubtitle READ infoSubtitle NOTIFY selectionChanged)
    Q_PROPERTY(QString infoAction READ infoAction NOTIFY selectionChanged)

public:
    explicit RouteMapState(QObject *parent = nullptr);

    QString memberId() const { return m_memberId; }
    void setMemberId(const QString &v);
    QString memberName() const { return m_memberName; }
    void setMemberName(const QString &v);
    QString title() const;
    bool loading() const { return m_loading; }
    QVariantList stopMarkers() const;
    QVariantList memberMarkers() const;
    QVariantList routeLine() const;
    QVariantList trailLine() const;
    QVariantList cameraPoints() const;
    QString infoTone() const;
    QString infoGlyph() const;
    QString infoTitle() const;
    QString infoSubtitle() const;
    QString infoAction() const;

    /// The member whose data is shown: the one asked for by a manager (none for the whole
    /// team), always the signed-in user for anyone else.
    std::optional<QString> shownMember() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void selectStop(const QString &customerId);
    Q_INVOKABLE void selectMember(const QString &userId);
    Q_INVOKABLE void clearSelection();
    /// The card's button: directions to the selected stop.
    Q_INVOKABLE void runInfoAction();

    void setRepository(std::shared_ptr<RouteRepository> repository);
    void setLocations(MemberLocationService *locations) { m_locations = locations; }

Q_SIGNALS:
    void inputsChanged();
    void contentChanged();
    void selectionChanged();

private:
    QCoro::Task<> load();
    MemberLocationService &locations() const;
    QString nameOf(const QString &userId) const;
    int nextStopIndex() const;
    int selectedStopIndex() const;
    const MemberPosition *selectedPosition() const;
    QDateTime now() const;

    std::shared_ptr<RouteRepository> m_repository;
    MemberLocationService *m_locations = nullptr;
    QString m_memberId;
    QString m_memberName;
    bool m_loading = true;
    QVector<RouteStop> m_stops;
    QList<MemberPosition> m_positions;
    QList<GeoPoint> m_trail;
    QString m_selectedStop;
    QString m_selectedMember;
    quint64 m_generation = 0;
    QTimer m_refresh;
};

} // namespace kp
