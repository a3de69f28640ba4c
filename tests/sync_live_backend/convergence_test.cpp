// Two devices of one business write a few hundred random changes (customers made, renamed and
// deleted, credits and payments) while the gateway fails requests with 5xx answers, drops
// connections, delays answers and drops the live sockets. After the faults end and each queue
// has sent what it holds, both devices and the backend hold the same rows, each row as its
// latest write left it, no deleted row alive again, and every balance equal to the rebuild.
// Each seed is printed when it fails.

#include "client_fixture.h"
#include "live_device.h"

#include "support/await_task.h"
#include "support/settle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <map>
#include <random>

using namespace kp;
using namespace kp::sync;
using namespace kp::test;
using kpb::test::row;

namespace {

const QString kEmail = QStringLiteral("yakinsama@example.com");

/// The rows only one side holds, for a failure message.
std::string difference(const QStringList &actual, const QStringList &expected)
{
    QStringList onlyActual, onlyExpected;
    for (const QString &r : actual)
        if (!expected.contains(r))
            onlyActual << r;
    for (const QString &r : expected)
        if (!actual.contains(r))
            onlyExpected << r;
    return ("held but not expected: " + onlyActual.join(", ")
        + "\nexpected but not held: " + onlyExpected.join(", "))
        .toStdString();
}

/// What the writes left, row by row: the latest stamp decides, a deletion always wins.
struct ExpectedCustomer
{
    QString name;
    qint64 stamp = 0;
    bool deleted = false;
};

class ConvergenceTest : public LiveDevicesTest, public ::testing::WithParamInterface<unsigned>
{
protected:
    void SetUp() override
    {
        LiveDevicesTest::SetUp();
        if (!HasFatalFailure())
            startDevices(kEmail);
    }

    void pump(int rounds)
    {
        settleRounds(rounds, [&] {
            for (auto &d : m_devices)
                d->ledger.flush();
        });
    }

    /// Lets both devices run for a while of real time: the pace of a person using them, so
    /// uploads, live changes and retries happen between the writes.
    void runFor(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            for (auto &d : m_devices)
                d->ledger.flush();
        }
    }

    /// Rows of a device: "id|name|0" for a live customer and "id|-|1" for a deleted one (what a
    /// deleted row last carried is no one's concern), "id|customer|type|amount|deleted" for
    /// sales, in id order.
    QStringList localCustomers(Device &d)
    {
        return d.ledger
            .scalar("SELECT group_concat(r, ';') FROM (SELECT id || '|' || CASE WHEN deleted_at "
                    "IS NULL THEN name || '|0' ELSE '-|1' END AS r FROM customers ORDER BY id)")
            .toString()
            .split(';', Qt::SkipEmptyParts);
    }
    QStringList localSales(Device &d)
    {
        return d.ledger
            .scalar("SELECT group_concat(r, ';') FROM (SELECT id || '|' || customer_id || '|' || "
                    "sale_type || '|' || CAST(total_amount AS INTEGER) || '|' || "
                    "(deleted_at IS NOT NULL) AS r FROM sales ORDER BY id)")
            .toString()
            .split(';', Qt::SkipEmptyParts);
    }
    QStringList serverCustomers()
    {
        QStringList out;
        const auto r = call("GET", "/rest/v1/customers?select=id,name,deleted_at&order=id.asc", {},
            tokenFor(m_owner));
        for (const QJsonValue &v : r.json.array()) {
            const QJsonObject o = v.toObject();
            out << o.value("id").toString() + '|'
                    + (o.value("deleted_at").isNull() ? o.value("name").toString() + "|0"
                                                      : QStringLiteral("-|1"));
        }
        return out;
    }
};

} // namespace

TEST_P(ConvergenceTest, TwoDevicesUnderFaultsEndWithTheSameRows)
{
    const unsigned seed = GetParam();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };

    std::map<QString, ExpectedCustomer> customers;
    std::map<QString, int> madeOn; // customer id -> device index
    int crossDeviceChanges = 0;
    std::map<QString, QString> sales; // id -> "customer|type|amount|0"
    // Stamps strictly increase over both devices, so "the latest write" is one write.
    qint64 stamp = QDateTime::currentSecsSinceEpoch() - 100'000;
    const char *targets[] = { "table:customers", "table:sales" };
    const int operations = 200;
    int made = 0;

    for (int op = 0; op < operations; ++op) {
        const int on = pick(2);
        Device &d = *m_devices[on];
        ++stamp;
        // The rows this device knows and may still change.
        const QStringList known = d.ledger
                                      .scalar("SELECT group_concat(id) FROM customers WHERE "
                                              "deleted_at IS NULL")
                                      .toString()
                                      .split(',', Qt::SkipEmptyParts);
        const int kind = known.isEmpty() ? 0 : pick(10);
        if (kind < 3) {
            const QString id = QStringLiteral("c%1-%2").arg(seed).arg(made++, 3, 10, QChar('0'));
            const QString name = QStringLiteral("Müşteri %1").arg(op);
            d.ledger.exec("INSERT INTO customers (id, user_id, business_id, name, needs_sync, "
                          "created_at, updated_at) VALUES (?, ?, 'B', ?, 1, ?, ?)",
                { id, m_owner, name, stamp, stamp });
            customers[id] = { name, stamp, false };
            madeOn[id] = on;
        } else if (kind < 6) {
            const QString id = known[pick(int(known.size()))];
            crossDeviceChanges += madeOn[id] != on ? 1 : 0;
            const QString name = QStringLiteral("Ad %1").arg(op);
            d.ledger.exec(
                "UPDATE customers SET name = ?, updated_at = ?, needs_sync = 1 WHERE id = ?",
                { name, stamp, id });
            ExpectedCustomer &e = customers[id];
            if (stamp > e.stamp) {
                e.name = name;
                e.stamp = stamp;
            }
        } else if (kind < 7) {
            const QString id = known[pick(int(known.size()))];
            crossDeviceChanges += madeOn[id] != on ? 1 : 0;
            d.ledger.exec("UPDATE customers SET deleted_at = ?, updated_at = ?, is_active = 0, "
                          "needs_sync = 1 WHERE id = ?",
                { stamp, stamp, id });
            customers[id].deleted = true;
        } else {
            const QString customer = known[pick(int(known.size()))];
            const QString id = QStringLiteral("s%1-%2").arg(seed).arg(op, 3, 10, QChar('0'));
            const QString type = kind < 9 ? QStringLiteral("credit") : QStringLiteral("payment");
            const int amount = 1 + pick(100);
            d.ledger.exec("INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, "
                          "sale_type, total_amount, needs_sync, created_at, updated_at) VALUES "
                          "(?, ?, 'B', ?, ?, ?, ?, 1, ?, ?)",
                { id, m_owner, customer, QStringLiteral("S-") + id, type, amount, stamp, stamp });
            sales[id] = customer + '|' + type + '|' + QString::number(amount) + "|0";
        }
        // Now and then the network misbehaves.
        switch (pick(12)) {
        case 0:
            addFault({ { "target", targets[pick(2)] }, { "status", 503 }, { "remaining", 2 } });
            break;
        case 1:
            addFault({ { "target", targets[pick(2)] }, { "drop", true } });
            break;
        case 2:
            addFault({ { "target", targets[pick(2)] }, { "delay_ms", 300 } });
            break;
        case 3:
            call("POST", "/__control/realtime", kpb::test::compact({ { "action", "drop" } }));
            break;
        default:
            break;
        }
        // A person's pace, with a pause now and then in which the nudgers upload.
        runFor(op % 50 == 49 ? 3000 : 15);
    }

    // The devices did work on each other's rows, not only on their own. How many depends on how
    // far rows had spread when each write was drawn, which a busy machine slows down: ask for
    // some, not for a figure.
    EXPECT_GT(crossDeviceChanges, 0)
        << "server " << serverCustomers().size() << " a "
        << m_devices[0]->count("SELECT COUNT(*) FROM customers") << " b "
        << m_devices[1]->count("SELECT COUNT(*) FROM customers") << " a waiting "
        << m_devices[0]->count("SELECT COUNT(*) FROM customers WHERE needs_sync = 1") << " heard a "
        << m_devices[0]->heard.size() << " actions a "
        << m_devices[0]->count("SELECT COUNT(*) FROM action_queue") << " log "
        << call("GET", "/__control/requests").json.array().size();

    // The network heals; each queue sends what it still holds, retries brought forward.
    call("DELETE", "/__control/faults");
    const auto settled = [&] {
        for (auto &d : m_devices) {
            if (d->count("SELECT (SELECT COUNT(*) FROM customers WHERE needs_sync = 1) + "
                         "(SELECT COUNT(*) FROM sales WHERE needs_sync = 1)")
                != 0)
                return false;
        }
        return true;
    };
    for (int round = 0; round < 20 && !settled(); ++round) {
        for (auto &d : m_devices) {
            d->queueClock.advance(3 * 3600 * 1000);
            awaitTask(d->sync->uploadAllExclusive(QStringLiteral("B")));
            awaitTask(d->queue->processQueue());
        }
        pump(20);
    }
    ASSERT_TRUE(settled()) << "rows still waiting for upload after the network healed";
    // A full download on each device brings whatever the live channels missed.
    for (auto &d : m_devices) {
        const auto downloaded = awaitTask(d->sync->downloadAllExclusive(QStringLiteral("B")));
        ASSERT_TRUE(downloaded.isSuccess()) << qPrintable(downloaded.failure().toString());
    }

    QStringList expectedCustomers;
    for (const auto &[id, e] : customers)
        expectedCustomers << id + '|' + (e.deleted ? QStringLiteral("-|1") : e.name + "|0");
    QStringList expectedSales;
    for (const auto &[id, s] : sales)
        expectedSales << id + '|' + s;
    const QStringList onServer = serverCustomers();
    EXPECT_TRUE(onServer == expectedCustomers) << "server\n"
                                               << difference(onServer, expectedCustomers);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "device a" : "device b");
        const QStringList held = localCustomers(*m_devices[i]);
        EXPECT_TRUE(held == expectedCustomers) << difference(held, expectedCustomers);
        const QStringList heldSales = localSales(*m_devices[i]);
        EXPECT_TRUE(heldSales == expectedSales) << difference(heldSales, expectedSales);
        // Every live customer's balance is the rebuild of its live sales.
        EXPECT_EQ(m_devices[i]->count(
                      "SELECT COUNT(*) FROM customers c WHERE c.deleted_at IS NULL AND "
                      "abs(c.balance - (c.opening_balance + (SELECT COALESCE(SUM(CASE s.sale_type "
                      "WHEN 'credit' THEN s.total_amount WHEN 'payment' THEN -s.total_amount ELSE "
                      "0 END), 0) FROM sales s WHERE s.customer_id = c.id AND s.deleted_at IS "
                      "NULL AND s.status != 'cancelled'))) > 0.005"),
            0);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ConvergenceTest, ::testing::Values(11u, 4242u));
