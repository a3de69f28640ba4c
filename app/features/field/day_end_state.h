#pragma once

// "Gün Sonu": one day of field work read back from the local ledger. A manager (owner or
// admin) sees the whole business, anyone else only their own work: what should be in the till
// and how much of it came by card, who collected what, the cash the viewer hands over, the
// deliveries and the credit written, what should still be in the viewer's van, the orders of
// the day not delivered with their goods, and how the route went. Nothing here writes.
//
//   DayEndState { id: dayEnd }   // then dayEnd.start(); dayEnd.pickDay(date); …
//
// A part that cannot be read counts as empty: the boxes show zeros or their "nothing" texts,
// never an error. Only the newest load applies its results, so a slow read of an earlier day
// never shows under a later one.

#include "features/field/day_end_figures.h"
#include "features/field/van_stock_lines.h"
#include "features/field/visit_outcome.h"
#include "ui/screen_state_base.h"

#include <QDate>
#include <QDateTime>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class OrderRepository;
class RouteRepository;
class TransactionRepository;
class VanStockRepository;

/// The team as the day end needs it: its size and a member's display name (with the viewer's
/// id for the "self" form; none for a member who is not among the loaded ones).
struct DayEndTeam
{
    std::function<int()> size;
    std::function<std::optional<QString>(const QString &, const QString &)> name;
};

class DayEndState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY contentChanged)
    /// "Gün Sonu" for a manager, "Gün Sonu · Sizin gününüz" otherwise.
    Q_PROPERTY(QString title READ title NOTIFY viewChanged)
    /// The chosen day's local midnight (the picker's preselection).
    Q_PROPERTY(QDateTime day READ dayTime NOTIFY contentChanged)
    /// "Salı, 5.03.2024".
    Q_PROPERTY(QString dayText READ dayText NOTIFY contentChanged)
    Q_PROPERTY(bool hasRoute READ hasRoute NOTIFY contentChanged)
    /// "{0} duraktan {1}'ine uğrandı".
    Q_PROPERTY(QString routeLine READ routeLine NOTIFY contentChanged)
    /// "{0} almadı", "{0} atlandı", "{0} durak açık kaldı"; each empty at 0.
    Q_PROPERTY(QString noSaleText READ noSaleText NOTIFY contentChanged)
    Q_PROPERTY(QString skippedText READ skippedText NOTIFY contentChanged)
    Q_PROPERTY(QString openText READ openText NOTIFY contentChanged)
    /// Money texts of the till box.
    Q_PROPERTY(QString tillText READ tillText NOTIFY viewChanged)
    Q_PROPERTY(QString cashText READ cashText NOTIFY viewChanged)
    Q_PROPERTY(QString cardText READ cardText NOTIFY viewChanged)
    /// The member box shows: a team of more than one, a manager and at least one sale.
    Q_PROPERTY(bool showMembers READ showMembers NOTIFY viewChanged)
    /// One map per member: name, total (cash + card), detail ("Nakit {0} · Kredi kartı {1}…").
    Q_PROPERTY(QVariantList memberRows READ memberRows NOTIFY viewChanged)
    Q_PROPERTY(QString handoverLabel READ handoverLabel NOTIFY viewChanged)
    Q_PROPERTY(double cashToHandOver READ cashToHandOver NOTIFY viewChanged)
    Q_PROPERTY(int deliveredCount READ deliveredCount NOTIFY viewChanged)
    Q_PROPERTY(QString deliveredTotalText READ deliveredTotalText NOTIFY viewChanged)
    Q_PROPERTY(QString creditText READ creditText NOTIFY viewChanged)
    Q_PROPERTY(bool vanOpen READ vanOpen NOTIFY contentChanged)
    /// One map per van line still holding goods: quantity, name ("Su (koli)").
    Q_PROPERTY(QVariantList vanRows READ vanRows NOTIFY contentChanged)
    Q_PROPERTY(int undeliveredCount READ undeliveredCount NOTIFY viewChanged)
    /// "{0} sipariş · {1} — bu mallar hâlâ araçta olmalı."
    Q_PROPERTY(QString undeliveredLine READ undeliveredLine NOTIFY viewChanged)
    /// One map per product of the undelivered orders: quantity, name.
    Q_PROPERTY(QVariantList undeliveredRows READ undeliveredRows NOTIFY viewChanged)

public:
    explicit DayEndState(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool manager() const { return session().ownerOrAdmin(); }
    QString title() const;
    QDate day() const { return m_day; }
    QDateTime dayTime() const { return m_day.startOfDay(); }
    QString dayText() const;
    bool hasRoute() const { return m_route.has_value(); }
    std::optional<RouteVisitSummary> routeSummary() const { return m_route; }
    QString routeLine() const;
    QString noSaleText() const;
    QString skippedText() const;
    QString openText() const;
    QString tillText() const;
    QString cashText() const;
    QString cardText() const;
    bool showMembers() const;
    QVariantList memberRows() const;
    QString handoverLabel() const;
    double cashToHandOver() const { return figures().cashToHandOver; }
    int deliveredCount() const { return int(delivered().size()); }
    QString deliveredTotalText() const;
    QString creditText() const;
    bool vanOpen() const { return m_vanOpen; }
    QVariantList vanRows() const;
    int undeliveredCount() const { return int(undelivered().size()); }
    QString undeliveredLine() const;
    QVariantList undeliveredRows() const;

    /// The sales, delivered and undelivered orders the viewer may see.
    QVector<db::Sale> sales() const;
    QVector<OrderWithItems> delivered() const;
    QVector<OrderWithItems> undelivered() const;
    DayEndFigures figures() const;
    const QVector<VanStockLine> &vanLines() const { return m_vanLines; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    /// The picker's answer: its local day, kept within the last 90 days up to today.
    Q_INVOKABLE void pickDay(const QDateTime &picked);
    void setDay(const QDate &day);
    Q_INVOKABLE QDateTime firstPickable() const { return today().addDays(-90).startOfDay(); }
    Q_INVOKABLE QDateTime lastPickable() const { return today().startOfDay(); }
    /// "Rota Günü", the handover button and "Sayıma geç".
    Q_INVOKABLE void openRouteDay();
    Q_INVOKABLE void openHandover();
    Q_INVOKABLE void openVanCount();
    /// A screen this one opened closed: the van count's return loads the day again.
    Q_INVOKABLE void routeClosed(const QString &route, const QVariant &result);

    void setRepositories(std::shared_ptr<RouteRepository> routes,
        std::shared_ptr<OrderRepository> orders, std::shared_ptr<TransactionRepository> sales,
        std::shared_ptr<VanStockRepository> vans);
    void setTeam(DayEndTeam team);

Q_SIGNALS:
    void contentChanged();
    /// The membership, the team or the content changed: the title, the member box and the
    /// visible figures follow.
    void viewChanged();

private:
    QCoro::Task<> load();
    QDate today() const;
    /// The user of the visibility rules and the handover amount: the signed-in user, the
    /// account-less user in account-less mode, else none.
    std::optional<QString> viewer() const;
    int teamSize() const;
    void watchTeam();

    std::shared_ptr<RouteRepository> m_routes;
    std::shared_ptr<OrderRepository> m_orders;
    std::shared_ptr<TransactionRepository> m_salesRepository;
    std::shared_ptr<VanStockRepository> m_vans;
    std::optional<DayEndTeam> m_team;
    QDate m_day;
    bool m_loading = true;
    std::optional<RouteVisitSummary> m_route;
    QVector<db::Sale> m_sales;
    QVector<OrderWithItems> m_delivered;
    QVector<OrderWithItems> m_undelivered;
    QHash<QString, std::optional<QString>> m_assignees;
    bool m_vanOpen = false;
    QVector<VanStockLine> m_vanLines;
    quint64 m_generation = 0;
};

} // namespace kp
