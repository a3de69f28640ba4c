#pragma once

// "Personelin günü": one field member's day as the owner follows it: the position known when
// the screen was opened, today's visited stops out of all, the collection and the credit written
// today, the next stop, the member's orders still on the way and today's stops with outcomes.
//
//   MemberDayScreenState { id: day; memberId: page.memberId; memberName: page.memberName
//                          position: page.position }
//   day.start(); day.reload(); day.openMap()
//
// The figures come from the local ledger (other members' rows arrive through the sync); a part
// that cannot be read shows as zero or as an empty list, never as an error.

#include "features/field/member_day_reader.h"
#include "features/field/member_location_service.h"
#include "ui/screen_state_base.h"

#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace kp {

/// One of the member's orders still on the way, as its card shows it.
struct MemberOrderSummary
{
    QString orderId;
    QString dealerName;
    /// The first three items as "quantity unit name", joined by ", ".
    QString itemsText;
    int itemCount = 0;
    double totalAmount = 0;
};

/// The member's orders not delivered and not cancelled, the earliest delivery first (orders
/// without a delivery day before all), at most 20; any read failure gives the empty list.
QCoro::Task<QVector<MemberOrderSummary>> openOrdersOf(
    db::DatabaseHandle database, QString businessId, QString memberId);

class MemberDayScreenState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString memberId READ memberId WRITE setMemberId NOTIFY inputsChanged)
    Q_PROPERTY(QString memberName READ memberName WRITE setMemberName NOTIFY inputsChanged)
    /// The position passed by the opener: userId, latitude, longitude, recordedAt and, when
    /// known, speedKmh and batteryPct; empty when the member shares none.
    Q_PROPERTY(QVariantMap position READ position WRITE setPosition NOTIFY inputsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY contentChanged)
    Q_PROPERTY(bool hasPosition READ hasPosition NOTIFY inputsChanged)
    Q_PROPERTY(bool positionLive READ positionLive NOTIFY inputsChanged)
    Q_PROPERTY(QString positionTitle READ positionTitle NOTIFY inputsChanged)
    Q_PROPERTY(QString positionSubtitle READ positionSubtitle NOTIFY inputsChanged)
    /// "visited/all".
    Q_PROPERTY(QString stopsText READ stopsText NOTIFY contentChanged)
    Q_PROPERTY(QString collectedText READ collectedText NOTIFY contentChanged)
    Q_PROPERTY(QString debtText READ debtText NOTIFY contentChanged)
    /// No stop left without a visit (or no stop at all).
    Q_PROPERTY(bool routeDone READ routeDone NOTIFY contentChanged)
    Q_PROPERTY(QString nextTitle READ nextTitle NOTIFY contentChanged)
    Q_PROPERTY(QString nextSubtitle READ nextSubtitle NOTIFY contentChanged)
    /// One map per order: id, dealer, subtitle, total.
    Q_PROPERTY(QVariantList orders READ orders NOTIFY contentChanged)
    /// One map per stop in route order: id, name, visited, outcome.
    Q_PROPERTY(QVariantList stops READ stops NOTIFY contentChanged)

public:
    explicit MemberDayScreenState(QObject *parent = nullptr);

    QString memberId() const { return m_memberId; }
    void setMemberId(const QString &v);
    QString memberName() const { return m_memberName; }
    void setMemberName(const QString &v);
    QVariantMap position() const { return m_positionInput; }
    void setPosition(const QVariantMap &v);

    bool loading() const { return m_loading; }
    bool hasPosition() const { return m_position.has_value(); }
    bool positionLive() const;
    QString positionTitle() const;
    QString positionSubtitle() const;
    QString stopsText() const;
    QString collectedText() const;
    QString debtText() const;
    bool routeDone() const;
    QString nextTitle() const;
    QString nextSubtitle() const;
    QVariantList orders() const;
    QVariantList stops() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    /// Opens the member's route map; nothing without a position.
    Q_INVOKABLE void openMap();

    void setReader(std::shared_ptr<MemberDayReader> reader) { m_reader = std::move(reader); }

Q_SIGNALS:
    void inputsChanged();
    void contentChanged();

private:
    QCoro::Task<> load();
    /// The first stop in route order without a visit, or -1.
    int nextStopIndex() const;

    QString m_memberId;
    QString m_memberName;
    QVariantMap m_positionInput;
    std::optional<MemberPosition> m_position;
    bool m_loading = true;
    std::optional<MemberDay> m_day;
    QVector<MemberOrderSummary> m_orders;
    std::shared_ptr<MemberDayReader> m_reader;
    quint64 m_generation = 0;
};

} // namespace kp
