/*
 * Drives the close-the-day screen: a load fetches the day's figures and the pending tasks, and
 * rebuild() turns both into the rows of the two list models. The results stay in members, so a
 * change of language or session can rebuild the rows without reading again. Loads may overlap;
 * they share a generation counter, and one that is no longer the newest drops its results. A
 * chosen row leaves as a navigate signal, and the return from that screen starts another load.
 */
#include "features/reports/day_close_state.h"

#include "core/background_task.h"
#include "core/language_change.h"
#include "core/ledger_event_sink.h"
#include "core/log.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/ledger/transaction_repository.h"
#include "features/reports/report_period.h"

#include <exception>

namespace kp {

DayCloseState::DayCloseState(QObject *parent)
    : ScreenStateBase(parent)
    , m_rows(new DayCloseRowListModel(this))
    , m_taskRows(new DayCloseRowListModel(this))
{
    connect(&LanguageChange::instance(), &LanguageChange::changed, this, &DayCloseState::rebuild);
    connect(this, &ScreenStateBase::sessionChanged, this, &DayCloseState::rebuild);
    // The end of a day is one of the moments a shop owner may be asked for a review.
    LedgerEventSink::analytics().recordReviewTrigger(QStringLiteral("gunSonu"));
}

void DayCloseState::setSources(
    std::shared_ptr<DaySummaryService> summary, std::shared_ptr<DayCloseTaskSource> tasks)
{
    // loadAsync() fills in a default only where a pointer is null, so sources set before the load
    // stay in use.
    m_service = std::move(summary);
    m_taskSource = std::move(tasks);
}

QString DayCloseState::failureText() const
{
    if (!m_failure)
        return {};
    return m_stale ? translate(QStringLiteral("Bugünün rakamları okunamadı; önceki rakamlar "
                                              "gösteriliyor."))
                   : m_failure->message();
}

void DayCloseState::load()
{
    startInBackground(loadAsync(), QStringLiteral("Gün sonu yüklenemedi: "));
}

QCoro::Task<> DayCloseState::loadAsync()
{
    const QString businessId = session().businessId();
    // Without a business no signal goes out and the status stays as it was, which is Loading on a
    // first call.
    if (businessId.isEmpty())
        co_return;
    if (!m_service)
        m_service = std::make_shared<DaySummaryService>(
            TransactionRepository::instance(), db::DatabaseHandle(), session().clock());
    // With no source installed this stays null and is looked up again at the next load, so one
    // installed later is still picked up.
    if (!m_taskSource)
        m_taskSource = DayCloseTaskSource::instance();
    // Taken before the first wait: if this load holds 1 and a second one raises the counter to 2,
    // the first finds the mismatch after its reads and stops.
    const quint64 generation = ++m_generation;
    const std::weak_ptr<int> alive = this->alive();
    // These copies keep both objects alive across the waits, even if setSources() replaces the
    // members or the screen is destroyed.
    const std::shared_ptr<DaySummaryService> service = m_service;
    const std::shared_ptr<DayCloseTaskSource> taskSource = m_taskSource;
    // Both start before either is awaited.
    auto reading = service->today(businessId);
    std::optional<QCoro::Task<QVector<DayCloseTask>>> listing;
    if (taskSource)
        listing.emplace(taskSource->tasks(businessId));
    const Result<DaySummary> summary = co_await reading;
    QVector<DayCloseTask> tasks;
    try {
        if (listing)
            tasks = co_await *listing;
    } catch (const std::exception &e) {
        // The day's figures still show; the list of tomorrow's work stays empty.
        logError(QStringLiteral("Gün sonu görevleri oluşturulamadı"), QString::fromUtf8(e.what()));
        tasks.clear();
    }
    // The alive test has to come first, because m_generation belongs to an object that may already
    // be gone.
    if (alive.expired() || generation != m_generation)
        co_return; // the screen closed, or a newer load owns it
    if (summary.isFailure()) {
        m_failure = summary.failure();
        // A failure after earlier figures marks them stale and leaves the status and rows alone;
        // only a failure with no figures yet turns the status to Failed.
        m_stale = m_summary.has_value();
        if (!m_summary)
            m_status = Failed;
        emit statusChanged();
        co_return;
    }
    m_failure.reset();
    m_stale = false;
    m_summary = summary.value();
    m_tasks = std::move(tasks);
    m_status = Ready;
    // The rows are filled before statusChanged, so the screen finds them in place when it switches
    // to Ready.
    rebuild();
    emit statusChanged();
}

void DayCloseState::rebuild()
{
    QVector<DayCloseRow> rows;
    if (m_summary && !m_summary->isEmpty()) {
        const DaySummary &d = *m_summary;
        rows = {
            { translate(QStringLiteral("Satış")), daySalesSubtitle(d, currency()),
                money(d.salesAmount), QStringLiteral("/reports"), true },
            { translate(QStringLiteral("Borç tahsilatı")),
                countText(QStringLiteral("{0} kayıt"), d.paymentsCount), money(d.paymentsAmount),
                QStringLiteral("/reports"), true },
            { translate(QStringLiteral("Gider")),
                countText(QStringLiteral("{0} kayıt"), d.expensesCount), money(d.expensesAmount),
                QStringLiteral("/finance"), false },
            { translate(QStringLiteral("Yeni veresiye")), {}, money(d.creditAmount),
                QStringLiteral("/transactions/receivables"), false },
        };
    }
    m_rows->updateRows(rows);
    QVector<DayCloseRow> tasks;
    // The text is a function called at each rebuild, which lets a language change reach the tasks
    // too; a missing function gives an empty title.
    for (const DayCloseTask &t : std::as_const(m_tasks))
        tasks.append({ t.text ? t.text() : QString(), {}, {}, t.route, false });
    m_taskRows->updateRows(tasks);
    emit contentChanged();
}

void DayCloseState::openSummaryRow(int row)
{
    if (row < 0 || row >= m_rows->rowCount())
        return;
    const DayCloseRow &r = m_rows->row(row);
    emit navigate(r.route,
        r.dailyReport ? QVariant::fromValue(ReportPeriodArgument { ReportPeriod::daily })
                      : QVariant());
}

void DayCloseState::openTask(int row)
{
    if (row < 0 || row >= m_taskRows->rowCount())
        return;
    emit navigate(m_taskRows->row(row).route, QVariant());
}

void DayCloseState::pageClosed()
{
    load();
}

} // namespace kp
