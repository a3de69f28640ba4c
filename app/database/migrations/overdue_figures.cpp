#include "database/migrations/overdue_figures.h"

#include "core/money.h"
#include "database/migrations/stored_schema.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <tuple>

namespace kp::db {

namespace {

const QString kCreateCredits = QStringLiteral(
    "CREATE TABLE overdue_credit_figures (credit_row INTEGER PRIMARY KEY, business_id TEXT NOT "
    "NULL, customer_id TEXT NOT NULL, due INTEGER NOT NULL, remaining REAL NOT NULL, kurus "
    "INTEGER NOT NULL)");
const QString kCreateCustomers = QStringLiteral(
    "CREATE TABLE overdue_customer_figures (customer_id TEXT NOT NULL, business_id TEXT NOT NULL, "
    "first_due INTEGER NOT NULL, PRIMARY KEY (customer_id, business_id))");
const QString kCreateDays = QStringLiteral(
    "CREATE TABLE overdue_day_figures (business_id TEXT NOT NULL, due INTEGER NOT NULL, kurus "
    "INTEGER NOT NULL, credits INTEGER NOT NULL, first_customers INTEGER NOT NULL, PRIMARY KEY "
    "(business_id, due))");
const QString kCreateSpans = QStringLiteral(
    "CREATE TABLE overdue_span_totals (business_id TEXT NOT NULL, span INTEGER NOT NULL, kurus "
    "INTEGER NOT NULL, credits INTEGER NOT NULL, first_customers INTEGER NOT NULL, PRIMARY KEY "
    "(business_id, span))");
/// One row while the spans are being added up from the days: the spans from (business_id,
/// span) on, in the days' order, are not known yet.
const QString kCreateSpanFill = QStringLiteral(
    "CREATE TABLE overdue_span_fill (id INTEGER PRIMARY KEY CHECK (id = 1), business_id TEXT NOT "
    "NULL, span INTEGER NOT NULL)");
const QString kCreatePayments = QStringLiteral(
    "CREATE TABLE overdue_payment_figures (sale_row INTEGER PRIMARY KEY, business_id TEXT NOT "
    "NULL, customer_id TEXT NOT NULL, paid_at INTEGER NOT NULL, late_kurus INTEGER NOT NULL)");
const QString kCreateState = QStringLiteral(
    "CREATE TABLE overdue_figures_state (id INTEGER PRIMARY KEY CHECK (id = 1), built_upto TEXT, "
    "built INTEGER NOT NULL, total INTEGER NOT NULL, complete INTEGER NOT NULL)");

/// The indexes by name: a customer's rows (kept and read by customer), the upcoming credits
/// by due date, the overdue customers in the list's order and the month's payments.
const SchemaStatements &indexes()
{
    static const SchemaStatements all = {
        { QStringLiteral("overdue_credit_figures_customer"),
            QStringLiteral("CREATE INDEX overdue_credit_figures_customer ON overdue_credit_figures "
                           "(customer_id, business_id, due, kurus)") },
        { QStringLiteral("overdue_credit_figures_due"),
            QStringLiteral("CREATE INDEX overdue_credit_figures_due ON overdue_credit_figures "
                           "(business_id, due)") },
        { QStringLiteral("overdue_customer_figures_order"),
            QStringLiteral("CREATE INDEX overdue_customer_figures_order ON "
                           "overdue_customer_figures (business_id, first_due, customer_id)") },
        { QStringLiteral("overdue_payment_figures_customer"),
            QStringLiteral("CREATE INDEX overdue_payment_figures_customer ON "
                           "overdue_payment_figures (customer_id, business_id)") },
        { QStringLiteral("overdue_payment_figures_paid"),
            QStringLiteral("CREATE INDEX overdue_payment_figures_paid ON overdue_payment_figures "
                           "(business_id, paid_at, customer_id, late_kurus)") },
    };
    return all;
}

/// The triggers: each names the customers of the row written, old and new. Only a change of a
/// column the figures read fires them.
const SchemaStatements &triggers()
{
    static const SchemaStatements all = [] {
        const QString touchOld = QStringLiteral("SELECT overdue_touch(OLD.customer_id); ");
        const QString touchNew = QStringLiteral("SELECT overdue_touch(NEW.customer_id); ");
        const QString touchBoth = touchOld
            + QStringLiteral("SELECT overdue_touch(NEW.customer_id) WHERE NEW.customer_id IS NOT "
                             "OLD.customer_id; ");
        const QString creditColumns = QStringLiteral(
            "business_id, customer_id, sale_id, total_amount, paid_amount, due_date, created_at, "
            "status, deleted_at");
        const QString saleColumns = QStringLiteral(
            "business_id, customer_id, sale_type, total_amount, sale_date, status, deleted_at");
        const QString ledgerSale
            = QStringLiteral("%1.sale_type = 'payment' OR %1.sale_type = 'credit'");
        return SchemaStatements {
            { QStringLiteral("overdue_figures_credit_insert"),
                QStringLiteral("CREATE TRIGGER overdue_figures_credit_insert AFTER INSERT ON "
                               "credits BEGIN ")
                    + touchNew + QStringLiteral("END") },
            { QStringLiteral("overdue_figures_credit_update"),
                QStringLiteral("CREATE TRIGGER overdue_figures_credit_update AFTER UPDATE OF %1 ON "
                               "credits BEGIN ")
                        .arg(creditColumns)
                    + touchBoth + QStringLiteral("END") },
            { QStringLiteral("overdue_figures_credit_delete"),
                QStringLiteral("CREATE TRIGGER overdue_figures_credit_delete AFTER DELETE ON "
                               "credits BEGIN ")
                    + touchOld + QStringLiteral("END") },
            { QStringLiteral("overdue_figures_sale_insert"),
                QStringLiteral("CREATE TRIGGER overdue_figures_sale_insert AFTER INSERT ON sales "
                               "WHEN %1 BEGIN ")
                        .arg(ledgerSale.arg(QStringLiteral("NEW")))
                    + touchNew + QStringLiteral("END") },
            { QStringLiteral("overdue_figures_sale_update"),
                QStringLiteral("CREATE TRIGGER overdue_figures_sale_update AFTER UPDATE OF %1 ON "
                               "sales WHEN %2 OR %3 BEGIN ")
                        .arg(saleColumns, ledgerSale.arg(QStringLiteral("OLD")),
                            ledgerSale.arg(QStringLiteral("NEW")))
                    + touchBoth + QStringLiteral("END") },
            { QStringLiteral("overdue_figures_sale_delete"),
                QStringLiteral("CREATE TRIGGER overdue_figures_sale_delete AFTER DELETE ON sales "
                               "WHEN %1 BEGIN ")
                        .arg(ledgerSale.arg(QStringLiteral("OLD")))
                    + touchOld + QStringLiteral("END") },
            // Only a live customer's credits are listed: its deletion, restoring, a new id or
            // a row arriving after its credits (a download) changes what is listed.
            { QStringLiteral("overdue_figures_customer_insert"),
                QStringLiteral("CREATE TRIGGER overdue_figures_customer_insert AFTER INSERT ON "
                               "customers BEGIN SELECT overdue_touch(NEW.id); END") },
            { QStringLiteral("overdue_figures_customer_update"),
                QStringLiteral("CREATE TRIGGER overdue_figures_customer_update AFTER UPDATE OF id, "
                               "deleted_at ON customers BEGIN SELECT overdue_touch(OLD.id); SELECT "
                               "overdue_touch(NEW.id) WHERE NEW.id IS NOT OLD.id; END") },
            { QStringLiteral("overdue_figures_customer_delete"),
                QStringLiteral("CREATE TRIGGER overdue_figures_customer_delete AFTER DELETE ON "
                               "customers BEGIN SELECT overdue_touch(OLD.id); END") },
        };
    }();
    return all;
}

/// The span of due date `due` (a column or NEW/OLD value) in SQL, as spanOf gives it.
QString spanSql(const QString &due)
{
    return QStringLiteral("(CASE WHEN %1 >= 0 THEN %1 / 86400 ELSE -((-%1 - 1) / 86400) - 1 END)")
        .arg(due);
}

/// Adds (sign "+") or takes away (sign "-") the day row `r` ("NEW" or "OLD") from its span.
QString applyDay(const QString &r, const QString &sign)
{
    return QStringLiteral("UPDATE overdue_span_totals SET kurus = kurus %2 %1.kurus, credits = "
                          "credits %2 %1.credits, first_customers = first_customers %2 "
                          "%1.first_customers WHERE business_id = %1.business_id AND span = %3;")
        .arg(r, sign, spanSql(r + QStringLiteral(".due")));
}

/// Makes the span row of the day row `r` when it has none. Never INSERT OR IGNORE: a trigger's
/// conflict clause yields to the one of the statement that fires it.
QString makeSpan(const QString &r)
{
    return QStringLiteral("INSERT INTO overdue_span_totals (business_id, span, kurus, credits, "
                          "first_customers) SELECT %1.business_id, %2, 0, 0, 0 WHERE NOT EXISTS "
                          "(SELECT 1 FROM overdue_span_totals WHERE business_id = %1.business_id "
                          "AND span = %2);")
        .arg(r, spanSql(r + QStringLiteral(".due")));
}

/// Drops the span row of the day row `r` once no credit and no first customer is left in it.
QString dropEmptySpan(const QString &r)
{
    return QStringLiteral("DELETE FROM overdue_span_totals WHERE business_id = %1.business_id AND "
                          "span = %2 AND credits = 0 AND first_customers = 0;")
        .arg(r, spanSql(r + QStringLiteral(".due")));
}

/// The triggers that keep the spans from the day figures in the statement that writes a day,
/// whoever writes it: an earlier release keeps its day figures but knows nothing of the spans.
const SchemaStatements &spanTriggers()
{
    static const SchemaStatements all = {
        { QStringLiteral("overdue_span_totals_day_insert"),
            QStringLiteral("CREATE TRIGGER overdue_span_totals_day_insert AFTER INSERT ON "
                           "overdue_day_figures BEGIN ")
                + makeSpan(QStringLiteral("NEW")) + QLatin1Char(' ')
                + applyDay(QStringLiteral("NEW"), QStringLiteral("+")) + QStringLiteral(" END") },
        { QStringLiteral("overdue_span_totals_day_update"),
            QStringLiteral("CREATE TRIGGER overdue_span_totals_day_update AFTER UPDATE ON "
                           "overdue_day_figures BEGIN ")
                + applyDay(QStringLiteral("OLD"), QStringLiteral("-")) + QLatin1Char(' ')
                + makeSpan(QStringLiteral("NEW")) + QLatin1Char(' ')
                + applyDay(QStringLiteral("NEW"), QStringLiteral("+")) + QLatin1Char(' ')
                + dropEmptySpan(QStringLiteral("OLD")) + QLatin1Char(' ')
                + dropEmptySpan(QStringLiteral("NEW")) + QStringLiteral(" END") },
        { QStringLiteral("overdue_span_totals_day_delete"),
            QStringLiteral("CREATE TRIGGER overdue_span_totals_day_delete AFTER DELETE ON "
                           "overdue_day_figures BEGIN ")
                + applyDay(QStringLiteral("OLD"), QStringLiteral("-")) + QLatin1Char(' ')
                + dropEmptySpan(QStringLiteral("OLD")) + QStringLiteral(" END") },
    };
    return all;
}

/// The spans' tables, which a file of an earlier release lacks while the rest of its figures
/// stand: they are added up from its day figures (ensureOverdueFigures).
const SchemaStatements &spanTables()
{
    static const SchemaStatements all = {
        { QStringLiteral("overdue_span_totals"), kCreateSpans },
        { QStringLiteral("overdue_span_fill"), kCreateSpanFill },
    };
    return all;
}

/// Every table but the spans'.
const SchemaStatements &tablesBeforeSpans()
{
    static const SchemaStatements all = {
        { QStringLiteral("overdue_credit_figures"), kCreateCredits },
        { QStringLiteral("overdue_customer_figures"), kCreateCustomers },
        { QStringLiteral("overdue_day_figures"), kCreateDays },
        { QStringLiteral("overdue_payment_figures"), kCreatePayments },
        { QString::fromLatin1(kOverdueFiguresStateTable), kCreateState },
    };
    return all;
}

const SchemaStatements &tables()
{
    static const SchemaStatements all = [] {
        SchemaStatements t = tablesBeforeSpans();
        for (qsizetype i = 0; i < spanTables().size(); ++i)
            t.insert(3 + i, spanTables().at(i));
        return t;
    }();
    return all;
}

/// The span of a due date: its day of Unix time (UTC), counted from 1970 and rounded down.
qint64 spanOf(qint64 due)
{
    return due >= 0 ? due / kOverdueSpanSeconds : -((-due - 1) / kOverdueSpanSeconds) - 1;
}

/// The first due date of a span.
qint64 spanStart(qint64 span)
{
    return span * kOverdueSpanSeconds;
}

/// Below and above every span a due date can have.
constexpr qint64 kFirstSpan = std::numeric_limits<qint64>::min() / kOverdueSpanSeconds;
constexpr qint64 kPastLastSpan = std::numeric_limits<qint64>::max() / kOverdueSpanSeconds;

/// Where the adding up of the spans stands: none when every span is known.
struct SpanFillMark
{
    QByteArray business;
    qint64 span = 0;
};
std::optional<SpanFillMark> spanFillMark(SqliteConnection &c)
{
    Statement st(c, QStringLiteral("SELECT business_id, span FROM overdue_span_fill WHERE id = 1"));
    if (!st.step())
        return std::nullopt;
    return SpanFillMark { st.columnUtf8(0).toByteArray(), st.columnInt64(1) };
}

void writeSpanFillMark(SqliteConnection &c, const QByteArray &business, qint64 span)
{
    c.exec(QStringLiteral("DELETE FROM overdue_span_fill"));
    Statement st(c,
        QStringLiteral("INSERT INTO overdue_span_fill (id, business_id, span) VALUES (1, ?, ?)"));
    st.bindUtf8(1, business);
    st.bindInt64(2, span);
    st.step();
}

/// The spans of the business known from the span totals: those below the answer.
qint64 spansKnownBelow(SqliteConnection &c, const QString &businessId)
{
    const std::optional<SpanFillMark> mark = spanFillMark(c);
    if (!mark)
        return kPastLastSpan;
    const QByteArray business = businessId.toUtf8();
    if (business == mark->business)
        return mark->span;
    // The spans are added up in the days' order: by business (as SQLite compares text), then by
    // due date.
    return business < mark->business ? kPastLastSpan : kFirstSpan;
}

/// Replaces the span totals of the business within [from, to) with what the days add up to.
void writeSpans(SqliteConnection &c, const QByteArray &business, qint64 from, qint64 to,
    const std::vector<std::pair<qint64, std::array<qint64, 3>>> &sums)
{
    Statement drop(c,
        QStringLiteral(
            "DELETE FROM overdue_span_totals WHERE business_id = ? AND span >= ? AND span < ?"));
    drop.bindUtf8(1, business);
    drop.bindInt64(2, from);
    drop.bindInt64(3, to);
    drop.step();
    Statement insert(c,
        QStringLiteral("INSERT INTO overdue_span_totals (business_id, span, kurus, credits, "
                       "first_customers) VALUES (?, ?, ?, ?, ?)"));
    for (const auto &[span, sum] : sums) {
        insert.bindUtf8(1, business);
        insert.bindInt64(2, span);
        insert.bindInt64(3, sum[0]);
        insert.bindInt64(4, sum[1]);
        insert.bindInt64(5, sum[2]);
        insert.step();
        insert.reset();
    }
}

/// Whether the spans plainly disagree with the days: only one of the two has rows, while no
/// adding up is under way (a writer that emptied one of them alone).
bool spansOutOfStep(SqliteConnection &c)
{
    if (spanFillMark(c))
        return false;
    const bool anyDay
        = c.scalar(QStringLiteral("SELECT 1 FROM overdue_day_figures LIMIT 1")).isValid();
    const bool anySpan
        = c.scalar(QStringLiteral("SELECT 1 FROM overdue_span_totals LIMIT 1")).isValid();
    return anyDay != anySpan;
}

/// Makes the spans' tables and triggers anew and adds the spans up from the days: at once when
/// the days are few, else in the background (fillOverdueSpans) while the readings add up the
/// days of the spans not known yet.
void remakeSpans(SqliteConnection &c)
{
    for (const auto &[name, sql] : spanTriggers())
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name));
    for (const auto &[name, sql] : spanTables()) {
        c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(name));
        c.exec(sql);
    }
    for (const auto &[name, sql] : spanTriggers())
        c.exec(sql);
    beginOverdueSpanFill(c);
    const bool many = c.scalar(QStringLiteral("SELECT 1 FROM overdue_day_figures LIMIT 1 OFFSET ?"),
                           { kOverdueSpanFillDays })
                          .isValid();
    if (!many)
        fillOverdueSpans(c, std::numeric_limits<qint64>::max());
}

/// What the release before kept as its spans, written by its own step beside the days. Nothing
/// here keeps it, so it is dropped: that release adds its spans up again when it finds none.
void dropEarlierSpans(SqliteConnection &c)
{
    c.exec(QStringLiteral("DROP TABLE IF EXISTS overdue_span_figures"));
}

/// What earlier releases kept for the overdue readings: a change log with its triggers and the
/// debts of the last reading kept on disk. Nothing reads them any more.
void dropEarlierKeeping(SqliteConnection &c)
{
    for (const char *trigger : { "overdue_changes_credit_delete", "overdue_changes_credit_update",
             "overdue_changes_customer_delete", "overdue_changes_customer_insert",
             "overdue_changes_customer_update", "overdue_changes_payment_update",
             "overdue_changes_sale_delete", "overdue_changes_trim" })
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(trigger)));
    for (const char *table : { "overdue_changes", "overdue_changes_state", "overdue_kept_debts" })
        c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
}

bool hasEarlierKeeping(SqliteConnection &c)
{
    return c
        .scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name IN ('overdue_changes', "
                               "'overdue_changes_state', 'overdue_kept_debts') LIMIT 1"))
        .isValid();
}

qint64 toKurus(double amount)
{
    return qint64(std::llround(roundToKurus(amount) * 100.0));
}

/// One live credit as the allocation reads it.
struct Claim
{
    AllocatedCredit credit;
    /// total − paid, at least 0.
    double open = 0;
};

bool allocatedBefore(const Claim &a, const Claim &b)
{
    if (a.credit.dated != b.credit.dated)
        return a.credit.dated;
    if (a.credit.key != b.credit.key)
        return a.credit.key < b.credit.key;
    return a.credit.rowid < b.credit.rowid;
}

/// A customer's figures in one business, as the rule gives them or as the tables hold them.
struct CustomerFigures
{
    /// (due, rowid, remainder, kuruş) of each listed credit.
    std::vector<std::tuple<qint64, qint64, double, qint64>> credits;
    /// (rowid, paid at, late kuruş) of each payment with a late part.
    std::vector<std::tuple<qint64, qint64, qint64>> payments;
    std::optional<qint64> firstDue() const
    {
        std::optional<qint64> first;
        for (const auto &credit : credits)
            first = first ? std::min(*first, std::get<0>(credit)) : std::get<0>(credit);
        return first;
    }
};

bool customerIsLive(SqliteConnection &c, QByteArrayView customer)
{
    Statement st(c, QStringLiteral("SELECT 1 FROM customers WHERE id = ? AND deleted_at IS NULL"));
    st.bindUtf8(1, customer);
    return st.step();
}

/// The part of each payment of the customer that went to credit sales already past their due
/// date when it was paid: the customer's credit sales and payments replayed by date, each
/// payment settling the oldest open credit sales first, every step rounded to the kuruş.
void latePayments(SqliteConnection &c, const QString &businessId, QByteArrayView customer,
    CustomerFigures &figures)
{
    // The due date of a credit sale; when several live credits name the sale, the last one
    // written counts.
    QHash<QByteArray, qint64> dueOfSale;
    {
        Statement dues(c,
            QStringLiteral("SELECT sale_id, due_date FROM credits WHERE customer_id = ? AND "
                           "business_id = ? AND deleted_at IS NULL AND due_date IS NOT NULL AND "
                           "sale_id IS NOT NULL ORDER BY rowid"));
        dues.bindUtf8(1, customer);
        dues.bindText(2, businessId);
        while (dues.step())
            dueOfSale.insert(dues.columnUtf8(0).toByteArray(), dues.columnInt64(1));
    }
    struct OpenEntry
    {
        double open;
        std::optional<qint64> due;
    };
    std::deque<OpenEntry> queue;
    Statement events(c,
        QStringLiteral("SELECT id, sale_type, total_amount, sale_date, rowid FROM sales WHERE "
                       "customer_id = ? AND business_id = ? AND deleted_at IS NULL AND "
                       "status <> 'cancelled' AND sale_type IN ('credit', 'payment') "
                       "ORDER BY sale_date, rowid"));
    events.bindUtf8(1, customer);
    events.bindText(2, businessId);
    while (events.step()) {
        double amount = events.columnDouble(2);
        if (events.columnUtf8(1) == QByteArrayView("credit")) {
            const auto due = dueOfSale.constFind(events.columnUtf8(0).toByteArray());
            queue.push_back({ amount,
                due == dueOfSale.constEnd() ? std::nullopt : std::optional<qint64>(*due) });
            continue;
        }
        const qint64 paidAt = events.columnInt64(3);
        double late = 0;
        while (balanceSign(amount) > 0 && !queue.empty()) {
            OpenEntry &entry = queue.front();
            const double take = std::min(amount, entry.open);
            if (entry.due && *entry.due < paidAt)
                late = roundToKurus(late + take);
            entry.open = roundToKurus(entry.open - take);
            amount = roundToKurus(amount - take);
            if (balanceSign(entry.open) <= 0)
                queue.pop_front();
        }
        if (const qint64 kurus = toKurus(late); kurus != 0)
            figures.payments.emplace_back(events.columnInt64(4), paidAt, kurus);
    }
}

/// The customer's figures in the business by the rule, from its rows as they are.
CustomerFigures ruleFigures(
    SqliteConnection &c, const QString &businessId, const QByteArray &customer)
{
    CustomerFigures figures;
    if (customerIsLive(c, customer)) {
        allocateCredits(c, businessId, customer,
            [&](const QByteArray &, const std::vector<AllocatedCredit> &credits) {
                for (const AllocatedCredit &credit : credits) {
                    if (credit.listable && credit.dated && credit.remaining > kOverdueListedAbove)
                        figures.credits.emplace_back(
                            credit.key, credit.rowid, credit.remaining, toKurus(credit.remaining));
                }
            });
        std::sort(figures.credits.begin(), figures.credits.end());
    }
    latePayments(c, businessId, customer, figures);
    std::sort(figures.payments.begin(), figures.payments.end());
    return figures;
}

CustomerFigures keptFigures(
    SqliteConnection &c, const QString &businessId, const QByteArray &customer)
{
    CustomerFigures figures;
    Statement credits(c,
        QStringLiteral("SELECT due, credit_row, remaining, kurus FROM overdue_credit_figures "
                       "WHERE customer_id = ? AND business_id = ?"));
    credits.bindUtf8(1, customer);
    credits.bindText(2, businessId);
    while (credits.step())
        figures.credits.emplace_back(credits.columnInt64(0), credits.columnInt64(1),
            credits.columnDouble(2), credits.columnInt64(3));
    std::sort(figures.credits.begin(), figures.credits.end());
    Statement payments(c,
        QStringLiteral("SELECT sale_row, paid_at, late_kurus FROM overdue_payment_figures WHERE "
                       "customer_id = ? AND business_id = ?"));
    payments.bindUtf8(1, customer);
    payments.bindText(2, businessId);
    while (payments.step())
        figures.payments.emplace_back(
            payments.columnInt64(0), payments.columnInt64(1), payments.columnInt64(2));
    std::sort(figures.payments.begin(), figures.payments.end());
    return figures;
}

/// Adds (sign 1) or takes away (sign −1) a customer's credits and first due date to the days.
void addToDays(
    std::map<qint64, std::array<qint64, 3>> &days, const CustomerFigures &figures, int sign)
{
    for (const auto &[due, rowid, remaining, kurus] : figures.credits) {
        auto &day = days[due];
        day[0] += sign * kurus;
        day[1] += sign;
    }
    if (const std::optional<qint64> first = figures.firstDue())
        days[*first][2] += sign;
}

/// Adds the changes (kuruş, credits, first customers) to the day figures by due date: a row made
/// where there is none, a row left with no credit and no first customer dropped.
void applyChanges(SqliteConnection &c, const QString &businessId,
    const std::map<qint64, std::array<qint64, 3>> &changes)
{
    for (const auto &[at, change] : changes) {
        if (change == std::array<qint64, 3> { 0, 0, 0 })
            continue;
        Statement update(c,
            QStringLiteral("UPDATE overdue_day_figures SET kurus = kurus + ?, credits = credits + "
                           "?, first_customers = first_customers + ? WHERE business_id = ? AND "
                           "due = ?"));
        update.bindInt64(1, change[0]);
        update.bindInt64(2, change[1]);
        update.bindInt64(3, change[2]);
        update.bindText(4, businessId);
        update.bindInt64(5, at);
        update.step();
        if (c.changes() == 0) {
            Statement insert(c,
                QStringLiteral("INSERT INTO overdue_day_figures (business_id, due, kurus, credits, "
                               "first_customers) VALUES (?, ?, ?, ?, ?)"));
            insert.bindText(1, businessId);
            insert.bindInt64(2, at);
            insert.bindInt64(3, change[0]);
            insert.bindInt64(4, change[1]);
            insert.bindInt64(5, change[2]);
            insert.step();
        } else if (change[1] < 0 || change[2] < 0) {
            Statement drop(c,
                QStringLiteral("DELETE FROM overdue_day_figures WHERE business_id = ? AND due = ? "
                               "AND credits = 0 AND first_customers = 0"));
            drop.bindText(1, businessId);
            drop.bindInt64(2, at);
            drop.step();
        }
    }
}

/// Applies the change of the days' figures from a customer's old figures to its new ones (the
/// days' triggers keep the spans).
void writeDays(SqliteConnection &c, const QString &businessId, const CustomerFigures &old,
    const CustomerFigures &now)
{
    std::map<qint64, std::array<qint64, 3>> days;
    addToDays(days, old, -1);
    addToDays(days, now, 1);
    applyChanges(c, businessId, days);
}

/// Takes away the rows of a customer's figures in the business that differ from the new ones
/// (the first of two steps: a credit or payment that moved to another business is taken away
/// from its old business before it is written under its new one).
void removeCustomer(SqliteConnection &c, const QString &businessId, const QByteArray &customer,
    const CustomerFigures &old, const CustomerFigures &now)
{
    if (old.credits != now.credits) {
        writeDays(c, businessId, old, now);
        Statement drop(c,
            QStringLiteral("DELETE FROM overdue_credit_figures WHERE customer_id = ? AND "
                           "business_id = ?"));
        drop.bindUtf8(1, customer);
        drop.bindText(2, businessId);
        drop.step();
        if (old.firstDue() != now.firstDue()) {
            Statement first(c,
                QStringLiteral("DELETE FROM overdue_customer_figures WHERE customer_id = ? AND "
                               "business_id = ?"));
            first.bindUtf8(1, customer);
            first.bindText(2, businessId);
            first.step();
        }
    }
    if (old.payments != now.payments) {
        Statement drop(c,
            QStringLiteral("DELETE FROM overdue_payment_figures WHERE customer_id = ? AND "
                           "business_id = ?"));
        drop.bindUtf8(1, customer);
        drop.bindText(2, businessId);
        drop.step();
    }
}

/// Writes the rows of the new figures that removeCustomer took away (the second step).
void addCustomer(SqliteConnection &c, const QString &businessId, const QByteArray &customer,
    const CustomerFigures &old, const CustomerFigures &now)
{
    if (old.credits != now.credits) {
        for (const auto &[due, rowid, remaining, kurus] : now.credits) {
            Statement insert(c,
                QStringLiteral("INSERT INTO overdue_credit_figures (credit_row, business_id, "
                               "customer_id, due, remaining, kurus) VALUES (?, ?, ?, ?, ?, ?)"));
            insert.bindInt64(1, rowid);
            insert.bindText(2, businessId);
            insert.bindUtf8(3, customer);
            insert.bindInt64(4, due);
            insert.bindDouble(5, remaining);
            insert.bindInt64(6, kurus);
            insert.step();
        }
        const std::optional<qint64> first = now.firstDue();
        if (first && old.firstDue() != first) {
            Statement insert(c,
                QStringLiteral("INSERT INTO overdue_customer_figures (customer_id, business_id, "
                               "first_due) VALUES (?, ?, ?)"));
            insert.bindUtf8(1, customer);
            insert.bindText(2, businessId);
            insert.bindInt64(3, *first);
            insert.step();
        }
    }
    if (old.payments != now.payments) {
        for (const auto &[rowid, paidAt, kurus] : now.payments) {
            Statement insert(c,
                QStringLiteral("INSERT INTO overdue_payment_figures (sale_row, business_id, "
                               "customer_id, paid_at, late_kurus) VALUES (?, ?, ?, ?, ?)"));
            insert.bindInt64(1, rowid);
            insert.bindText(2, businessId);
            insert.bindUtf8(3, customer);
            insert.bindInt64(4, paidAt);
            insert.bindInt64(5, kurus);
            insert.step();
        }
    }
}

/// Whether the build has reached the customer (a customer it has not reached is built by it).
bool builtAlready(SqliteConnection &c, QByteArrayView customer)
{
    Statement st(c,
        QStringLiteral("SELECT complete, built_upto IS NOT NULL AND built_upto >= ? FROM "
                       "overdue_figures_state WHERE id = 1"));
    st.bindUtf8(1, customer);
    if (!st.step())
        return false;
    return st.columnInt64(0) != 0 || st.columnInt64(1) != 0;
}

/// The rows of each table by key, so two readings compare row by row.
void inFixedOrder(OverdueFigureRows &rows)
{
    std::sort(rows.credits.begin(), rows.credits.end(),
        [](const auto &a, const auto &b) { return a.rowid < b.rowid; });
    std::sort(rows.customers.begin(), rows.customers.end(), [](const auto &a, const auto &b) {
        return std::tie(a.business, a.customer) < std::tie(b.business, b.customer);
    });
    std::sort(rows.days.begin(), rows.days.end(), [](const auto &a, const auto &b) {
        return std::tie(a.business, a.due) < std::tie(b.business, b.due);
    });
    std::sort(rows.spans.begin(), rows.spans.end(), [](const auto &a, const auto &b) {
        return std::tie(a.business, a.span) < std::tie(b.business, b.span);
    });
    std::sort(rows.payments.begin(), rows.payments.end(),
        [](const auto &a, const auto &b) { return a.rowid < b.rowid; });
}

} // namespace

bool isOverdueFiguresTable(const char *table)
{
    return std::strcmp(table, "overdue_credit_figures") == 0
        || std::strcmp(table, "overdue_customer_figures") == 0
        || std::strcmp(table, "overdue_day_figures") == 0
        || std::strcmp(table, "overdue_span_totals") == 0
        || std::strcmp(table, "overdue_span_fill") == 0
        || std::strcmp(table, "overdue_payment_figures") == 0;
}

double OverdueFiguresProgress::share() const
{
    if (complete || total <= 0)
        return 1.0;
    return std::clamp(double(built) / double(total), 0.0, 1.0);
}

void ensureOverdueFigures(SqliteConnection &c)
{
    const bool current = standsAsWritten(c, QStringLiteral("table"), tablesBeforeSpans())
        && standsAsWritten(c, QStringLiteral("index"), indexes())
        && standsAsWritten(c, QStringLiteral("trigger"), triggers())
        && c.scalar(QStringLiteral("SELECT COUNT(*) FROM overdue_figures_state")).toInt() == 1;
    if (current) {
        // Figures of a release before the spans' triggers keep standing; their spans are added
        // up again from their days (a row per due date read, however far the build has come).
        if (!standsAsWritten(c, QStringLiteral("table"), spanTables())
            || !standsAsWritten(c, QStringLiteral("trigger"), spanTriggers()) || spansOutOfStep(c))
            remakeSpans(c);
        dropEarlierSpans(c);
        if (hasEarlierKeeping(c))
            dropEarlierKeeping(c);
        return;
    }
    dropEarlierKeeping(c);
    dropEarlierSpans(c);
    for (const auto &[name, sql] : triggers() + spanTriggers())
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name));
    for (const auto &[name, sql] : tables())
        c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(name));
    for (const auto &[name, sql] : tables())
        c.exec(sql);
    for (const auto &[name, sql] : indexes())
        c.exec(sql);
    for (const auto &[name, sql] : triggers() + spanTriggers())
        c.exec(sql);
    // A ledger without customers has nothing to build: its figures are complete at once.
    const bool anyCustomer = c.scalar(QStringLiteral("SELECT 1 FROM customers LIMIT 1")).isValid();
    const qint64 total
        = anyCustomer ? c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toLongLong() : 0;
    c.execute(QStringLiteral("INSERT INTO overdue_figures_state (id, built_upto, built, total, "
                             "complete) VALUES (1, NULL, 0, ?, ?)"),
        { total, anyCustomer ? 0 : 1 });
}

void beginOverdueSpanFill(SqliteConnection &c)
{
    c.exec(QStringLiteral("DELETE FROM overdue_span_totals"));
    writeSpanFillMark(c, QByteArray(""), kFirstSpan);
}

bool fillOverdueSpans(SqliteConnection &c, qint64 days)
{
    std::optional<SpanFillMark> mark = spanFillMark(c);
    if (!mark)
        return true;
    // At least a span a job, so the fill always comes through.
    days = std::max<qint64>(days, 1);
    QByteArray business = mark->business;
    qint64 from = mark->span;
    qint64 read = 0;
    for (;;) {
        // The business's days from the span on, added up per span, until the job's share is read
        // and a span has ended.
        std::vector<std::pair<qint64, std::array<qint64, 3>>> sums;
        std::optional<qint64> stoppedAt;
        {
            Statement st(c,
                QStringLiteral("SELECT due, kurus, credits, first_customers FROM "
                               "overdue_day_figures WHERE business_id = ? AND due >= ? ORDER BY "
                               "due"));
            st.bindUtf8(1, business);
            st.bindInt64(2, spanStart(from));
            while (st.step()) {
                const qint64 span = spanOf(st.columnInt64(0));
                if (sums.empty() || sums.back().first != span) {
                    if (read >= days) {
                        stoppedAt = span;
                        break;
                    }
                    sums.push_back({ span, {} });
                }
                sums.back().second[0] += st.columnInt64(1);
                sums.back().second[1] += st.columnInt64(2);
                sums.back().second[2] += st.columnInt64(3);
                ++read;
            }
        }
        writeSpans(c, business, from, stoppedAt.value_or(kPastLastSpan), sums);
        if (stoppedAt) {
            writeSpanFillMark(c, business, *stoppedAt);
            return false;
        }
        // The next business with days; the spans of any business between them are left over
        // from writes meanwhile and go.
        std::optional<QByteArray> next;
        {
            Statement st(c,
                QStringLiteral("SELECT business_id FROM overdue_day_figures WHERE business_id > ? "
                               "ORDER BY business_id LIMIT 1"));
            st.bindUtf8(1, business);
            if (st.step())
                next = st.columnUtf8(0).toByteArray();
        }
        Statement drop(c,
            next ? QStringLiteral("DELETE FROM overdue_span_totals WHERE business_id > ? AND "
                                  "business_id < ?")
                 : QStringLiteral("DELETE FROM overdue_span_totals WHERE business_id > ?"));
        drop.bindUtf8(1, business);
        if (next)
            drop.bindUtf8(2, *next);
        drop.step();
        if (!next) {
            c.exec(QStringLiteral("DELETE FROM overdue_span_fill"));
            return true;
        }
        business = *next;
        from = kFirstSpan;
        if (read >= days) {
            writeSpanFillMark(c, business, from);
            return false;
        }
    }
}

bool overdueSpansFilling(SqliteConnection &c)
{
    try {
        return spanFillMark(c).has_value();
    } catch (const DbError &) {
        return false; // a file without the figures
    }
}

std::optional<OverdueFiguresProgress> overdueFiguresProgress(SqliteConnection &c)
{
    try {
        Statement st(c,
            QStringLiteral(
                "SELECT built, total, complete FROM overdue_figures_state WHERE id = 1"));
        if (!st.step())
            return std::nullopt;
        return OverdueFiguresProgress { st.columnInt64(0), st.columnInt64(1),
            st.columnInt64(2) != 0 };
    } catch (const DbError &) {
        return std::nullopt; // a file without the figures
    }
}

OverdueFiguresProgress buildOverdueFigures(SqliteConnection &c, int customers)
{
    std::optional<OverdueFiguresProgress> progress = overdueFiguresProgress(c);
    if (!progress || progress->complete)
        return progress.value_or(OverdueFiguresProgress { 0, 0, true });
    const QVariant upto = c.scalar(QStringLiteral("SELECT built_upto FROM overdue_figures_state"));
    QVector<QByteArray> ids;
    {
        Statement next(
            c, QStringLiteral("SELECT id FROM customers WHERE id > ? ORDER BY id LIMIT ?"));
        const QByteArray from = upto.isNull() ? QByteArray() : upto.toString().toUtf8();
        next.bindUtf8(1, from);
        next.bindInt64(2, customers);
        while (next.step())
            ids << next.columnUtf8(0).toByteArray();
    }
    for (const QByteArray &id : std::as_const(ids))
        keepOverdueFiguresOf(c, id);
    progress->built += ids.size();
    progress->complete = ids.size() < customers;
    if (progress->complete)
        progress->built = std::max(progress->built, progress->total);
    c.execute(QStringLiteral("UPDATE overdue_figures_state SET built_upto = ?, built = ?, total = "
                             "max(total, ?), complete = ?"),
        { ids.isEmpty() ? upto : QVariant(QString::fromUtf8(ids.last())), progress->built,
            progress->built, progress->complete ? 1 : 0 });
    progress->total = std::max(progress->total, progress->built);
    return *progress;
}

void keepOverdueFiguresOf(SqliteConnection &c, QByteArrayView customerId)
{
    const QByteArray customer = customerId.toByteArray();
    // Every business the customer has a ledger row or a figure in.
    QStringList businesses;
    {
        Statement st(c,
            QStringLiteral("SELECT business_id FROM credits WHERE customer_id = ? UNION SELECT "
                           "business_id FROM sales WHERE customer_id = ? UNION SELECT "
                           "business_id FROM overdue_customer_figures WHERE customer_id = ? "
                           "UNION SELECT business_id FROM overdue_payment_figures WHERE "
                           "customer_id = ?"));
        for (int i = 1; i <= 4; ++i)
            st.bindUtf8(i, customer);
        while (st.step()) {
            if (!st.columnIsNull(0))
                businesses << QString::fromUtf8(st.columnUtf8(0));
        }
    }
    std::vector<std::pair<CustomerFigures, CustomerFigures>> figures;
    for (const QString &business : std::as_const(businesses))
        figures.emplace_back(
            keptFigures(c, business, customer), ruleFigures(c, business, customer));
    for (qsizetype i = 0; i < businesses.size(); ++i)
        removeCustomer(
            c, businesses[i], customer, figures[size_t(i)].first, figures[size_t(i)].second);
    for (qsizetype i = 0; i < businesses.size(); ++i)
        addCustomer(
            c, businesses[i], customer, figures[size_t(i)].first, figures[size_t(i)].second);
}

void overdueTouched(SqliteConnection &c, QByteArrayView customer)
{
    if (builtAlready(c, customer))
        keepOverdueFiguresOf(c, customer);
}

void markOverdueFiguresUnbuilt(SqliteConnection &c)
{
    // Emptied whole, the days need not keep their spans row by row.
    for (const auto &[name, sql] : spanTriggers())
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name));
    c.exec(QStringLiteral("DELETE FROM overdue_credit_figures; DELETE FROM "
                          "overdue_customer_figures; DELETE FROM overdue_day_figures; DELETE FROM "
                          "overdue_span_totals; DELETE FROM overdue_span_fill; DELETE FROM "
                          "overdue_payment_figures"));
    for (const auto &[name, sql] : spanTriggers())
        c.exec(sql);
    c.exec(QStringLiteral("UPDATE overdue_figures_state SET built_upto = NULL, built = 0, total = "
                          "(SELECT COUNT(*) FROM customers), complete = 0 WHERE id = 1"));
}

void pauseOverdueFigures(SqliteConnection &c)
{
    markOverdueFiguresUnbuilt(c);
    for (const auto &[name, sql] : triggers())
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name));
}

void allocateCredits(SqliteConnection &c, const QString &businessId,
    std::optional<QByteArray> onlyCustomer,
    const std::function<void(const QByteArray &, const std::vector<AllocatedCredit> &)> &fn)
{
    const bool only = onlyCustomer.has_value();
    const QString customers = only ? QStringLiteral(" AND customer_id = ?") : QString();
    // The payments come in customer id order, the credits' order too, so each customer's pool
    // is met by stepping both reads side by side, added in the index's order. The statement
    // names its index where the ledger has it: another index of a customer's sales (by kind and
    // date) would read the rows themselves and add a pool in another order.
    const bool named
        = c.scalar(QStringLiteral("PRAGMA index_info(idx_sales_payments_by_customer)")).isValid();
    Statement payments(c,
        QStringLiteral("SELECT customer_id, total_amount FROM sales ")
            + (named ? QStringLiteral("INDEXED BY idx_sales_payments_by_customer ") : QString())
            + QStringLiteral("WHERE business_id = ? "
                             "AND sale_type = 'payment' AND deleted_at IS NULL AND "
                             "status <> 'cancelled' AND customer_id IS NOT NULL")
            + customers + QStringLiteral(" ORDER BY customer_id"));
    payments.bindText(1, businessId);
    if (only)
        payments.bindUtf8(2, *onlyCustomer);
    bool paymentsLeft = payments.step();
    const auto poolOf = [&](const QByteArray &customer) {
        const QByteArrayView wanted(customer);
        while (paymentsLeft && payments.columnUtf8(0) < wanted)
            paymentsLeft = payments.step();
        double pool = 0;
        while (paymentsLeft && payments.columnUtf8(0) == wanted) {
            pool += payments.columnDouble(1);
            paymentsLeft = payments.step();
        }
        return pool;
    };
    // The terms are spelled as the partial index spells them, and the order is the index's,
    // so SQLite reads the index alone.
    Statement credits(c,
        QStringLiteral("SELECT rowid, customer_id, COALESCE(due_date, created_at), "
                       "(due_date IS NOT NULL) * 2 + (status <> 'paid'), "
                       "total_amount - paid_amount FROM credits "
                       "WHERE business_id = ? AND deleted_at IS NULL AND status <> 'cancelled'")
            + customers + QStringLiteral(" ORDER BY customer_id, due_date"));
    credits.bindText(1, businessId);
    if (only)
        credits.bindUtf8(2, *onlyCustomer);

    std::vector<Claim> group;
    std::vector<AllocatedCredit> allocated;
    QByteArray current;
    const auto allocate = [&] {
        if (group.empty())
            return;
        // The index gives due-date order already; the sort settles equal due dates by the
        // order the credits were written in and puts credits without a due date last.
        std::sort(group.begin(), group.end(), allocatedBefore);
        double pool = poolOf(current);
        allocated.clear();
        for (Claim &claim : group) {
            const double take = std::min(pool, claim.open);
            claim.credit.remaining = claim.open - take;
            pool -= take;
            allocated.push_back(claim.credit);
        }
        fn(std::as_const(current), std::as_const(allocated));
        group.clear();
    };
    while (credits.step()) {
        const QByteArrayView customer = credits.columnUtf8(1);
        if (group.empty() || customer != QByteArrayView(current)) {
            allocate();
            current = customer.toByteArray();
        }
        const qint64 flags = credits.columnInt64(3);
        group.push_back({ { credits.columnInt64(0), credits.columnInt64(2), 0, (flags & 2) != 0,
                              (flags & 1) != 0 },
            std::max(0.0, credits.columnDouble(4)) });
    }
    allocate();
}

OverdueFigureRows keptOverdueFigures(SqliteConnection &c)
{
    OverdueFigureRows rows;
    for (const Row &r : c.query(QStringLiteral(
             "SELECT credit_row, business_id, customer_id, due, remaining, kurus FROM "
             "overdue_credit_figures ORDER BY credit_row")))
        rows.credits.push_back({ r.at(0).toLongLong(), r.at(1).toString(), r.at(2).toString(),
            r.at(3).toLongLong(), r.at(4).toDouble(), r.at(5).toLongLong() });
    for (const Row &r : c.query(QStringLiteral("SELECT business_id, customer_id, first_due FROM "
                                               "overdue_customer_figures ORDER BY business_id, "
                                               "customer_id")))
        rows.customers.push_back({ r.at(0).toString(), r.at(1).toString(), r.at(2).toLongLong() });
    for (const Row &r : c.query(QStringLiteral("SELECT business_id, due, kurus, credits, "
                                               "first_customers FROM overdue_day_figures ORDER "
                                               "BY business_id, due")))
        rows.days.push_back({ r.at(0).toString(), r.at(1).toLongLong(), r.at(2).toLongLong(),
            r.at(3).toLongLong(), r.at(4).toLongLong() });
    for (const Row &r : c.query(QStringLiteral("SELECT business_id, span, kurus, credits, "
                                               "first_customers FROM overdue_span_totals")))
        rows.spans.push_back({ r.at(0).toString(), r.at(1).toLongLong(), r.at(2).toLongLong(),
            r.at(3).toLongLong(), r.at(4).toLongLong() });
    for (const Row &r : c.query(
             QStringLiteral("SELECT sale_row, business_id, customer_id, paid_at, late_kurus FROM "
                            "overdue_payment_figures ORDER BY sale_row")))
        rows.payments.push_back({ r.at(0).toLongLong(), r.at(1).toString(), r.at(2).toString(),
            r.at(3).toLongLong(), r.at(4).toLongLong() });
    inFixedOrder(rows);
    return rows;
}

OverdueFigureRows wholeOverdueFigures(SqliteConnection &c)
{
    OverdueFigureRows rows;
    std::map<std::pair<QString, qint64>, OverdueFigureRows::Day> days;
    QSet<QString> live;
    for (const Row &r :
        c.query(QStringLiteral("SELECT id FROM customers WHERE deleted_at IS NULL")))
        live.insert(r.at(0).toString());
    QStringList businesses;
    for (const Row &r : c.query(QStringLiteral("SELECT DISTINCT business_id FROM credits UNION "
                                               "SELECT DISTINCT business_id FROM sales")))
        if (!r.at(0).isNull())
            businesses << r.at(0).toString();
    for (const QString &business : std::as_const(businesses)) {
        allocateCredits(c, business, std::nullopt,
            [&](const QByteArray &customerId, const std::vector<AllocatedCredit> &credits) {
                const QString customer = QString::fromUtf8(customerId);
                if (!live.contains(customer))
                    return;
                std::optional<qint64> first;
                for (const AllocatedCredit &credit : credits) {
                    if (!credit.listable || !credit.dated
                        || credit.remaining <= kOverdueListedAbove)
                        continue;
                    const qint64 kurus = toKurus(credit.remaining);
                    rows.credits.push_back(
                        { credit.rowid, business, customer, credit.key, credit.remaining, kurus });
                    auto &day = days[{ business, credit.key }];
                    day.business = business;
                    day.due = credit.key;
                    day.kurus += kurus;
                    day.credits += 1;
                    first = first ? std::min(*first, credit.key) : credit.key;
                }
                if (first) {
                    rows.customers.push_back({ business, customer, *first });
                    auto &day = days[{ business, *first }];
                    day.business = business;
                    day.due = *first;
                    day.firstCustomers += 1;
                }
            });
        QVector<QByteArray> payers;
        {
            Statement st(c,
                QStringLiteral("SELECT DISTINCT customer_id FROM sales WHERE business_id = ? AND "
                               "sale_type = 'payment' AND customer_id IS NOT NULL"));
            st.bindText(1, business);
            while (st.step())
                payers << st.columnUtf8(0).toByteArray();
        }
        for (const QByteArray &payer : std::as_const(payers)) {
            CustomerFigures figures;
            latePayments(c, business, payer, figures);
            for (const auto &[rowid, paidAt, kurus] : figures.payments)
                rows.payments.push_back(
                    { rowid, business, QString::fromUtf8(payer), paidAt, kurus });
        }
    }
    std::map<std::pair<QString, qint64>, OverdueFigureRows::Span> spans;
    for (const auto &[key, day] : days) {
        rows.days.push_back(day);
        auto &span = spans[{ day.business, spanOf(day.due) }];
        span.business = day.business;
        span.span = spanOf(day.due);
        span.kurus += day.kurus;
        span.credits += day.credits;
        span.firstCustomers += day.firstCustomers;
    }
    for (const auto &[key, span] : spans)
        rows.spans.push_back(span);
    inFixedOrder(rows);
    return rows;
}

OverdueDueSums overdueDueSums(
    SqliteConnection &c, const QString &businessId, std::optional<qint64> from, qint64 bound)
{
    OverdueDueSums sums;
    const auto add = [&](Statement &st) {
        if (st.step()) {
            sums.kurus += st.columnInt64(0);
            sums.credits += st.columnInt64(1);
            sums.firstCustomers += st.columnInt64(2);
        }
    };
    const auto addDays = [&](std::optional<qint64> low, qint64 high) {
        if (low && *low >= high)
            return;
        Statement st(c,
            QStringLiteral("SELECT COALESCE(SUM(kurus), 0), COALESCE(SUM(credits), 0), "
                           "COALESCE(SUM(first_customers), 0) FROM overdue_day_figures WHERE "
                           "business_id = ? AND due >= ? AND due < ?"));
        st.bindText(1, businessId);
        st.bindInt64(2, low.value_or(std::numeric_limits<qint64>::min()));
        st.bindInt64(3, high);
        add(st);
    };
    // The whole spans within the range: those from the first one starting at or after `from` to
    // the one holding `bound`, not included. The due dates before and after them are read by day.
    // Spans still being added up (spansKnownBelow) are read by day too.
    const qint64 endWhole = std::min(spanOf(bound), spansKnownBelow(c, businessId));
    const qint64 firstWhole
        = from ? spanOf(*from - 1) + 1 : std::numeric_limits<qint64>::min() / kOverdueSpanSeconds;
    if (firstWhole >= endWhole) {
        addDays(from, bound);
        return sums;
    }
    Statement st(c,
        QStringLiteral("SELECT COALESCE(SUM(kurus), 0), COALESCE(SUM(credits), 0), "
                       "COALESCE(SUM(first_customers), 0) FROM overdue_span_totals WHERE "
                       "business_id = ? AND span >= ? AND span < ?"));
    st.bindText(1, businessId);
    st.bindInt64(2, firstWhole);
    st.bindInt64(3, endWhole);
    add(st);
    if (from)
        addDays(from, firstWhole * kOverdueSpanSeconds);
    addDays(endWhole * kOverdueSpanSeconds, bound);
    return sums;
}

} // namespace kp::db
