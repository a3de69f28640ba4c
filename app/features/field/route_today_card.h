#pragma once

// The home's card of today's route (wholesale businesses only): how many of today's stops are
// done, and the way into the route day, or to the day end once every stop is done. It shows
// nothing without stops today, in a retail business, or while the route cannot be read.
//
//   RouteTodayCardState { id: card }   // card.start(); card.shown, card.line, card.open()

#include "features/field/route_repository.h"
#include "features/field/visit_outcome.h"
#include "ui/screen_state_base.h"

#include <memory>
#include <optional>

namespace kp {

class RouteTodayCardState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY summaryChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY summaryChanged)
    /// "Bugünün rotası", or "Rota bitti" once every stop is done.
    Q_PROPERTY(QString title READ title NOTIFY summaryChanged)
    /// "{0} durak · {1} tamam", or "Gün sonu mutabakatını yapın".
    Q_PROPERTY(QString line READ line NOTIFY summaryChanged)
    /// "Aç" or "Gün Sonu".
    Q_PROPERTY(QString action READ action NOTIFY summaryChanged)

public:
    explicit RouteTodayCardState(QObject *parent = nullptr);

    bool shown() const { return m_summary && m_summary->total > 0; }
    bool finished() const { return m_summary && m_summary->finished(); }
    QString title() const;
    QString line() const;
    QString action() const;
    std::optional<RouteVisitSummary> summary() const { return m_summary; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    /// The route day, or the day end once the route is finished.
    Q_INVOKABLE void open();
    Q_INVOKABLE void routeClosed(const QString &route, const QVariant &result);

    void setRepository(std::shared_ptr<RouteRepository> repository);

Q_SIGNALS:
    void summaryChanged();

private:
    QCoro::Task<> load();

    std::shared_ptr<RouteRepository> m_repository;
    std::optional<RouteVisitSummary> m_summary;
    QString m_businessId;
    quint64 m_generation = 0;
};

} // namespace kp
