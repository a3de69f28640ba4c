#pragma once

// The overdue figures, kept by the ledger's writers in the transaction of the record itself so
// the collection screen, its reminders and the home read a few rows, never a whole ledger.
//
// A customer's payments are applied to the customer's credits in due-date order (credits
// without a due date last, oldest first; ties by the order the credits were written in); what
// a credit still owes after that is its remainder. The figures, per business:
//
//   overdue_credit_figures    every listable credit of a live customer (a due date, status not
//                             "paid", a remainder above 0.009): its rowid, customer, due date,
//                             remainder and the remainder in whole kuruş
//   overdue_customer_figures  each such customer's first due date among those credits
//   overdue_day_figures       per due date: the kuruş still owed, the credits and the customers
//                             whose first due date it is (a day's totals are a sum of rows)
//   overdue_span_totals       the day figures added up per day of Unix time (UTC): a total over
//                             years of due dates reads a row per day, however many distinct due
//                             moments the credits have (overdueDueSums). Triggers on the day
//                             figures keep them in the statement that writes a day, so a writer
//                             that keeps only the days (an earlier release) keeps them too
//   overdue_span_fill         one row while the spans are added up from the days in the
//                             background (a file whose spans were not kept): where that stands
//   overdue_payment_figures   per payment (a sales row of type "payment"), the part of it that
//                             went to credit sales already past their due date when it was paid
//                             (a replay of the customer's credit sales and payments by date),
//                             when not zero, in kuruş
//   overdue_figures_state     one row: how far the first build of the figures has come
//
// Triggers on credits, sales and customers name the customer of every row written (its old
// and its new customer) to overdue_touch(customer_id), a function every connection of the
// program registers, which keeps that customer's figures at once, inside the statement that
// wrote (so in its transaction, and rolled back with it). So no writer (the ledger writer,
// imports, the bulk inserter, the sync's merge and realtime rows, a raw statement) can leave
// the figures behind, and a write of a connection without the function fails instead of
// committing stale figures. A bulk write of a whole ledger may mark the figures unbuilt first
// (markOverdueFiguresUnbuilt): its rows are then kept by the build, once each customer.
//
// A ledger that gets the tables (the first opening of this release) fills them in the
// background, a range of customers per job (buildOverdueFigures); until it has come through,
// the figures are not known and nothing reads them as an answer. A write meanwhile keeps its
// customer when the build has already passed it; the build reaches the others.

#include "database/sqlite_connection.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>
#include <vector>

namespace kp::db {

/// Below this a credit's remainder is settled and not listed.
inline constexpr double kOverdueListedAbove = 0.009;

/// Whether `table` (as the update hook names it) is one of the figures' tables: derived data of
/// this device, never uploaded and never announced as a change of the ledger. The state table
/// is announced, so a screen waiting for the build hears of each range.
bool isOverdueFiguresTable(const char *table);
inline constexpr char kOverdueFiguresStateTable[] = "overdue_figures_state";

/// Makes the tables, indexes and triggers when a file lacks them or has an earlier form (then
/// empty, to be built in the background), and drops what earlier releases kept for the overdue
/// readings (their change log, the debts kept on disk and the spans kept beside the days by a
/// step of their own). Figures that stand with spans out of step (no spans or no triggers of
/// theirs, or spans without days or days without spans) keep standing and get their spans
/// added up again. A file that has them all is not written.
void ensureOverdueFigures(SqliteConnection &c);

/// How far the build has come: customers built of the customers there were at its start.
struct OverdueFiguresProgress
{
    qint64 built = 0;
    qint64 total = 0;
    bool complete = false;
    /// 0…1.
    double share() const;
};

/// The seconds of one span of the span figures: a day of Unix time.
inline constexpr qint64 kOverdueSpanSeconds = 86'400;

/// What the day figures add up to over the due dates in [from, bound) (from the first due date
/// without `from`): whole spans from the span totals, the due dates of the spans the range
/// cuts (and of the spans a fill has not reached) from the day figures, so its cost grows with
/// the days the range covers, not with its due dates.
struct OverdueDueSums
{
    qint64 kurus = 0;
    qint64 credits = 0;
    qint64 firstCustomers = 0;
};
OverdueDueSums overdueDueSums(
    SqliteConnection &c, const QString &businessId, std::optional<qint64> from, qint64 bound);

/// The day figures a fill of the spans reads in one job; an opening that finds no more days than
/// this adds the spans up at once.
inline constexpr qint64 kOverdueSpanFillDays = 50'000;

/// Empties the spans and marks them to be added up from the days from the first on (a writer
/// meanwhile still keeps the spans through the days' triggers; the fill replaces each span as it
/// reaches it). Runs in the caller's transaction.
void beginOverdueSpanFill(SqliteConnection &c);

/// Adds up the spans of about `days` more day figures (ending at a span's end) and answers
/// whether every span is known. Until then overdueDueSums reads the days of the spans not
/// reached. Runs in the caller's transaction.
bool fillOverdueSpans(SqliteConnection &c, qint64 days = kOverdueSpanFillDays);

/// Whether a fill of the spans is under way.
bool overdueSpansFilling(SqliteConnection &c);

/// None when the file has no figures at all.
std::optional<OverdueFiguresProgress> overdueFiguresProgress(SqliteConnection &c);

/// Builds the figures of up to `customers` more customers (in id order) and answers where the
/// build stands. Runs in the caller's transaction.
OverdueFiguresProgress buildOverdueFigures(SqliteConnection &c, int customers);

/// Keeps the figures of the customer in every business it has rows in, from its rows as they
/// are now. Raises on a database error.
void keepOverdueFiguresOf(SqliteConnection &c, QByteArrayView customerId);

/// What overdue_touch(customer_id) does: keeps the customer's figures, once the build has
/// passed it (the build reaches the others).
void overdueTouched(SqliteConnection &c, QByteArrayView customer);

/// Empties the figures and marks them unbuilt, to be built again from the first customer: a
/// bulk write of a whole ledger (millions of rows) then pays nothing per row, and the build
/// keeps each customer once. Runs in the caller's transaction.
void markOverdueFiguresUnbuilt(SqliteConnection &c);

/// Marks the figures unbuilt and drops their triggers, for a bulk write of new rows: a table
/// with a trigger makes every row's insert keep a journal of the pages it changes (encrypted
/// as the ledger is), which a write without a trigger does not. ensureOverdueFigures makes the
/// triggers again, with empty figures built in the background; the opening of a ledger left
/// so does the same. Runs in the caller's transaction.
void pauseOverdueFigures(SqliteConnection &c);

/// One live credit of a customer in allocation order with what it still owes.
struct AllocatedCredit
{
    qint64 rowid = 0;
    /// The due date when it has one, else the time it was written (Unix seconds).
    qint64 key = 0;
    double remaining = 0;
    bool dated = false;
    /// Its status is not "paid" (a "paid" credit shares the payments but is never listed).
    bool listable = true;
};

/// fn(customer id in UTF-8, its credits in allocation order) for every customer of the
/// business with a live, not cancelled credit (only `onlyCustomer` when given), by id: the
/// allocation rule itself, read off the covering indexes of the credits and the payments.
void allocateCredits(SqliteConnection &c, const QString &businessId,
    std::optional<QByteArray> onlyCustomer,
    const std::function<void(const QByteArray &, const std::vector<AllocatedCredit> &)> &fn);

/// Every row of the figures, in a fixed order: what the tables hold (kept) or what the ledger
/// gives read whole (the rule applied to every customer afresh). The two are equal whenever
/// every write kept its customers.
struct OverdueFigureRows
{
    struct Credit
    {
        qint64 rowid;
        QString business;
        QString customer;
        qint64 due;
        double remaining;
        qint64 kurus;
        friend bool operator==(const Credit &, const Credit &) = default;
    };
    struct Customer
    {
        QString business;
        QString customer;
        qint64 firstDue;
        friend bool operator==(const Customer &, const Customer &) = default;
    };
    struct Day
    {
        QString business;
        qint64 due;
        qint64 kurus;
        qint64 credits;
        qint64 firstCustomers;
        friend bool operator==(const Day &, const Day &) = default;
    };
    struct Span
    {
        QString business;
        qint64 span;
        qint64 kurus;
        qint64 credits;
        qint64 firstCustomers;
        friend bool operator==(const Span &, const Span &) = default;
    };
    struct Payment
    {
        qint64 rowid;
        QString business;
        QString customer;
        qint64 paidAt;
        qint64 lateKurus;
        friend bool operator==(const Payment &, const Payment &) = default;
    };
    std::vector<Credit> credits;
    std::vector<Customer> customers;
    std::vector<Day> days;
    std::vector<Span> spans;
    std::vector<Payment> payments;
};
OverdueFigureRows keptOverdueFigures(SqliteConnection &c);
OverdueFigureRows wholeOverdueFigures(SqliteConnection &c);

} // namespace kp::db
