/*
 * Supplies the texts and visibility of a card about overdue money that was collected late for the
 * current business. Changes in the business and team services arrive in followHolders(), which
 * passes them to setOwnerOrAdmin() and setBusiness(). A new business id clears the old summary and
 * starts load() in the background, and load() stores a usable result through setSummary(). The
 * headline, amount and customer texts are computed from that summary when they are read.
 */
#include "features/home/overdue_collection_card_state.h"

#include "core/language_change.h"

#include "core/background_task.h"
#include "core/money.h"
#include "core/number_format.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/business/business_service.h"
#include "features/business/team_service.h"

#include <array>

namespace kp {

namespace {

/// Keeps the process-wide service alive for the whole load: the parameters live in the frame.
QCoro::Task<Result<CollectionSummary>> loadFromService(
    std::shared_ptr<ReceivablesSummaryService> service, QString businessId)
{
    auto task = service->computeReceivablesSummary(businessId);
    co_return co_await task;
}

} // namespace

QString overdueCollectionMonthName(int month)
{
    static const std::array<QString, 12> names { QStringLiteral("Ocak"), QStringLiteral("Şubat"),
        QStringLiteral("Mart"), QStringLiteral("Nisan"), QStringLiteral("Mayıs"),
        QStringLiteral("Haziran"), QStringLiteral("Temmuz"), QStringLiteral("Ağustos"),
        QStringLiteral("Eylül"), QStringLiteral("Ekim"), QStringLiteral("Kasım"),
        QStringLiteral("Aralık") };
    // An invalid QDate reports month 0, which ends here as an empty name. Valid months are shifted
    // by one: 3 reads names[2], "Mart".
    if (month < 1 || month > 12)
        return QString();
    // The table holds untranslated keys and is translated on each call, so a language change is
    // not hidden by the static.
    return translate(names[std::size_t(month - 1)]);
}

OverdueCollectionCardState::OverdueCollectionCardState(QObject *parent)
    : OverdueCollectionCardState(
        [](QString businessId) {
            return loadFromService(ReceivablesSummaryService::instance(), businessId);
        },
        parent)
{
    // Only a card built with the default loader attaches itself to the app's services. One given
    // its own loader stays detached until follow() or the setters are called.
    m_followsApp = true;
}

OverdueCollectionCardState::OverdueCollectionCardState(Loader loader, QObject *parent)
    : QObject(parent)
    , m_loader(std::move(loader))
{
    followLanguage(this);
}

OverdueCollectionCardState::~OverdueCollectionCardState()
{
    for (const auto &c : m_connections)
        disconnect(c);
}

void OverdueCollectionCardState::componentComplete()
{
    if (m_followsApp) {
        StateHolders &holders = StateHolders::instance();
        follow(holders.get<BusinessService>(), holders.get<TeamService>());
    }
}

void OverdueCollectionCardState::follow(BusinessService &business, TeamService &team)
{
    // Dropping the earlier connections lets follow() be called again without reacting twice or to
    // the previous services.
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_business = &business;
    m_team = &team;
    m_connections.push_back(connect(&business, &BusinessService::currentBusinessDataChanged, this,
        &OverdueCollectionCardState::followHolders));
    m_connections.push_back(connect(&team, &TeamService::isOwnerOrAdminChanged, this,
        &OverdueCollectionCardState::followHolders));
    // The signals report only later changes, so the present state is read once here.
    followHolders();
}

void OverdueCollectionCardState::followHolders()
{
    if (m_team)
        setOwnerOrAdmin(m_team->isOwnerOrAdmin());
    if (!m_business)
        return;
    const auto &current = m_business->currentBusiness();
    // With no current business the card keeps the last one and its summary.
    if (current)
        setBusiness(current->id, current->currency);
}

void OverdueCollectionCardState::setBusiness(const QString &businessId, const QString &currency)
{
    if (businessId.isEmpty())
        return;
    // The currency is handled before the id comparison, so a currency change within the same
    // business updates the amount text without a new load.
    const QString moneyCurrency = currency.isEmpty() ? QStringLiteral("TRY") : currency;
    if (moneyCurrency != m_currency) {
        m_currency = moneyCurrency;
        emit amountTextChanged();
    }
    if (businessId == m_businessId)
        return;
    // The id must be set before load() starts, because load() compares it with its own to detect a
    // stale result. Clearing the summary keeps the previous business's figure from appearing under
    // the new one.
    m_businessId = businessId;
    setSummary(std::nullopt);
    startInBackground(load(businessId), QStringLiteral("Tahsilat kartı yüklenemedi: "));
}

void OverdueCollectionCardState::setOwnerOrAdmin(bool ownerOrAdmin)
{
    if (ownerOrAdmin == m_ownerOrAdmin)
        return;
    // Visibility is compared before and after the change, so shownChanged is emitted only when it
    // really flips.
    const bool wasShown = shown();
    m_ownerOrAdmin = ownerOrAdmin;
    if (shown() != wasShown)
        emit shownChanged();
}

QCoro::Task<void> OverdueCollectionCardState::load(QString businessId)
{
    // The card can be destroyed while the loader is awaited, so after the co_await members are
    // reached only through this guarded pointer.
    QPointer<OverdueCollectionCardState> self(this);
    auto task = m_loader(businessId);
    const Result<CollectionSummary> result = co_await task;
    // The card may be gone, or another business chosen while this one's figure was read: the
    // figure then belongs to a business the card no longer shows.
    if (!self || self->m_businessId != businessId)
        co_return;
    // A failed load, or a late amount of zero or less, leaves the summary empty as setBusiness()
    // left it.
    if (!result.isSuccess() || balanceSign(result.value().lateCollectedAmount) <= 0)
        co_return;
    self->setSummary(result.value());
}

void OverdueCollectionCardState::setSummary(std::optional<CollectionSummary> summary)
{
    // Clearing an already empty summary emits nothing, as on the first business chosen.
    if (!summary && !m_summary)
        return;
    const bool wasShown = shown();
    m_summary = std::move(summary);
    emit summaryChanged();
    emit amountTextChanged();
    if (shown() != wasShown)
        emit shownChanged();
}

QString OverdueCollectionCardState::headline() const
{
    if (!m_summary)
        return QString();
    // The month comes from the summary's own period, not from today's date.
    return translate(QStringLiteral("{0} ayında geciken alacaktan tahsil ettiğin"),
        { overdueCollectionMonthName(m_summary->monthStart.date().month()) });
}

QString OverdueCollectionCardState::amountText() const
{
    if (!m_summary)
        return QString();
    return formatMoney(m_summary->lateCollectedAmount, m_currency);
}

QString OverdueCollectionCardState::customerText() const
{
    if (!m_summary)
        return QString();
    // One customer has its own translation key; other counts fill the placeholder, so 4 gives "4
    // müşteri".
    if (m_summary->customerCount == 1)
        return translate(QStringLiteral("Vadesi geçmişken ödendi · 1 müşteri"));
    return translate(
        QStringLiteral("Vadesi geçmişken ödendi · {0} müşteri"), { m_summary->customerCount });
}

} // namespace kp
