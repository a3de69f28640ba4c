#pragma once

// What the business is owed and what is overdue. A customer's payments are applied to the
// customer's credits in due-date order (credits without a due date last, oldest first); what
// a credit still owes after that is its remaining amount. A credit is overdue from the day
// after its due date, counted in calendar days of the shop's time zone, and upcoming from its
// due day until seven days ahead. Every reading here reads the overdue figures the writers
// keep with each record (database/migrations/overdue_figures.h): the totals and a page in one
// short job at any ledger size. Until a ledger's figures are first built (in the background,
// startBuildingFigures) nothing is known: the totals say how far the build has come and the
// lists fail with the code "overdue_figures_building".

#include "core/clock.h"
#include "core/result.h"

#include "database/app_database.h"
#include "database/database_handle.h"
#include "database/migrations/overdue_figures.h"
#include "database/rows/records.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

/// A customer as the receivables lists show them: who they are and how to reach them. Only
/// these columns are read, so a list of thousands of debtors costs no full customer records.
struct ReceivableCustomer
{
    QString id;
    QString name;
    std::optional<QString> phone;
};

/// One open credit.
struct OpenCreditRow
{
    db::Credit credit;
    ReceivableCustomer customer;
    /// What the credit still owes once the customer's payments are applied.
    double remaining = 0;
    /// Calendar days since the due day; 0 in the upcoming list.
    int daysOverdue = 0;
};

/// One customer's overdue debt.
struct ReceivableSummary
{
    ReceivableCustomer customer;
    double totalOverdue = 0;
    int creditCount = 0;
    int maxDaysOverdue = 0;
    QDateTime oldestDueDate;
};

/// Where a page of the overdue list ends: the last customer's oldest overdue due date and id.
/// The list is ordered by both, so the next page starts right after it with no repeat or gap
/// however many customers share a due date.
struct OverdueCursor
{
    qint64 oldestDue = 0;
    QString customerId;
};

/// One page of the overdue list and where the next one starts (none after the last page).
struct OverduePage
{
    QVector<ReceivableSummary> rows;
    std::optional<OverdueCursor> next;
};

/// The overdue list's totals as its header and tab show them.
struct OverdueTotals
{
    int customers = 0;
    double total = 0;
    /// While the figures are first built: the share built so far (0…1), and no figure known.
    std::optional<double> building;
};

/// The first credits of the upcoming list and how many there are in all.
struct UpcomingList
{
    QVector<OpenCreditRow> rows;
    int count = 0;
    /// While the figures are first built: the share built so far, and nothing known.
    std::optional<double> building;
};

class ReceivablesRepository
{
public:
    /// Below this a credit's remaining amount is settled and not listed.
    static constexpr double kListedAbove = db::kOverdueListedAbove;
    /// Upcoming credits fall due from today to this many days ahead.
    static constexpr int kUpcomingDays = 7;

    /// How many overdue customers one job of the whole overdue list reads, and how many
    /// customers one job of the figures' first build keeps.
    static constexpr int kOverdueCustomersPerJob = 500;

    /// Days are counted in `zone` (the device's zone unless a test gives another); the whole
    /// overdue list and the build take this many customers per job.
    explicit ReceivablesRepository(db::DatabaseHandle database = {}, Clock &clock = Clock::system(),
        QTimeZone zone = QTimeZone::systemTimeZone(),
        int customersPerJob = kOverdueCustomersPerJob);

    /// The process-wide repository.
    static std::shared_ptr<ReceivablesRepository> instance();
    /// Replaces the process-wide repository (tests); none makes the next instance() anew.
    static void setInstance(std::shared_ptr<ReceivablesRepository> repository);

    /// Builds the ledger's overdue figures when they are not built yet, in the background, a
    /// range of customers per job behind whatever else waits for the database thread; each
    /// range announces the state table's change, so a screen waiting shows how far it came.
    /// One build runs per ledger; it stops when the ledger is closed. Every reading below
    /// starts it when it finds the figures unbuilt; the totals also when the spans of the days
    /// are being added up (read by day meanwhile), which the build then finishes.
    void startBuildingFigures();
    /// Builds the figures to the end, the spans of their days included, in jobs of the database
    /// thread and answers where the build stands (benchmarks and tests; the program builds
    /// through startBuildingFigures).
    QCoro::Task<Result<db::OverdueFiguresProgress>> buildFigures();

    /// The overdue debt per customer, the most overdue customer first (customers as overdue
    /// by id), read a range of debtors per job; `stillWanted` is asked before every job, and
    /// `progress` told after each how many debtors the list has gone through. With `keep` only
    /// the debtors it keeps are listed, asked on the database thread as their names are read
    /// (the reminder batch's test for a phone). The whole list is put in its order on a worker
    /// thread, neither on the database thread nor on the caller's. A failure carries only
    /// "Vadesi geçen alacaklar yüklenemedi: {0}" (code "overdue_superseded" once superseded,
    /// "overdue_figures_building" while the figures are first built).
    QCoro::Task<Result<QVector<ReceivableSummary>>> overdueByCustomer(QString businessId,
        std::function<bool()> stillWanted = {},
        std::function<bool(const ReceivableCustomer &)> keep = {},
        std::function<void(qsizetype)> progress = {});
    /// Up to `limit` customers of the overdue list after `after` (from the start without it),
    /// customers overdue longest first, those overdue since the same moment by id, in one job.
    /// A failure carries only "Vadesi geçen alacaklar yüklenemedi: {0}" (codes as above).
    QCoro::Task<Result<OverduePage>> overduePage(QString businessId,
        std::optional<OverdueCursor> after, int limit, std::function<bool()> stillWanted = {});
    /// How many live customers owe overdue money and how much: exactly what the whole list adds
    /// up to, from the figures of each due day, in one job. While the figures are first built
    /// only `building` is set. A failure carries only "Vadesi geçen alacaklar yüklenemedi: {0}".
    QCoro::Task<Result<OverdueTotals>> overdueTotals(
        QString businessId, std::function<bool()> stillWanted = {});
    /// The overdue credits one by one, most overdue first.
    QCoro::Task<Result<QVector<OpenCreditRow>>> overdueCredits(QString businessId);
    /// The credits due from today to seven days ahead, earliest first. A failure carries only
    /// "Yaklaşan vadeler yüklenemedi: {0}".
    QCoro::Task<Result<QVector<OpenCreditRow>>> upcomingReceivables(QString businessId);
    /// The first `limit` of them and how many there are, in one job.
    QCoro::Task<Result<UpcomingList>> upcomingList(QString businessId, int limit);

    /// Credit id → amount still owed, for every credit of the business that is neither deleted
    /// nor cancelled, by the allocation read whole. Raises on a database error.
    static QHash<QString, double> remainingByCredit(
        db::SqliteConnection &c, const QString &businessId);

    /// Gathers overdue rows (most overdue first) into one summary per customer, most overdue
    /// customer first.
    static QVector<ReceivableSummary> summarize(const QVector<OpenCreditRow> &overdue);

private:
    /// The credits of the figures due in [from, bound): overdue ones counted in days and most
    /// overdue first, upcoming ones earliest first; at most `limit` (all without one).
    static QVector<OpenCreditRow> openCredits(db::SqliteConnection &c, const QString &businessId,
        std::optional<qint64> from, qint64 bound, const QTimeZone &zone, const QDate &today,
        bool countDays, std::optional<int> limit);

    QDateTime startOfToday() const;
    /// The seventh day's midnight from today, by the calendar.
    QDateTime upcomingBound(const QDateTime &today) const;

    db::DatabaseHandle m_database;
    Clock &m_clock;
    QTimeZone m_zone;
    int m_customersPerJob;
};

} // namespace kp
