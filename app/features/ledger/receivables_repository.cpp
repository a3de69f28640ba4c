#include "features/ledger/receivables_repository.h"

#include "core/background_task.h"
#include "core/money.h"
#include "core/process_wide.h"
#include "core/translation_service.h"
#include "database/app_database.h"
#include "database/change_stamp.h"
#include "database/database_handle.h"
#include "database/record_statements.h"
#include "database/wal_checkpoints.h"

#include <QFuture>
#include <QMutex>
#include <QPointer>
#include <QSet>

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace kp {

using db::SqliteConnection;

namespace {

/// Runs fn(part) over the values in blocks that stay within SQLite's limit of bound values.
template <typename T, typename F> void inBlocks(const QVector<T> &values, F &&fn)
{
    constexpr qsizetype block = 500;
    for (qsizetype from = 0; from < values.size(); from += block)
        fn(values.mid(from, block));
}

/// "?, ?, …" for n values, and the values as bound arguments.
template <typename T> std::pair<QString, QVariantList> placeholders(const QVector<T> &values)
{
    QStringList marks;
    QVariantList args;
    for (const T &value : values) {
        marks << QStringLiteral("?");
        args << QVariant::fromValue(value);
    }
    return { marks.join(QLatin1Char(',')), args };
}

/// The live customers with these ids, by id: the listed columns only, read without building
/// whole records.
QHash<QString, ReceivableCustomer> liveCustomers(SqliteConnection &c, const QStringList &ids)
{
    QHash<QString, ReceivableCustomer> found;
    found.reserve(ids.size());
    inBlocks(ids, [&](const QStringList &part) {
        QString sql = QStringLiteral(
            "SELECT id, name, phone FROM customers WHERE deleted_at IS NULL AND id IN (");
        for (qsizetype i = 0; i < part.size(); ++i)
            sql += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
        db::Statement st(c, sql + QLatin1Char(')'));
        for (qsizetype i = 0; i < part.size(); ++i)
            st.bindText(int(i + 1), part[i]);
        while (st.step()) {
            ReceivableCustomer customer { QString::fromUtf8(st.columnUtf8(0)),
                QString::fromUtf8(st.columnUtf8(1)), std::nullopt };
            if (!st.columnIsNull(2))
                customer.phone = QString::fromUtf8(st.columnUtf8(2));
            const QString id = customer.id;
            found.insert(id, std::move(customer));
        }
    });
    return found;
}

/// Calendar days from the due day to today in the zone (a clock change never shortens them),
/// and the due date as the ledger reads it back. Due dates repeat (a shop picks days), so each
/// distinct one is converted once.
class DayCounter
{
public:
    DayCounter(const QTimeZone &zone, const QDate &today)
        : m_zone(zone)
        , m_today(today)
    { }
    int daysSince(qint64 dueSeconds) { return converted(dueSeconds).days; }
    QDateTime dueDate(qint64 dueSeconds) { return converted(dueSeconds).date; }

private:
    struct Due
    {
        int days;
        QDateTime date;
    };
    const Due &converted(qint64 dueSeconds)
    {
        auto at = m_cache.constFind(dueSeconds);
        if (at == m_cache.constEnd()) {
            const QDate dueDay = QDateTime::fromSecsSinceEpoch(dueSeconds, m_zone).date();
            at = m_cache.insert(
                dueSeconds, { int(dueDay.daysTo(m_today)), db::fromUnixSeconds(dueSeconds) });
        }
        return *at;
    }

    QTimeZone m_zone;
    QDate m_today;
    QHash<qint64, Due> m_cache;
};

AppFailure overdueReadFailure(const AppException &failure)
{
    return db::messageOnlyFailure(failure, QStringLiteral("❌ Vadesi geçenler okunamadı: "),
        QStringLiteral("Vadesi geçen alacaklar yüklenemedi: {0}"));
}

/// A reading that a newer request took the place of, between two of its jobs.
AppFailure supersededFailure()
{
    return AppFailure(translate(QStringLiteral("Vadesi geçen alacaklar yüklenemedi: {0}"),
                          { translate(QStringLiteral("yerine daha yeni bir okuma başladı")) }),
        QStringLiteral("overdue_superseded"));
}

/// A list asked for while the figures are first built: nothing is known yet.
AppFailure buildingFailure()
{
    return AppFailure(translate(QStringLiteral("Vadesi geçen alacaklar yüklenemedi: {0}"),
                          { translate(QStringLiteral("vade özetleri hazırlanıyor")) }),
        QStringLiteral("overdue_figures_building"));
}

/// The failure of a list's job that finds the figures unbuilt, passed on as it stands.
db::CallFailure listFailure()
{
    return { db::transactionFailure(), { QStringLiteral("overdue_figures_building") } };
}

bool isBuilding(const AppException &failure)
{
    return failure.hasCode(QStringLiteral("overdue_figures_building"));
}

/// The build's share when the figures are not built yet (a file without them counts as not
/// built), none once they are.
std::optional<double> stillBuilding(SqliteConnection &c)
{
    const std::optional<db::OverdueFiguresProgress> progress = db::overdueFiguresProgress(c);
    if (progress && progress->complete)
        return std::nullopt;
    return progress ? progress->share() : 0.0;
}

/// The ledgers whose figures are being built, one build each.
class RunningBuilds
{
public:
    static RunningBuilds &shared()
    {
        static RunningBuilds running;
        return running;
    }
    bool begin(const db::AppDatabase *ledger)
    {
        QMutexLocker lock(&m_mutex);
        if (m_running.contains(quintptr(ledger)))
            return false;
        m_running.insert(quintptr(ledger));
        return true;
    }
    void end(const db::AppDatabase *ledger)
    {
        QMutexLocker lock(&m_mutex);
        m_running.remove(quintptr(ledger));
    }

private:
    QMutex m_mutex;
    QSet<quintptr> m_running;
};

/// Builds the figures of the ledger a range per job until they are complete, then adds up the
/// spans of their days where a fill is under way (db::fillOverdueSpans), until the ledger is
/// closed (or another opened in its place) or a job fails.
QCoro::Task<void> buildInBackground(QPointer<db::AppDatabase> ledger, int customersPerJob)
{
    const db::AppDatabase *key = ledger.data();
    struct End
    {
        const db::AppDatabase *key;
        ~End() { RunningBuilds::shared().end(key); }
    } end { key };
    // The jobs' commits leave the log to a checkpoint between them (database/wal_checkpoints.h).
    auto deferring = db::DatabaseHandle(ledger.data()).job([](SqliteConnection &c) {
        db::deferWalCheckpoints(c);
    });
    if ((co_await deferring).isFailure())
        co_return;
    while (ledger) {
        auto task
            = db::DatabaseHandle(ledger.data()).transaction([customersPerJob](SqliteConnection &c) {
                  return db::buildOverdueFigures(c, customersPerJob).complete
                      && db::fillOverdueSpans(c);
              });
        const Result<bool> done = co_await task;
        if (!ledger || done.isFailure() || done.value())
            break;
        auto between = db::DatabaseHandle(ledger.data()).job([](SqliteConnection &c) {
            return db::checkpointWalBetweenJobs(c);
        });
        co_await between;
    }
    if (!ledger)
        co_return;
    auto resuming = db::DatabaseHandle(ledger.data()).job([](SqliteConnection &c) {
        db::resumeWalCheckpoints(c);
    });
    co_await resuming;
}

/// One customer of the overdue list as the figures give it.
struct Listed
{
    QString customer;
    qint64 firstDue = 0;
};

/// Up to `limit` customers of the list after `after`, in the list's order, read off the
/// customers' figures in their index order.
QVector<Listed> listedAfter(SqliteConnection &c, const QString &businessId, qint64 todayStart,
    const std::optional<OverdueCursor> &after, int limit)
{
    QVector<Listed> found;
    if (after) {
        db::Statement same(c,
            QStringLiteral("SELECT customer_id, first_due FROM overdue_customer_figures WHERE "
                           "business_id = ? AND first_due = ? AND customer_id > ? ORDER BY "
                           "customer_id LIMIT ?"));
        same.bindText(1, businessId);
        same.bindInt64(2, after->oldestDue);
        same.bindText(3, after->customerId);
        same.bindInt64(4, limit);
        while (same.step())
            found.append({ QString::fromUtf8(same.columnUtf8(0)), same.columnInt64(1) });
    }
    if (found.size() < limit) {
        db::Statement later(c,
            QStringLiteral("SELECT customer_id, first_due FROM overdue_customer_figures WHERE "
                           "business_id = ? AND first_due > ? AND first_due < ? ORDER BY "
                           "first_due, customer_id LIMIT ?"));
        later.bindText(1, businessId);
        later.bindInt64(2, after ? after->oldestDue : std::numeric_limits<qint64>::min());
        later.bindInt64(3, todayStart);
        later.bindInt64(4, limit - found.size());
        while (later.step())
            found.append({ QString::fromUtf8(later.columnUtf8(0)), later.columnInt64(1) });
    }
    return found;
}

/// The summaries of the listed customers that are live (and kept by `keep`), each customer's
/// overdue credits added in due order, rounded to the kuruş at each step.
QVector<ReceivableSummary> summariesOf(SqliteConnection &c, const QString &businessId,
    const QVector<Listed> &listed, qint64 todayStart, DayCounter &days,
    const std::function<bool(const ReceivableCustomer &)> &keep = {})
{
    QStringList ids;
    for (const Listed &l : listed)
        ids << l.customer;
    const QHash<QString, ReceivableCustomer> customers = liveCustomers(c, ids);
    QVector<ReceivableSummary> rows;
    rows.reserve(listed.size());
    db::Statement credits(c,
        QStringLiteral("SELECT kurus FROM overdue_credit_figures WHERE customer_id = ? AND "
                       "business_id = ? AND due < ? ORDER BY due"));
    for (const Listed &l : listed) {
        const auto customer = customers.constFind(l.customer);
        if (customer == customers.constEnd() || (keep && !keep(*customer)))
            continue;
        credits.reset();
        credits.bindText(1, l.customer);
        credits.bindText(2, businessId);
        credits.bindInt64(3, todayStart);
        qint64 kurus = 0;
        int count = 0;
        while (credits.step()) {
            kurus += credits.columnInt64(0);
            ++count;
        }
        rows.append({ *customer, double(kurus) / 100.0, count, days.daysSince(l.firstDue),
            days.dueDate(l.firstDue) });
    }
    return rows;
}

} // namespace

ReceivablesRepository::ReceivablesRepository(
    db::DatabaseHandle database, Clock &clock, QTimeZone zone, int customersPerJob)
    : m_database(std::move(database))
    , m_clock(clock)
    , m_zone(std::move(zone))
    , m_customersPerJob(std::max(1, customersPerJob))
{ }

std::shared_ptr<ReceivablesRepository> ReceivablesRepository::instance()
{
    return processWide<ReceivablesRepository>(
        [] { return std::make_shared<ReceivablesRepository>(); });
}

void ReceivablesRepository::setInstance(std::shared_ptr<ReceivablesRepository> repository)
{
    processWideSlot<ReceivablesRepository>() = std::move(repository);
}

QDateTime ReceivablesRepository::startOfToday() const
{
    return QDateTime(m_clock.now().toTimeZone(m_zone).date(), QTime(0, 0), m_zone);
}

QDateTime ReceivablesRepository::upcomingBound(const QDateTime &today) const
{
    // The seventh day's midnight, by the calendar: a clock change in between moves it with
    // the shop's clocks.
    return QDateTime(today.date().addDays(kUpcomingDays), QTime(0, 0), m_zone);
}

void ReceivablesRepository::startBuildingFigures()
{
    db::AppDatabase *ledger = m_database.database();
    if (!ledger || !RunningBuilds::shared().begin(ledger))
        return;
    startInBackground(buildInBackground(QPointer<db::AppDatabase>(ledger), m_customersPerJob),
        QStringLiteral("⚠️ Vade özetleri hazırlanamadı: "), BackgroundFailure::line);
}

QCoro::Task<Result<db::OverdueFiguresProgress>> ReceivablesRepository::buildFigures()
{
    for (;;) {
        auto task = m_database.transaction([perJob = m_customersPerJob](SqliteConnection &c) {
            db::OverdueFiguresProgress progress = db::buildOverdueFigures(c, perJob);
            // The spans of the days last: a job of the fill once the customers are built.
            if (progress.complete && !db::fillOverdueSpans(c))
                progress.complete = false;
            return progress;
        });
        Result<db::OverdueFiguresProgress> progress = co_await task;
        if (progress.isFailure() || progress.value().complete)
            co_return progress;
    }
}

QHash<QString, double> ReceivablesRepository::remainingByCredit(
    SqliteConnection &c, const QString &businessId)
{
    QHash<qint64, double> byRow;
    db::allocateCredits(c, businessId, std::nullopt,
        [&](const QByteArray &, const std::vector<db::AllocatedCredit> &credits) {
            for (const db::AllocatedCredit &credit : credits)
                byRow.insert(credit.rowid, credit.remaining);
        });
    QHash<QString, double> remaining;
    for (const db::Row &r : c.query(QStringLiteral("SELECT rowid, id FROM credits WHERE "
                                                   "business_id = ? AND deleted_at IS NULL AND "
                                                   "status <> 'cancelled'"),
             { businessId }))
        remaining.insert(r.at(1).toString(), byRow.value(r.at(0).toLongLong()));
    return remaining;
}

QVector<OpenCreditRow> ReceivablesRepository::openCredits(SqliteConnection &c,
    const QString &businessId, std::optional<qint64> from, qint64 bound, const QTimeZone &zone,
    const QDate &today, bool countDays, std::optional<int> limit)
{
    struct Figure
    {
        qint64 rowid;
        double remaining;
        qint64 due;
    };
    QVector<Figure> figures;
    {
        db::Statement st(c,
            QStringLiteral("SELECT credit_row, remaining, due FROM overdue_credit_figures WHERE "
                           "business_id = ? AND due >= ? AND due < ? ORDER BY due, credit_row "
                           "LIMIT ?"));
        st.bindText(1, businessId);
        st.bindInt64(2, from.value_or(std::numeric_limits<qint64>::min()));
        st.bindInt64(3, bound);
        st.bindInt64(4, limit.value_or(-1));
        while (st.step())
            figures.append({ st.columnInt64(0), st.columnDouble(1), st.columnInt64(2) });
    }
    if (figures.isEmpty())
        return {};
    DayCounter days(zone, today);
    QHash<qint64, qsizetype> position;
    QVector<qint64> rowids;
    for (qsizetype i = 0; i < figures.size(); ++i) {
        position.insert(figures[i].rowid, i);
        rowids << figures[i].rowid;
    }
    QVector<std::optional<db::Credit>> credits(figures.size());
    QStringList customerIds;
    inBlocks(rowids, [&](const QVector<qint64> &part) {
        const auto [marks, args] = placeholders(part);
        const QVector<db::Row> found = c.query(QStringLiteral("SELECT rowid AS kp_rowid, ")
                + db::Credit::table().selectList()
                + QStringLiteral(" FROM credits WHERE rowid IN (") + marks + QLatin1Char(')'),
            args);
        const QVector<db::Credit> read = db::mapRows<db::Credit>(found);
        for (qsizetype i = 0; i < read.size(); ++i) {
            const qsizetype at
                = position.value(found[i].value(QStringLiteral("kp_rowid")).toLongLong());
            customerIds << read[i].customerId;
            credits[at] = read[i];
        }
    });
    customerIds.removeDuplicates();
    const QHash<QString, ReceivableCustomer> customers = liveCustomers(c, customerIds);
    QVector<OpenCreditRow> rows;
    rows.reserve(figures.size());
    for (qsizetype i = 0; i < figures.size(); ++i) {
        if (!credits[i])
            continue;
        const auto customer = customers.constFind(credits[i]->customerId);
        if (customer == customers.constEnd())
            continue;
        rows.append({ *credits[i], *customer, figures[i].remaining,
            countDays ? days.daysSince(figures[i].due) : 0 });
    }
    // Most overdue first: the days counted fall as the due dates rise; a stable order keeps
    // the credits of one day as written.
    if (countDays)
        std::stable_sort(
            rows.begin(), rows.end(), [](const OpenCreditRow &a, const OpenCreditRow &b) {
                return a.daysOverdue > b.daysOverdue;
            });
    return rows;
}

QCoro::Task<Result<QVector<OpenCreditRow>>> ReceivablesRepository::overdueCredits(
    QString businessId)
{
    const QDateTime today = startOfToday();
    auto job = [businessId, zone = m_zone, today](SqliteConnection &c) {
        if (stillBuilding(c))
            throw buildingFailure();
        return openCredits(c, businessId, std::nullopt, today.toSecsSinceEpoch(), zone,
            today.date(), true, std::nullopt);
    };
    auto task = m_database.job(std::move(job), listFailure());
    auto result = co_await task;
    if (result.isFailure() && isBuilding(result.failure())) {
        startBuildingFigures();
        co_return result;
    }
    co_return db::withMessageOnly(std::move(result),
        QStringLiteral("❌ Vadesi geçenler okunamadı: "),
        QStringLiteral("Vadesi geçen alacaklar yüklenemedi: {0}"));
}

QCoro::Task<Result<UpcomingList>> ReceivablesRepository::upcomingList(QString businessId, int limit)
{
    const QDateTime today = startOfToday();
    const qint64 from = today.toSecsSinceEpoch();
    // Due up to the seventh day's midnight, that moment included.
    const qint64 bound = upcomingBound(today).toSecsSinceEpoch() + 1;
    auto job = [businessId, zone = m_zone, today, from, bound, limit](SqliteConnection &c) {
        UpcomingList list;
        if (const std::optional<double> share = stillBuilding(c)) {
            list.building = share;
            return list;
        }
        list.rows = openCredits(c, businessId, from, bound, zone, today.date(), false,
            limit < 0 ? std::nullopt : std::optional<int>(limit));
        list.count = int(db::overdueDueSums(c, businessId, from, bound).credits);
        return list;
    };
    auto task = m_database.job(std::move(job));
    auto result = co_await task;
    if (result.isSuccess() && result.value().building)
        startBuildingFigures();
    co_return db::withMessageOnly(std::move(result),
        QStringLiteral("❌ Yaklaşan vadeler okunamadı: "),
        QStringLiteral("Yaklaşan vadeler yüklenemedi: {0}"));
}

QCoro::Task<Result<QVector<OpenCreditRow>>> ReceivablesRepository::upcomingReceivables(
    QString businessId)
{
    auto read = upcomingList(std::move(businessId), -1);
    Result<UpcomingList> list = co_await read;
    if (list.isFailure())
        co_return Failure(list.failure());
    if (list.value().building)
        co_return Failure(
            AppFailure(translate(QStringLiteral("Yaklaşan vadeler yüklenemedi: {0}"),
                           { translate(QStringLiteral("vade özetleri hazırlanıyor")) }),
                QStringLiteral("overdue_figures_building")));
    QVector<OpenCreditRow> rows = std::move(list.takeValue().rows);
    co_return Success(std::move(rows));
}

QCoro::Task<Result<QVector<ReceivableSummary>>> ReceivablesRepository::overdueByCustomer(
    QString businessId, std::function<bool()> stillWanted,
    std::function<bool(const ReceivableCustomer &)> keep, std::function<void(qsizetype)> progress)
{
    const QDateTime today = startOfToday();
    const qint64 todayStart = today.toSecsSinceEpoch();
    // A range of debtors per job, in the list's order, their names and phones read with them.
    struct Read
    {
        QVector<ReceivableSummary> rows;
        std::optional<OverdueCursor> next;
        /// How the ledger stood when the range was read (as the job began).
        db::ChangeStamp stamp;
        /// The debtors of the range, kept or not.
        qsizetype listed = 0;
    };
    auto all = std::make_shared<QVector<ReceivableSummary>>();
    qsizetype gone = 0;
    std::optional<OverdueCursor> after;
    // A write between two ranges starts the list over (twice at most), so no debtor is listed
    // as it stood before a payment that the later ranges already see.
    std::optional<db::ChangeStamp> readAt;
    int restarts = 0;
    for (;;) {
        if (stillWanted && !stillWanted())
            co_return Failure(supersededFailure());
        auto job = [businessId, todayStart, after, perJob = m_customersPerJob, zone = m_zone, today,
                       keep](SqliteConnection &c) {
            if (stillBuilding(c))
                throw buildingFailure();
            Read read;
            read.stamp = db::changeStamp(c);
            const QVector<Listed> listed = listedAfter(c, businessId, todayStart, after, perJob);
            DayCounter days(zone, today.date());
            read.rows = summariesOf(c, businessId, listed, todayStart, days, keep);
            read.listed = listed.size();
            if (listed.size() == perJob)
                read.next = OverdueCursor { listed.last().firstDue, listed.last().customer };
            return read;
        };
        auto task = m_database.job(std::move(job), listFailure());
        Result<Read> read = co_await task;
        if (read.isFailure()) {
            if (isBuilding(read.failure())) {
                startBuildingFigures();
                co_return Failure(read.failure());
            }
            co_return Failure(overdueReadFailure(read.failure()));
        }
        if (readAt && *readAt != read.value().stamp && restarts < 2) {
            ++restarts;
            all->clear();
            gone = 0;
            after.reset();
            readAt.reset();
            continue;
        }
        if (!readAt)
            readAt = read.value().stamp;
        all->append(read.value().rows);
        gone += read.value().listed;
        if (progress)
            progress(gone);
        after = read.value().next;
        if (!after)
            break;
    }
    // Most overdue first, customers as overdue in id order (as bytes): each id's bytes made
    // once, and a list of hundreds of thousands sorted on a worker thread.
    QFuture<QVector<ReceivableSummary>> sorting = QtConcurrent::run([all] {
        struct Place
        {
            int days;
            QByteArray id;
            qsizetype at;
        };
        std::vector<Place> places;
        places.reserve(std::size_t(all->size()));
        for (qsizetype i = 0; i < all->size(); ++i)
            places.push_back({ all->at(i).maxDaysOverdue, all->at(i).customer.id.toUtf8(), i });
        std::stable_sort(places.begin(), places.end(), [](const Place &a, const Place &b) {
            if (a.days != b.days)
                return a.days > b.days;
            return a.id < b.id;
        });
        QVector<ReceivableSummary> sorted;
        sorted.reserve(all->size());
        for (const Place &p : places)
            sorted.append(std::move((*all)[p.at]));
        all->clear();
        return sorted;
    });
    QVector<ReceivableSummary> summaries = co_await sorting;
    co_return Success(std::move(summaries));
}

QCoro::Task<Result<OverduePage>> ReceivablesRepository::overduePage(QString businessId,
    std::optional<OverdueCursor> after, int limit, std::function<bool()> stillWanted)
{
    if (stillWanted && !stillWanted())
        co_return Failure(supersededFailure());
    const QDateTime today = startOfToday();
    const qint64 todayStart = today.toSecsSinceEpoch();
    limit = std::max(limit, 1);
    auto job = [businessId, todayStart, after, limit, zone = m_zone, today](SqliteConnection &c) {
        if (stillBuilding(c))
            throw buildingFailure();
        OverduePage page;
        // One more than the page tells whether another follows.
        QVector<Listed> listed = listedAfter(c, businessId, todayStart, after, limit + 1);
        const bool more = listed.size() > limit;
        if (more)
            listed.resize(limit);
        DayCounter days(zone, today.date());
        page.rows = summariesOf(c, businessId, listed, todayStart, days);
        if (more)
            page.next = OverdueCursor { listed.last().firstDue, listed.last().customer };
        return page;
    };
    auto task = m_database.job(std::move(job), listFailure());
    Result<OverduePage> page = co_await task;
    if (page.isFailure()) {
        if (isBuilding(page.failure())) {
            startBuildingFigures();
            co_return page;
        }
        co_return Failure(overdueReadFailure(page.failure()));
    }
    co_return page;
}

QCoro::Task<Result<OverdueTotals>> ReceivablesRepository::overdueTotals(
    QString businessId, std::function<bool()> stillWanted)
{
    if (stillWanted && !stillWanted())
        co_return Failure(supersededFailure());
    const qint64 todayStart = startOfToday().toSecsSinceEpoch();
    // Not a sum of open amounts less payments: a credit marked paid that still shows an open
    // amount takes its share of the payments yet is never listed, so only the allocation gives
    // the figures the list adds up to; the writers keep its result per due day.
    // Spans still being added up are read by day meanwhile; their fill goes on in the background.
    auto spansFilling = std::make_shared<bool>(false);
    auto job = [businessId, todayStart, spansFilling](SqliteConnection &c) {
        OverdueTotals totals;
        if (const std::optional<double> share = stillBuilding(c)) {
            totals.building = share;
            return totals;
        }
        *spansFilling = db::overdueSpansFilling(c);
        const db::OverdueDueSums sums = db::overdueDueSums(c, businessId, std::nullopt, todayStart);
        totals.customers = int(sums.firstCustomers);
        totals.total = double(sums.kurus) / 100.0;
        return totals;
    };
    auto task = m_database.job(std::move(job));
    Result<OverdueTotals> totals = co_await task;
    if (totals.isFailure())
        co_return Failure(overdueReadFailure(totals.failure()));
    if (totals.value().building || *spansFilling)
        startBuildingFigures();
    co_return totals;
}

QVector<ReceivableSummary> ReceivablesRepository::summarize(const QVector<OpenCreditRow> &overdue)
{
    QVector<ReceivableSummary> summaries;
    QHash<QString, qsizetype> position;
    for (const OpenCreditRow &row : overdue) {
        const auto at = position.constFind(row.customer.id);
        if (at == position.constEnd()) {
            position.insert(row.customer.id, summaries.size());
            summaries.append(
                { row.customer, row.remaining, 1, row.daysOverdue, *row.credit.dueDate });
            continue;
        }
        ReceivableSummary &s = summaries[*at];
        s.customer = row.customer;
        s.totalOverdue += row.remaining;
        s.creditCount += 1;
        s.maxDaysOverdue = std::max(s.maxDaysOverdue, row.daysOverdue);
        if (*row.credit.dueDate < s.oldestDueDate)
            s.oldestDueDate = *row.credit.dueDate;
    }
    std::stable_sort(summaries.begin(), summaries.end(),
        [](const ReceivableSummary &a, const ReceivableSummary &b) {
            return a.maxDaysOverdue > b.maxDaysOverdue;
        });
    return summaries;
}

} // namespace kp
