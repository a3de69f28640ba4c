#pragma once

// The field member's working list for one day: the dealers due that day in route order with
// what was recorded at each, the next stop, the day's progress, directions to a shop, ordering
// by position, the weekly plan of the day and the visit actions of a stop.
//
//   RouteDayState { id: day }   // then day.start(); rows, previousDay(), openStop(id), …
//
// Only the newest load applies its results; a load that fails or throws ends the loading and
// says why, so the page never spins for ever.

#include "features/field/route_repository.h"
#include "features/field/visit_outcome.h"
#include "ui/screen_state_base.h"

#include <QDate>
#include <QDateTime>
#include <QVariantList>

#include <memory>

namespace kp {

/// The maps address that drives to the stop's shop: its coordinates joined by "," when both
/// are stored, else its trimmed address; empty when it has neither.
QString directionsAddress(const RouteStop &stop);

class RouteDayState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The selected day's local midnight (the picker's initial date).
    Q_PROPERTY(QDateTime date READ dateTime NOTIFY dayChanged)
    /// "__mine__" or "__all__".
    Q_PROPERTY(QString memberChoice READ memberChoice WRITE setMemberChoice NOTIFY dayChanged)
    /// "{0} Rotası".
    Q_PROPERTY(QString title READ title NOTIFY dayChanged)
    /// "5.3.2025 · 4 durak".
    Q_PROPERTY(QString dateLine READ dateLine NOTIFY stopsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stopsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stopsChanged)
    /// Why the day could not be read; empty when it was.
    Q_PROPERTY(QString loadError READ loadError NOTIFY stopsChanged)
    /// One map per stop: id, position, name, subtitle, mark ("done", "closed" or "open"),
    /// collected (money text or empty), current, address, canDirect, noSaleLastWeek, balance
    /// (money text or empty), visited, closedText, contactLine (the address and the masked
    /// phone), debtText ("Borç {0}", empty for a zero balance), inDebt (balance above 0),
    /// collectedText ("Tahsilat: {0}" of the day's visit, empty without), location ([lat, lng]
    /// or empty).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY stopsChanged)
    Q_PROPERTY(int total READ total NOTIFY stopsChanged)
    Q_PROPERTY(int done READ done NOTIFY stopsChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY stopsChanged)
    /// "{0} duraktan {1}'i · {2} almadı · {3} atlandı".
    Q_PROPERTY(QString finishedText READ finishedText NOTIFY stopsChanged)
    /// "{0} günü rotanız boş" and the help under it.
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY dayChanged)
    Q_PROPERTY(QString emptyHelp READ emptyHelp NOTIFY sessionChanged)
    /// "{0} rotasını kur".
    Q_PROPERTY(QString planLabel READ planLabel NOTIFY dayChanged)

public:
    explicit RouteDayState(QObject *parent = nullptr);

    QDate date() const { return m_date; }
    QDateTime dateTime() const { return m_date.startOfDay(); }
    QString memberChoice() const { return m_memberChoice; }
    void setMemberChoice(const QString &v);
    QString title() const;
    QString dateLine() const;
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    QString loadError() const { return m_loadError; }
    QVariantList rows() const;
    int total() const { return summary().total; }
    int done() const { return summary().done(); }
    bool finished() const { return summary().finished(); }
    QString finishedText() const;
    QString emptyTitle() const;
    QString emptyHelp() const;
    QString planLabel() const;

    RouteVisitSummary summary() const { return summarizeRouteVisits(m_stops); }
    const QVector<RouteStop> &stops() const { return m_stops; }
    /// The member whose dealers are shown: none for "__all__" and without a signed-in user.
    std::optional<QString> effectiveMember() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void previousDay();
    Q_INVOKABLE void nextDay();
    /// A date from the picker: kept within 90 days back and 180 ahead of today.
    void setDate(const QDate &date);
    /// The picker's answer: its local calendar day.
    Q_INVOKABLE void pickDate(const QDateTime &picked) { setDate(picked.toLocalTime().date()); }
    QDate earliestDate() const;
    QDate latestDate() const;
    /// The picker's bounds, as local midnights.
    Q_INVOKABLE QDateTime firstPickable() const { return earliestDate().startOfDay(); }
    Q_INVOKABLE QDateTime lastPickable() const { return latestDate().startOfDay(); }
    /// Opens the maps directions to the stop's shop; "Harita uygulaması açılamadı" when the
    /// desktop cannot open them.
    Q_INVOKABLE void openDirections(const QString &customerId);
    /// Orders the unvisited stops by distance (visited ones keep the head) and stores it.
    Q_INVOKABLE void sortByLocation();
    /// Opens the weekly plan of the selected date's weekday.
    Q_INVOKABLE void planDay();
    /// A visit action of the stop sheet: "no_sale" (with the reason), "skipped", "completed"
    /// (with the day's payments) or "undo".
    Q_INVOKABLE void recordOutcome(
        const QString &customerId, const QString &outcome, const QString &note = {});
    Q_INVOKABLE void routeClosed(const QString &route, const QVariant &result);
    /// The stop sheet's ways out: "SİPARİŞ AL" (the order form for the dealer), "TAHSİLAT AL"
    /// (a payment of the dealer), "Geçmiş hareketler" (the dealer's entries) and "Bayi kartını
    /// aç" (the dealer's page). The day is read again when they close.
    Q_INVOKABLE void takeOrder(const QString &customerId);
    Q_INVOKABLE void takePayment(const QString &customerId);
    Q_INVOKABLE void openHistory(const QString &customerId);
    Q_INVOKABLE void openDealer(const QString &customerId);
    /// Reordering by hand: the stop at `from` goes to `to` (0-based, in the shown order) and the
    /// new order is stored; out-of-range positions do nothing.
    Q_INVOKABLE void moveStop(int from, int to);

    void setRepository(std::shared_ptr<RouteRepository> repository);

Q_SIGNALS:
    void dayChanged();
    void stopsChanged();
    /// The visit sheet may close: a write of the stop succeeded.
    void stopWritten(const QString &customerId);

private:
    QCoro::Task<> load();
    QCoro::Task<> saveOrder(QStringList ids);
    QCoro::Task<> write(QString customerId, QString outcome, QString note);
    QDate today() const;
    const RouteStop *stopOf(const QString &customerId) const;

    std::shared_ptr<RouteRepository> m_repository;
    QDate m_date;
    QString m_memberChoice = QStringLiteral("__mine__");
    bool m_loading = true;
    bool m_busy = false;
    QString m_loadError;
    QVector<RouteStop> m_stops;
    QSet<QString> m_noSaleLastWeek;
    quint64 m_generation = 0;
};

} // namespace kp
