#pragma once

// What the business is owed and what is overdue. A customer's payments are applied to the
// customer's credits in due-date order (credits without a due date last, oldest first); what
// a credit still owes after that is its remaining amount. A credit is overdue from the day
// after its due date, counted in calendar days of the shop's time zone, and upcoming from its
// due day until seven days ahead. Nothing here writes; every call reads the ledger afresh, in
// one job of the database thread, but the overdue totals, pages and list: those read a range
// of customers per job, so a ledger of a million customers never holds the thread for long,
// and keep what they read: after a write only the customers the write touched are read again
// (the overdue change log tells which), in one job.

#include "core/clock.h"
#include "core/result.h"

#include "database/app_database.h"
#include "database/database_handle.h"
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
};

class ReceivablesRepository
{
public:
    /// Below this a credit's remaining amount is settled and not listed.
    static constexpr double kListedAbove = 0.009;
    /// Upcoming credits fall due from today to this many days ahead.
    static constexpr int kUpcomingDays = 7;

    /// How many customers with credits one job of an overdue reading reads (a quarter as many
    /// debtors' names in one job of the overdue list).
    static constexpr int kOverdueCustomersPerJob = 10'000;

    /// Days are counted in `zone` (the device's zone unless a test gives another); the overdue
    /// readings read this many customers per job.
    explicit ReceivablesRepository(db::DatabaseHandle database = {}, Clock &clock = Clock::system(),
        QTimeZone zone = QTimeZone::systemTimeZone(),
        int customersPerJob = kOverdueCustomersPerJob);

    /// The process-wide repository.
    static std::shared_ptr<ReceivablesRepository> instance();
    /// Drops every kept overdue reading (of every repository): the next reading reads every
    /// customer (benchmarks of a first opening).
    static void forgetKeptReadings();
    /// Ends once no whole reading is being kept on disk any more. A whole reading of more than
    /// one range is kept on disk after it answered, in the background (its callers never wait
    /// for it): the next start's first reading takes it in one job. Benchmarks and tests wait
    /// for it before a start.
    static QCoro::Task<void> readingsKeptOnDisk();
    /// Whether this repository's overdue readings take and keep readings (the default) or are
    /// each read whole, keeping nothing (a reference reading in tests).
    void setKeepsReadings(bool keeps) { m_keepsReadings = keeps; }
    /// Replaces the process-wide repository (tests); none makes the next instance() anew.
    static void setInstance(std::shared_ptr<ReceivablesRepository> repository);

    /// The overdue debt per customer, the most overdue customer first (customers as overdue
    /// by id). The debts are read as overdueTotals reads them (the same kept reading, ranges and
    /// restarts), then the debtors' names and phones a range of debtors per job; `stillWanted`
    /// is asked before every job. With `keep` only the debtors it keeps are listed, asked on
    /// the database thread as their names are read (the reminder batch's test for a phone, so
    /// a list of hundreds of thousands is never gone through on the UI thread). A failure
    /// carries only "Vadesi geçen alacaklar yüklenemedi: {0}" (code "overdue_superseded" once
    /// superseded).
    QCoro::Task<Result<QVector<ReceivableSummary>>> overdueByCustomer(QString businessId,
        std::function<bool()> stillWanted = {},
        std::function<bool(const ReceivableCustomer &)> keep = {});
    /// Up to `limit` customers of the overdue list after `after` (from the start without it),
    /// most overdue first, customers overdue since the same moment by id. The debts are read as
    /// overdueTotals reads them (one job when a reading of the ledger as it is was kept); the
    /// job that finishes the reading makes the page, reading only the page's customers whole.
    /// A failure carries only "Vadesi geçen alacaklar yüklenemedi: {0}" (code
    /// "overdue_superseded" once `stillWanted` said no).
    QCoro::Task<Result<OverduePage>> overduePage(QString businessId,
        std::optional<OverdueCursor> after, int limit, std::function<bool()> stillWanted = {});
    /// How many live customers owe overdue money and how much: exactly what the whole list adds
    /// up to, from one pass over the covering indexes of the open credits and the payments,
    /// without reading a credit or customer row. The pass runs a range of customers per job of
    /// the database thread, asking `stillWanted` (when given) before each: once it says no the
    /// reading stops with the code "overdue_superseded". A write between two jobs starts the
    /// pass over (twice at most). A reading of the business kept on the same day is given as it
    /// is while the ledger is unchanged, and brought up to date in one job after a write that
    /// touched at most a quarter of a range's customers (the figures exactly a whole reading's).
    /// A failure carries only "Vadesi geçen alacaklar yüklenemedi: {0}".
    QCoro::Task<Result<OverdueTotals>> overdueTotals(
        QString businessId, std::function<bool()> stillWanted = {});
    /// The overdue credits one by one, most overdue first.
    QCoro::Task<Result<QVector<OpenCreditRow>>> overdueCredits(QString businessId);
    /// The credits due from today to seven days ahead, earliest first. A failure carries only
    /// "Yaklaşan vadeler yüklenemedi: {0}".
    QCoro::Task<Result<QVector<OpenCreditRow>>> upcomingReceivables(QString businessId);

    /// Credit id → amount still owed, for every credit of the business that is neither deleted
    /// nor cancelled. Raises on a database error.
    static QHash<QString, double> remainingByCredit(
        db::SqliteConnection &c, const QString &businessId);

    /// Gathers overdue rows (most overdue first) into one summary per customer, most overdue
    /// customer first.
    static QVector<ReceivableSummary> summarize(const QVector<OpenCreditRow> &overdue);

private:
    /// The due dates a list takes: from (when set, inclusive) up to bound (inclusive or not).
    struct Window
    {
        std::optional<qint64> from;
        qint64 bound = 0;
        bool boundInclusive = false;
        bool contains(qint64 due) const
        {
            return (!from || due >= *from) && (boundInclusive ? due <= bound : due < bound);
        }
    };
    enum class ListKind { overdue, upcoming };
    /// The list of open credits whose due date lies in the window: overdue ones counted in
    /// days and most overdue first, upcoming ones earliest first.
    QCoro::Task<Result<QVector<OpenCreditRow>>> openCreditList(
        QString businessId, Window window, ListKind kind, QDateTime startOfToday);
    static QVector<OpenCreditRow> openCredits(db::SqliteConnection &c, const QString &businessId,
        const Window &window, const QTimeZone &zone, const QDate &today, bool countDays);

    QDateTime startOfToday() const;

    db::DatabaseHandle m_database;
    Clock &m_clock;
    QTimeZone m_zone;
    int m_customersPerJob;
    bool m_keepsReadings = true;
};

} // namespace kp
