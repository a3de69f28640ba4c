/*
 * Keeps the all-time payment totals of one customer of one business, computed from the sales rows.
 * Setting either id leads through restart() to load(), which sums the matching sales in a database
 * job and stores the totals with their status. A change to the sales table calls load() alone, so
 * the old figures stay until the new ones arrive. The text methods format the stored totals on
 * demand, and a read starts only when both ids are set.
 */
#include "features/finance/customer_collections_state.h"

#include "core/number_format.h"
#include "core/translation_service.h"

#include "database/database_handle.h"
#include "database/record_statements.h"

namespace kp {

CustomerCollectionsState::CustomerCollectionsState(QObject *parent)
    : ScreenStateBase(parent)
{
    reloadOnTableChanges({ QStringLiteral("sales") }, [this] { load(); });
}

void CustomerCollectionsState::setBusinessId(const QString &id)
{
    if (id == m_businessId)
        return;
    m_businessId = id;
    emit inputsChanged();
    restart();
}

void CustomerCollectionsState::setCustomerId(const QString &id)
{
    if (id == m_customerId)
        return;
    m_customerId = id;
    emit inputsChanged();
    restart();
}

// The stored amounts do not depend on the currency, so no read starts; totalsChanged goes out
// because the money texts are formatted with it.
void CustomerCollectionsState::setCardCurrency(const QString &currency)
{
    if (currency == m_currency)
        return;
    m_currency = currency;
    emit inputsChanged();
    emit totalsChanged();
}

void CustomerCollectionsState::setShowRevenue(bool show)
{
    if (show == m_showRevenue)
        return;
    m_showRevenue = show;
    emit totalsChanged();
}

void CustomerCollectionsState::restart()
{
    // Another customer starts a new watch: nothing shows until its first read.
    m_status = Waiting;
    m_totals = {};
    emit totalsChanged();
    load();
}

QCoro::Task<> CustomerCollectionsState::load()
{
    if (m_businessId.isEmpty() || m_customerId.isEmpty())
        co_return;
    // Of reads that overlap, only the one started last may store its result: if read 1 ends after
    // read 2 has begun, it finds m_generation at 2 and stops.
    const int generation = ++m_generation;
    const auto life = alive();
    db::DatabaseHandle database
        = session().database() ? db::DatabaseHandle(session().database()) : db::DatabaseHandle();
    auto task = database.job(
        [businessId = m_businessId, customerId = m_customerId](db::SqliteConnection &c) {
            return computeAllTimeTotals(db::selectRecords<db::Sale>(c,
                QStringLiteral("business_id = ? AND customer_id = ? AND deleted_at IS NULL AND "
                               "status NOT IN ('cancelled', 'canceled')"),
                { businessId, customerId }));
        },
        { AppFailure(translate(QStringLiteral("Ödeme özeti yüklenemedi.")),
            QStringLiteral("collections_failed")) });
    const Result<AllTimeTotals> result = co_await task;
    // The life token is tested first, as m_generation must not be touched once the object is gone.
    if (life.expired() || generation != m_generation)
        co_return;
    if (result.isSuccess()) {
        m_totals = result.value();
        m_status = Ready;
    } else {
        // When a repeated read fails, the totals of the last good one stay stored; only the status
        // tells.
        m_status = Failed;
    }
    emit totalsChanged();
}

QString CustomerCollectionsState::title() const
{
    return m_showRevenue ? translate(QStringLiteral("Kasaya giren · Tüm zamanlar"))
                         : translate(QStringLiteral("Toplam tahsilat · Tüm zamanlar"));
}

QString CustomerCollectionsState::totalText() const
{
    return formatMoney(m_totals.cashIn + m_totals.cardIn, cardCurrency());
}

QString CustomerCollectionsState::cashText() const
{
    return formatMoney(m_totals.cashIn, cardCurrency());
}

QString CustomerCollectionsState::cardText() const
{
    return formatMoney(m_totals.cardIn, cardCurrency());
}

QString CustomerCollectionsState::revenueText() const
{
    return QStringLiteral("Satış cirosu: ") + formatMoney(m_totals.revenue, cardCurrency());
}

} // namespace kp
