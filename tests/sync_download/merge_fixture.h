#pragma once

// A ledger with one business ("B" of user "U"), a customer, a credit and a supplier to hang
// rows on, and small helpers to merge server rows into it and read columns back.

#include "database/sqlite_connection.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"
#include "sync/downloaded_row_merge.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace kp::test {

/// Unix seconds of a UTC wall-clock time on 1 March 2025.
inline qint64 secondsAt(int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2025, 3, 1), QTime(hour, minute, second), Qt::UTC).toSecsSinceEpoch();
}

/// The server's text of that time, with an optional fraction.
inline QString serverTime(int hour, int minute = 0, int second = 0, const QString &fraction = {})
{
    return QStringLiteral("2025-03-01T%1:%2:%3%4Z")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'))
        .arg(fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction);
}

class MergeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ledger.exec(QStringLiteral("INSERT INTO businesses (id, user_id, name, needs_sync) "
                                   "VALUES ('B', 'U', 'Dükkan', 0)"));
        ledger.exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name) "
                                   "VALUES ('C0', 'U', 'B', 'Ayşe')"));
        ledger.exec(QStringLiteral("INSERT INTO credits (id, user_id, business_id, customer_id, "
                                   "total_amount) VALUES ('CR0', 'U', 'B', 'C0', 10)"));
        ledger.exec(QStringLiteral("INSERT INTO suppliers (id, user_id, business_id, name) "
                                   "VALUES ('S0', 'U', 'B', 'Toptancı')"));
    }

    /// Merges one row as a download page of its own.
    void merge(const QString &table, const QJsonObject &row)
    {
        ledger.sync([&](db::SqliteConnection &c) {
            db::inTransaction(c, [&] {
                sync::mergeDownloadedRow(c, table, row, sync::MergeContext { "B", now });
            });
        });
    }

    QVariant column(const QString &table, const QString &id, const QString &column)
    {
        return ledger.scalar(
            QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(column, table), { id });
    }

    int conflictsOf(const QString &id)
    {
        return ledger.count(
            QStringLiteral("SELECT COUNT(*) FROM sync_conflicts WHERE record_id = ?"), { id });
    }

    /// Queues an upload of the row, live or dead, as the action queue writes it.
    void queueUpsert(
        const QString &actionId, const QString &table, const QString &id, bool dead = false)
    {
        const QString payload = QStringLiteral("{\"table\":\"%1\",\"data\":{\"id\":\"%2\","
                                               "\"updated_at\":\"2025-03-01T10:00:00.000Z\"},"
                                               "\"action_id\":\"%3\"}")
                                    .arg(table, id, actionId);
        const qint64 nextTry = dead
            ? QDateTime(QDate(9000, 1, 1), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch()
            : secondsAt(10);
        ledger.exec(QStringLiteral("INSERT INTO action_queue (id, action_type, payload, "
                                   "next_try_at) VALUES (?, 'sync-upsert', ?, ?)"),
            { actionId, payload, nextTry });
    }

    QStringList actionIds()
    {
        QStringList ids;
        ledger.sync([&](db::SqliteConnection &c) {
            for (const db::Row &r :
                c.query(QStringLiteral("SELECT id FROM action_queue ORDER BY id")))
                ids << r.at(0).toString();
        });
        return ids;
    }

    TestLedger ledger;
    QDateTime now = QDateTime(QDate(2025, 3, 1), QTime(15, 0), Qt::UTC);
};

} // namespace kp::test
