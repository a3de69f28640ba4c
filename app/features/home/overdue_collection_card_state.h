#pragma once

// The home card that tells the owner how much came in this month on credit that was already
// overdue when it was paid, and from how many customers. The figure is loaded once per
// business (ReceivablesSummaryService does the replay); it is shown only when it is above zero
// and only to an owner or admin. A figure that arrives after the business changed belongs to
// the other business and is dropped.
//
//   OverdueCollectionCardState {}   // in QML: follows the app's business and team holders

#include "features/ledger/receivables_summary_service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kp {

class BusinessService;
class StateHolders;
class TeamService;

/// The translated name of the month (1 = "Ocak").
QString overdueCollectionMonthName(int month);

class OverdueCollectionCardState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The card is drawn: a figure above zero is loaded and the user manages the business.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    /// "{month} ayında geciken alacaktan tahsil ettiğin"; empty without a figure.
    Q_PROPERTY(QString headline READ headline NOTIFY summaryChanged)
    /// The collected amount as money in the business's currency; empty without a figure.
    Q_PROPERTY(QString amountText READ amountText NOTIFY amountTextChanged)
    /// "Vadesi geçmişken ödendi · {n} müşteri"; empty without a figure.
    Q_PROPERTY(QString customerText READ customerText NOTIFY summaryChanged)

public:
    using Loader = std::function<QCoro::Task<Result<CollectionSummary>>(QString businessId)>;

    /// Loads through the process-wide ReceivablesSummaryService and, once the component is
    /// complete, follows the app's business and team holders.
    explicit OverdueCollectionCardState(QObject *parent = nullptr);
    /// Loads through the given loader and follows nothing until told (tests).
    explicit OverdueCollectionCardState(Loader loader, QObject *parent = nullptr);
    ~OverdueCollectionCardState() override;

    void classBegin() override { }
    void componentComplete() override;

    /// Follows the business and team holders: their state now and every change of it.
    void follow(BusinessService &business, TeamService &team);

    /// The current business changed. An empty id changes nothing; a new id hides the card and
    /// loads that business's figure; the same id keeps the figure (it is loaded once per
    /// business) and only takes the currency.
    void setBusiness(const QString &businessId, const QString &currency);
    /// The user's standing: an unknown standing counts as staff, who never see the card.
    void setOwnerOrAdmin(bool ownerOrAdmin);

    const std::optional<CollectionSummary> &summary() const { return m_summary; }
    QString businessId() const { return m_businessId; }
    bool shown() const { return m_summary.has_value() && m_ownerOrAdmin; }
    QString headline() const;
    QString amountText() const;
    QString customerText() const;

Q_SIGNALS:
    void shownChanged();
    void summaryChanged();
    void amountTextChanged();

private:
    QCoro::Task<void> load(QString businessId);
    void setSummary(std::optional<CollectionSummary> summary);
    void followHolders();

    Loader m_loader;
    bool m_followsApp = false;
    QString m_businessId;
    QString m_currency = QStringLiteral("TRY");
    bool m_ownerOrAdmin = false;
    std::optional<CollectionSummary> m_summary;
    QPointer<BusinessService> m_business;
    QPointer<TeamService> m_team;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace kp
