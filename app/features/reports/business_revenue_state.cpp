/*
 * Loads the businesses the user may see and their sales totals, and turns them into one card per
 * currency and one row per business. Input changes meet in inputsMayHaveChanged, which restarts
 * the loading only when the cache key differs. A restart runs loadEligible and then readTotals,
 * and later changes to the sales table run readTotals again. Each restart raises m_generation;
 * both coroutines compare it after waiting and drop results of an earlier start. What is shown is
 * derived in rebuild, which must follow a change to the businesses, totals or selection.
 */
#include "features/reports/business_revenue_state.h"

#include "core/background_task.h"
#include "core/language_change.h"
#include "core/number_format.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/business/business_list_model.h"
#include "features/business/business_service.h"
#include "features/business/team_service.h"

#include "database/database_handle.h"

namespace kp {

namespace {

// A business without a currency is counted as "TRY", so it shares the card of the businesses that
// name it.
QString currencyOf(const db::Business &b)
{
    return b.currency.isEmpty() ? QStringLiteral("TRY") : b.currency;
}

} // namespace

BusinessRevenueState::BusinessRevenueState(QObject *parent)
    : ScreenStateBase(parent)
    , m_currencies(new RevenueCurrencyListModel(this))
    , m_businessRows(new RevenueBusinessListModel(this))
{
    // The rows and cards hold finished, translated texts, so a language change has to build them
    // again; no data is read for it.
    connect(&LanguageChange::instance(), &LanguageChange::changed, this,
        &BusinessRevenueState::rebuild);
}

// Only what is in this key can cause a restart: a renamed business does, a change to a field left
// out does not. The membership state and the owner-or-admin flag are not used by the loading
// itself; they are here so that a role change makes the memberships be read again.
QString BusinessRevenueState::cacheKey(const Inputs &inputs)
{
    QStringList businesses;
    for (const db::Business &b : inputs.businesses)
        businesses << b.id + QLatin1Char(':') + b.name + QLatin1Char(':') + b.currency;
    return inputs.userId + QLatin1Char(':') + businesses.join(QLatin1Char(',')) + QLatin1Char(':')
        + inputs.membershipState + QLatin1Char(':')
        + (inputs.ownerOrAdmin ? QStringLiteral("true") : QStringLiteral("false"));
}

BusinessRevenueState::Inputs BusinessRevenueState::appInputs() const
{
    StateHolders &holders = StateHolders::instance();
    const TeamService &team = holders.get<TeamService>();
    const QString signedIn = session().signedInUserId();
    return { signedIn.isEmpty() ? QString::fromLatin1(kGuestUserId) : signedIn,
        holders.get<BusinessService>().businesses(), toString(team.state()),
        team.isOwnerOrAdmin() };
}

// From here on the given inputs replace the app's, even if start() has already connected the app's
// signals. Before start() they are only kept.
void BusinessRevenueState::setInputs(Inputs inputs)
{
    m_followApp = false;
    m_givenInputs = std::move(inputs);
    if (m_started)
        inputsMayHaveChanged();
}

void BusinessRevenueState::start()
{
    // A second call would connect every signal again.
    if (m_started)
        return;
    m_started = true;
    if (m_followApp) {
        StateHolders &holders = StateHolders::instance();
        BusinessService &businesses = holders.get<BusinessService>();
        TeamService &team = holders.get<TeamService>();
        // One change in the app may raise several of these signals. They can share a handler
        // because a repeated call with an unchanged key ends at once.
        const auto changed = [this] { inputsMayHaveChanged(); };
        connect(&businesses, &BusinessService::currentBusinessDataChanged, this, changed);
        connect(&businesses, &BusinessService::statusChanged, this, changed);
        connect(businesses.businessList(), &QAbstractItemModel::modelReset, this, changed);
        connect(businesses.businessList(), &QAbstractItemModel::dataChanged, this, changed);
        connect(&team, &TeamService::roleChanged, this, changed);
        connect(&team, &TeamService::isMembershipKnownChanged, this, changed);
        connect(&team, &TeamService::isOwnerOrAdminChanged, this, changed);
        connect(&team, &TeamService::isMembershipLoadingChanged, this, changed);
        connect(&session(), &LedgerScreenSession::signedInUserIdChanged, this, changed);
    }
    inputsMayHaveChanged();
}

void BusinessRevenueState::inputsMayHaveChanged()
{
    Inputs inputs = m_followApp ? appInputs() : m_givenInputs;
    // Also keeps the user's selection and the figures on screen, both of which a restart throws
    // away.
    if (cacheKey(inputs) == m_cacheKey)
        return;
    restart(std::move(inputs));
}

void BusinessRevenueState::restart(Inputs inputs)
{
    m_cacheKey = cacheKey(inputs);
    m_selected.reset();
    m_eligible.clear();
    m_totals.clear();
    // The sales watch of the earlier start holds an old generation, so it is reset here;
    // loadEligible sets a new one once the businesses are known.
    reloadOnTableChanges({}, {});
    const quint64 generation = ++m_generation;
    setStatus(LoadingBusinesses);
    // The lists are empty by now, so businesses of the previous user or role leave the screen
    // before the new reading begins.
    rebuild();
    startInBackground(loadEligible(std::move(inputs), generation),
        QStringLiteral("İşletmelerin cirosu yüklenemedi: "));
}

// The inputs are taken by value because the coroutine goes on after restart() has returned.
QCoro::Task<> BusinessRevenueState::loadEligible(Inputs inputs, quint64 generation)
{
    // Taken before the wait: afterwards this object may be gone, and only the local weak pointer
    // can tell.
    const std::weak_ptr<int> alive = this->alive();
    db::DatabaseHandle database
        = session().database() ? db::DatabaseHandle(session().database()) : db::DatabaseHandle();
    auto reading = database.job(
        [userId = inputs.userId](db::SqliteConnection &c) { return readMemberships(c, userId); },
        { AppFailure(translate(QStringLiteral("İşletmeler yüklenemedi. Sayfayı yeniden açın.")),
            QStringLiteral("revenue_businesses_failed")) });
    const Result<QVector<RevenueMembership>> memberships = co_await reading;
    // The order matters: m_generation is a member and may be read only once the object is known to
    // be alive.
    if (alive.expired() || generation != m_generation)
        co_return; // a newer start owns the screen
    if (memberships.isFailure()) {
        setStatus(BusinessesFailed);
        co_return;
    }
    m_eligible = eligibleRevenueBusinesses(inputs.businesses, inputs.userId, memberships.value());
    if (m_eligible.isEmpty()) {
        setStatus(NoBusiness);
        rebuild();
        co_return;
    }
    setStatus(LoadingTotals);
    // Shows the business rows right away, with zero amounts; the currency cards wait for Ready.
    rebuild();
    // Set before the first read, so that a sale written while it runs leads to another one. The
    // captured generation makes a late call from an older watch end without effect.
    reloadOnTableChanges({ QStringLiteral("sales") }, [this, generation] {
        startInBackground(readTotals(generation), QStringLiteral("Ciro okunamadı: "));
    });
    auto first = readTotals(generation);
    co_await first;
}

QCoro::Task<> BusinessRevenueState::readTotals(quint64 generation)
{
    const std::weak_ptr<int> alive = this->alive();
    // The ids are copied out so that the job works on its own list and not on m_eligible, which a
    // restart may clear meanwhile.
    QStringList ids;
    for (const db::Business &b : std::as_const(m_eligible))
        ids << b.id;
    db::DatabaseHandle database
        = session().database() ? db::DatabaseHandle(session().database()) : db::DatabaseHandle();
    auto reading
        = database.job([ids](db::SqliteConnection &c) { return readAllTimeTotals(c, ids); },
            { AppFailure(translate(QStringLiteral("Rapor yüklenemedi.")),
                QStringLiteral("revenue_totals_failed")) });
    const Result<QHash<QString, AllTimeTotals>> totals = co_await reading;
    if (alive.expired() || generation != m_generation)
        co_return;
    if (totals.isFailure()) {
        // Figures already shown stay; only a first read that fails says so.
        if (m_status != Ready)
            setStatus(TotalsFailed);
        co_return;
    }
    m_totals = totals.value();
    // Must precede rebuild(), which makes cards only in the Ready state. A later successful read
    // also lifts an earlier TotalsFailed.
    setStatus(Ready);
    rebuild();
}

void BusinessRevenueState::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

QString BusinessRevenueState::statusText() const
{
    switch (m_status) {
    case BusinessesFailed:
        return translate(QStringLiteral("İşletmeler yüklenemedi. Sayfayı yeniden açın."));
    case NoBusiness:
        return translate(QStringLiteral("Raporlarını görebileceğiniz işletme yok."));
    case TotalsFailed:
        return translate(QStringLiteral("Rapor yüklenemedi."));
    // Loading and Ready have no message.
    default:
        return {};
    }
}

QString BusinessRevenueState::heading() const
{
    if (m_selected)
        for (const db::Business &b : m_eligible)
            if (b.id == *m_selected)
                return b.name;
    return translate(QStringLiteral("Tüm işletmeler"));
}

// Only an eligible business can be selected; an unknown id leaves the selection as it was.
void BusinessRevenueState::selectBusiness(const QString &businessId)
{
    for (const db::Business &b : std::as_const(m_eligible))
        if (b.id == businessId) {
            m_selected = businessId;
            rebuild();
            return;
        }
}

void BusinessRevenueState::showAll()
{
    if (!m_selected)
        return;
    m_selected.reset();
    rebuild();
}

// Works from memory alone, so a selection or language change needs no query. It fills both models
// before contentChanged is sent.
void BusinessRevenueState::rebuild()
{
    // Per currency, in the order each is first met among the businesses in view.
    QStringList order;
    QHash<QString, AllTimeTotals> byCurrency;
    QVector<RevenueBusinessRow> rows;
    for (const db::Business &b : std::as_const(m_eligible)) {
        // A business without sales is absent from the totals and gets zeros here.
        const AllTimeTotals t = m_totals.value(b.id);
        const QString currency = currencyOf(b);
        rows.append({ b.id, b.name,
            translate(QStringLiteral("Kasaya giren: {0}"),
                { formatMoney(t.cashIn + t.cardIn, currency) }),
            m_selected == b.id });
        // Comes after the row is appended: a selection narrows the cards, while every eligible
        // business stays in the list to be picked.
        if (m_selected && *m_selected != b.id)
            continue;
        if (!byCurrency.contains(currency))
            order << currency;
        // Amounts of different currencies are never added together: businesses with 100 TRY, 20
        // USD and 50 TRY give a TRY card of 150, then a USD card of 20.
        byCurrency[currency] = byCurrency.value(currency) + t;
    }
    QVector<RevenueCurrencyRow> cards;
    if (m_status == Ready)
        for (const QString &currency : std::as_const(order)) {
            const AllTimeTotals t = byCurrency.value(currency);
            cards.append({ currency, translate(QStringLiteral("Kasaya giren · Tüm zamanlar")),
                formatMoney(t.cashIn + t.cardIn, currency), formatMoney(t.cashIn, currency),
                formatMoney(t.cardIn, currency),
                translate(
                    QStringLiteral("Satış cirosu: {0}"), { formatMoney(t.revenue, currency) }) });
        }
    m_currencies->updateRows(cards);
    m_businessRows->updateRows(rows);
    emit contentChanged();
}

} // namespace kp
