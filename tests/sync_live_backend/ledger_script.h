#pragma once

// Random writes of a shop on one device's ledger, the way its screens make them: customers made,
// renamed and deleted with their own upload mark, and credits, payments, note edits and sale
// deletions through the ledger's one write path (TransactionRepository). After each write the
// versions of the rows it touched are read back, so a test can tell which write is the latest
// of each row over every device. Used by the convergence run and by its child device program.

#include "features/ledger/transaction_repository.h"
#include "support/await_task.h"
#include "support/test_ledger.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <functional>

#include <map>
#include <random>
#include <vector>

namespace kp::test {

/// One version of a row as a ledger held it right after a write.
struct RowVersion
{
    QString key; // "customers/<id>" or "sales/<id>"
    qint64 stamp = 0;
    bool deleted = false;
    /// For an edit of an existing customer: the stamp of the version it was made from; -1 for
    /// any other write.
    qint64 base = -1;
    /// The compared columns, "|"-joined.
    QString text;

    /// "seen <key> <stamp> <deleted> <base> <text>", the form a child program prints.
    QString line() const
    {
        return QStringLiteral("seen %1 %2 %3 %4 %5")
            .arg(key)
            .arg(stamp)
            .arg(deleted ? 1 : 0)
            .arg(base)
            .arg(text);
    }
    static RowVersion fromLine(const QString &line)
    {
        const QStringList parts = line.split(QLatin1Char(' '));
        RowVersion v;
        if (parts.size() < 5)
            return v;
        v.key = parts[1];
        v.stamp = parts[2].toLongLong();
        v.deleted = parts[3] == QStringLiteral("1");
        v.base = parts[4].toLongLong();
        v.text = line.section(QLatin1Char(' '), 5);
        return v;
    }
};

/// The compared columns of customers and sales as SQL over a ledger (l) or the server (by JSON).
inline QString customerColumnsSql()
{
    return QStringLiteral("name || '|' || COALESCE(phone, '')");
}
inline QString saleColumnsSql()
{
    return QStringLiteral(
        "customer_id || '|' || sale_type || '|' || CAST(round(total_amount * 100) "
        "AS INTEGER) || '|' || status || '|' || COALESCE(notes, '')");
}

/// The row's version as the ledger holds it now; an empty key when the ledger lacks it.
inline RowVersion readVersion(TestLedger &ledger, const QString &key)
{
    const QString table = key.section(QLatin1Char('/'), 0, 0);
    const QString id = key.section(QLatin1Char('/'), 1);
    const QString columns
        = table == QStringLiteral("customers") ? customerColumnsSql() : saleColumnsSql();
    const QString row = ledger
                            .scalar(QStringLiteral("SELECT updated_at || ' ' || (deleted_at IS NOT "
                                                   "NULL) || ' ' || %1 FROM %2 WHERE id = ?")
                                        .arg(columns, table),
                                { id })
                            .toString();
    RowVersion v;
    if (row.isEmpty())
        return v;
    v.key = key;
    v.stamp = row.section(QLatin1Char(' '), 0, 0).toLongLong();
    v.deleted = row.section(QLatin1Char(' '), 1, 1) == QStringLiteral("1");
    v.text = row.section(QLatin1Char(' '), 2);
    return v;
}

/// What every device must end with, from every version seen: the latest stamp decides a row's
/// columns, a deletion always wins and so does a sale's cancel (its status stays "cancelled",
/// the latest version's other columns still count).
class ExpectedRows
{
public:
    void see(const RowVersion &v)
    {
        if (v.key.isEmpty())
            return;
        Entry &e = m_rows[v.key];
        e.deleted = e.deleted || v.deleted;
        e.cancelled
            = e.cancelled || v.text.section(QLatin1Char('|'), 3, 3) == QLatin1String("cancelled");
        if (v.stamp > e.stamp) {
            e.stamp = v.stamp;
            e.text = v.text;
        }
    }
    /// Keeps an edit of an existing customer made on `device`, for lostEdits.
    void seeEdit(const QString &device, const RowVersion &v)
    {
        see(v);
        if (!v.key.isEmpty() && v.base >= 0)
            m_edits[{ device, v.key }].push_back(v);
    }
    /// "id|<columns>|0" for a live row, "id|-|1" for a deleted one, in id order.
    QStringList rows(const QString &table) const
    {
        QStringList out;
        const QString prefix = table + QLatin1Char('/');
        for (const auto &[key, e] : m_rows) {
            if (!key.startsWith(prefix))
                continue;
            QString text = e.text;
            if (e.cancelled && table == QLatin1String("sales")) {
                QStringList fields = text.split(QLatin1Char('|'));
                fields[3] = QStringLiteral("cancelled");
                text = fields.join(QLatin1Char('|'));
            }
            out << key.mid(prefix.size()) + QLatin1Char('|')
                    + (e.deleted ? QStringLiteral("-|1") : text + QStringLiteral("|0"));
        }
        return out;
    }
    /// The latest customer edit of each device that no row holds and nobody saw: not in the
    /// final row (`finalText` of the key, empty for a deleted row), not written over by an edit
    /// made from a version at or after it, and not a conflict of the device that made it
    /// (`conflicts` of the device: "key text" entries). "device key text" per lost edit.
    QStringList lostEdits(const std::function<QString(const QString &)> &finalText,
        const std::function<QStringList(const QString &)> &conflicts) const
    {
        QStringList lost;
        for (const auto &[where, edits] : m_edits) {
            const auto &[device, key] = where;
            const RowVersion &last = edits.back();
            const QString final = finalText(key);
            if (final.isEmpty() || final == last.text)
                continue;
            bool seen = false;
            for (const auto &[otherWhere, others] : m_edits)
                for (const RowVersion &o : others)
                    seen = seen || (otherWhere.second == key && o.base >= last.stamp);
            if (seen || conflicts(device).contains(key + QLatin1Char(' ') + last.text))
                continue;
            QStringList history;
            for (const auto &[otherWhere, others] : m_edits)
                for (const RowVersion &o : others)
                    if (otherWhere.second == key)
                        history << QStringLiteral("%1@%2 from %3: %4")
                                       .arg(otherWhere.first)
                                       .arg(o.stamp)
                                       .arg(o.base)
                                       .arg(o.text);
            lost << device + QLatin1Char(' ') + key + QLatin1Char(' ') + last.text
                    + QStringLiteral(" (final ") + final + QStringLiteral("; edits ")
                    + history.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        return lost;
    }

private:
    struct Entry
    {
        qint64 stamp = 0;
        bool deleted = false;
        bool cancelled = false;
        QString text;
    };
    std::map<QString, Entry> m_rows;
    std::map<std::pair<QString, QString>, std::vector<RowVersion>> m_edits;
};

/// The ledger's customer conflicts as "customers/<id> <name>|<phone>" of the replaced version.
inline QStringList customerConflicts(TestLedger &ledger)
{
    QStringList out;
    const QString all = ledger
                            .scalar(QStringLiteral("SELECT group_concat(record_id || ' ' || "
                                                   "local_data, char(10)) FROM sync_conflicts "
                                                   "WHERE table_name = 'customers'"))
                            .toString();
    for (const QString &line : all.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject row = QJsonDocument::fromJson(line.section(QLatin1Char(' '), 1).toUtf8())
                                    .object()
                                    .value(QStringLiteral("row"))
                                    .toObject();
        out << QStringLiteral("customers/") + line.section(QLatin1Char(' '), 0, 0)
                + QLatin1Char(' ') + row.value(QStringLiteral("name")).toString() + QLatin1Char('|')
                + row.value(QStringLiteral("phone")).toString();
    }
    return out;
}

/// A ledger's rows of customers or sales in the form ExpectedRows::rows answers; credits and
/// sale_items as "id|deleted".
inline QStringList heldRows(TestLedger &ledger, const QString &table)
{
    QString row;
    if (table == QStringLiteral("customers") || table == QStringLiteral("sales"))
        row = QStringLiteral("id || '|' || CASE WHEN deleted_at IS NULL THEN %1 || '|0' ELSE "
                             "'-|1' END")
                  .arg(table == QStringLiteral("customers") ? customerColumnsSql()
                                                            : saleColumnsSql());
    else
        row = QStringLiteral("id || '|' || (deleted_at IS NOT NULL)");
    return ledger
        .scalar(QStringLiteral("SELECT group_concat(r, ';') FROM (SELECT %1 AS r FROM %2 ORDER BY "
                               "id)")
                    .arg(row, table))
        .toString()
        .split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

/// Live customers whose balance differs from the rebuild of their live sales.
inline int balanceMismatches(TestLedger &ledger)
{
    return ledger.count(QStringLiteral(
        "SELECT COUNT(*) FROM customers c WHERE c.deleted_at IS NULL AND abs(c.balance - "
        "(c.opening_balance + (SELECT COALESCE(SUM(CASE s.sale_type WHEN 'credit' THEN "
        "s.total_amount WHEN 'payment' THEN -s.total_amount ELSE 0 END), 0) FROM sales s WHERE "
        "s.customer_id = c.id AND s.deleted_at IS NULL AND s.status != 'cancelled'))) > 0.005"));
}

/// The tables the random writes touch, each with an upload mark.
inline const QStringList &scriptTables()
{
    static const QStringList tables { QStringLiteral("customers"), QStringLiteral("sales"),
        QStringLiteral("credits"), QStringLiteral("sale_items") };
    return tables;
}

/// Rows of the script's tables still waiting for upload on the ledger.
inline int waitingRows(TestLedger &ledger)
{
    int n = 0;
    for (const QString &t : scriptTables())
        n += ledger.count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE needs_sync = 1").arg(t));
    return n;
}

/// What waits for upload, table by table, and the queue's actions, for a failure message.
inline QString waitingReport(TestLedger &ledger)
{
    QStringList parts;
    for (const QString &t : scriptTables())
        parts << t + QLatin1Char(' ')
                + ledger
                      .scalar(QStringLiteral("SELECT group_concat(id, ',') FROM %1 WHERE "
                                             "needs_sync = 1")
                                  .arg(t))
                      .toString();
    parts << QStringLiteral("queue ")
            + ledger
                  .scalar(QStringLiteral("SELECT group_concat(action_type || ':' || attempt_count "
                                         "|| ':' || COALESCE(last_error, '') || ':' || "
                                         "substr(payload, 1, 120), ' ## ') FROM action_queue"))
                  .toString();
    return parts.join(QStringLiteral("\n"));
}

class LedgerScript
{
public:
    /// Writes as `owner` in business "B" with stamps from `clock`; new ids start with prefix.
    LedgerScript(TestLedger &ledger, FakeClock &clock, QString owner, QString prefix)
        : m_ledger(ledger)
        , m_clock(clock)
        , m_owner(std::move(owner))
        , m_prefix(std::move(prefix))
        , m_repository(ledger.handle(), clock, IdSource::system())
    {
        m_repository.setSignedInUser([owner = m_owner] { return std::optional<QString>(owner); });
    }

    /// One random write at the clock's time; the versions of the rows it touched.
    QList<RowVersion> write(std::mt19937 &rng)
    {
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        const QStringList customers = ids(QStringLiteral("customers"));
        const QStringList sales = ids(QStringLiteral("sales"));
        const qint64 stamp = m_clock.now().toSecsSinceEpoch();
        int kind = customers.isEmpty() ? 0 : pick(14);
        if (kind >= 10 && sales.isEmpty())
            kind = 7;
        QStringList touched;
        qint64 base = -1;
        if (kind < 3) {
            const QString id = m_prefix + QString::number(m_made++).rightJustified(3, QChar('0'));
            m_ledger.exec(
                QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, needs_sync, "
                               "created_at, updated_at) VALUES (?, ?, 'B', ?, 1, ?, ?)"),
                { id, m_owner, QStringLiteral("Müşteri %1").arg(stamp), stamp, stamp });
            touched << QStringLiteral("customers/") + id;
        } else if (kind < 6) {
            // A rename or a new phone, written as the edit screen writes it.
            const QString id = customers[pick(int(customers.size()))];
            base = readVersion(m_ledger, QStringLiteral("customers/") + id).stamp;
            m_ledger.exec(kind < 5
                    ? QStringLiteral("UPDATE customers SET name = ?, updated_at = ?, needs_sync "
                                     "= 1 WHERE id = ?")
                    : QStringLiteral("UPDATE customers SET phone = ?, updated_at = ?, needs_sync "
                                     "= 1 WHERE id = ?"),
                { kind < 5 ? QStringLiteral("Ad %1").arg(stamp)
                           : QStringLiteral("0532%1").arg(stamp % 10'000'000),
                    stamp, id });
            touched << QStringLiteral("customers/") + id;
        } else if (kind < 7) {
            const QString id = customers[pick(int(customers.size()))];
            m_ledger.exec(QStringLiteral("UPDATE customers SET deleted_at = ?, updated_at = ?, "
                                         "is_active = 0, needs_sync = 1 WHERE id = ?"),
                { stamp, stamp, id });
            touched << QStringLiteral("customers/") + id;
        } else if (kind < 10) {
            const QString customer = customers[pick(int(customers.size()))];
            const double amount = 1 + pick(100);
            Result<QString> made = kind < 9
                ? awaitTask(m_repository.createCreditSale(CreditSaleInput { .businessId = "B",
                    .customerId = customer,
                    .lines = { SaleLineInput { .productName = QStringLiteral("Ekmek"),
                        .quantity = 1,
                        .unitPrice = amount } },
                    .userId = m_owner }))
                : awaitTask(m_repository.createPaymentSale(PaymentInput { .businessId = "B",
                    .customerId = customer,
                    .paymentMethod = QStringLiteral("cash"),
                    .userId = m_owner,
                    .amount = amount }));
            if (made.isSuccess())
                touched << QStringLiteral("sales/") + made.value();
            touched << QStringLiteral("customers/") + customer;
        } else {
            const QString sale = sales[pick(int(sales.size()))];
            const QString customer
                = m_ledger
                      .scalar(
                          QStringLiteral("SELECT customer_id FROM sales WHERE id = ?"), { sale })
                      .toString();
            if (kind < 12)
                awaitTask(m_repository.updateSaleNote(sale, QStringLiteral("Not %1").arg(stamp)));
            else if (kind < 13)
                awaitTask(m_repository.cancelSale(sale));
            else
                awaitTask(m_repository.deleteSale(sale));
            touched << QStringLiteral("sales/") + sale << QStringLiteral("customers/") + customer;
        }
        QList<RowVersion> seen;
        for (const QString &key : touched)
            seen << readVersion(m_ledger, key);
        if (base >= 0 && !seen.isEmpty())
            seen.first().base = base;
        return seen;
    }

    /// The ids of the table's live rows on this device, in id order.
    QStringList ids(const QString &table)
    {
        return m_ledger
            .scalar(QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM %1 WHERE "
                                   "deleted_at IS NULL ORDER BY id)")
                        .arg(table))
            .toString()
            .split(QLatin1Char(','), Qt::SkipEmptyParts);
    }

private:
    TestLedger &m_ledger;
    FakeClock &m_clock;
    QString m_owner;
    QString m_prefix;
    TransactionRepository m_repository;
    int m_made = 0;
};

} // namespace kp::test
