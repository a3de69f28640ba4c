// Three devices of one business write a few hundred random changes (customers made, renamed and
// deleted; credits, payments, note edits and sale deletions through the ledger's write path)
// while the gateway fails requests with 5xx answers, drops connections, delays answers, carries
// calls out twice, sends live changes twice (the copy late) and drops the live sockets. The
// third device is a program of its own, killed (SIGKILL) while its first upload waits on the
// gateway and started again on the same ledger file. After the faults end and each device has
// sent what it holds, all three and the backend hold the same rows, each row as its latest write
// left it, no deleted row alive again, no cancelled sale live again, every balance (the
// server's too) equal to the rebuild, and every customer edit either in the row everywhere,
// written over by an edit that saw it, or a conflict on the device that made it. Each seed is
// printed when it fails.

#include "client_fixture.h"
#include "ledger_script.h"
#include "live_device.h"

#include "support/await_task.h"
#include "support/settle.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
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

/// The device program, its lines as they arrive.
class ChildDevice
{
public:
    void start(const QStringList &arguments)
    {
        m_partial.clear();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
            m_partial += m_process.readAllStandardOutput();
            qsizetype end;
            while ((end = m_partial.indexOf('\n')) >= 0) {
                m_lines << QString::fromUtf8(m_partial.left(end));
                m_partial.remove(0, end + 1);
            }
        });
        m_process.start(QStringLiteral(KP_SYNC_DEVICE_PROGRAM), arguments);
    }
    /// Lines of every start so far, in order.
    bool has(const QString &line) const { return m_lines.contains(line); }
    QStringList lines(const QString &prefix) const
    {
        QStringList out;
        for (const QString &l : m_lines)
            if (l.startsWith(prefix))
                out << l.mid(prefix.size());
        return out;
    }
    QString errors() const { return lines(QStringLiteral("error ")).join(QStringLiteral("; ")); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    /// SIGKILL: no clean-up of any kind in the program.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
        QObject::disconnect(&m_process, nullptr, nullptr, nullptr);
    }
    void send(const QByteArray &line) { m_process.write(line + '\n'); }
    ~ChildDevice()
    {
        if (running())
            kill();
    }

private:
    QProcess m_process;
    QStringList m_lines;
    QByteArray m_partial;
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

    /// Lets both devices run for a while of real time: the pace of a person using them, so
    /// uploads, live changes and retries happen between the writes.
    void runFor(int ms, const std::function<void()> &each = {})
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            for (auto &d : m_devices)
                d->ledger.flush();
            if (each)
                each();
        }
    }

    QStringList childArguments(int writes, qint64 stamp, unsigned seed) const
    {
        return { QStringLiteral("--url"), m_gateway->url(), QStringLiteral("--key"),
            QString::fromLatin1(m_gateway->anonKey()), QStringLiteral("--email"), kEmail,
            QStringLiteral("--password"), kPassword, QStringLiteral("--owner"), m_owner,
            QStringLiteral("--ledger"), m_dir.file(QStringLiteral("defter.db")),
            QStringLiteral("--writes"), QString::number(writes), QStringLiteral("--stamp"),
            QString::number(stamp), QStringLiteral("--seed"), QString::number(seed),
            QStringLiteral("--prefix"), QStringLiteral("k%1-").arg(seed) };
    }

    /// The backend's rows of customers or sales in ExpectedRows' form; credits and sale_items
    /// as "id|deleted".
    QStringList serverRows(const QString &table)
    {
        QStringList out;
        const auto r = call(
            "GET", QStringLiteral("/rest/v1/%1?order=id.asc").arg(table), {}, tokenFor(m_owner));
        for (const QJsonValue &v : r.json.array()) {
            const QJsonObject o = v.toObject();
            const bool deleted = !o.value("deleted_at").isNull();
            QString text;
            if (table == QStringLiteral("customers"))
                text = o.value("name").toString() + QLatin1Char('|') + o.value("phone").toString();
            else if (table == QStringLiteral("sales"))
                text = QStringList { o.value("customer_id").toString(),
                    o.value("sale_type").toString(),
                    QString::number(qRound64(o.value("total_amount").toDouble() * 100)),
                    o.value("status").toString(), o.value("notes").toString() }
                           .join(QLatin1Char('|'));
            else {
                out << o.value("id").toString()
                        + (deleted ? QStringLiteral("|1") : QStringLiteral("|0"));
                continue;
            }
            out << o.value("id").toString() + QLatin1Char('|')
                    + (deleted ? QStringLiteral("-|1") : text + QStringLiteral("|0"));
        }
        return out;
    }

    /// The server's live customers whose balance is not the rebuild of the server's sales,
    /// as "id balance rebuild".
    QStringList serverBalanceMismatches()
    {
        QHash<QString, double> owed;
        const auto sales = call("GET", "/rest/v1/sales?deleted_at=is.null", {}, tokenFor(m_owner));
        for (const QJsonValue &v : sales.json.array()) {
            const QJsonObject o = v.toObject();
            if (o.value("status").toString() == QStringLiteral("cancelled"))
                continue;
            const double amount = o.value("total_amount").toDouble();
            const QString type = o.value("sale_type").toString();
            owed[o.value("customer_id").toString()] += type == QStringLiteral("credit") ? amount
                : type == QStringLiteral("payment")                                     ? -amount
                                                                                        : 0.0;
        }
        QStringList out;
        const auto customers
            = call("GET", "/rest/v1/customers?deleted_at=is.null", {}, tokenFor(m_owner));
        for (const QJsonValue &v : customers.json.array()) {
            const QJsonObject o = v.toObject();
            const QString id = o.value("id").toString();
            const double rebuilt = o.value("opening_balance").toDouble() + owed.value(id);
            if (std::abs(o.value("balance").toDouble() - rebuilt) > 0.005)
                out << QStringLiteral("%1 %2 %3")
                           .arg(id)
                           .arg(o.value("balance").toDouble())
                           .arg(rebuilt);
        }
        return out;
    }

    TempDir m_dir;
};

} // namespace

TEST_P(ConvergenceTest, ThreeDevicesUnderFaultsOneKilledEndWithTheSameRows)
{
    const unsigned seed = GetParam();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };

    // Every version a write left, on any device: the latest stamp decides, a deletion wins.
    ExpectedRows expected;
    // Stamps step by 2 s over the two devices here and by 2 s from an odd start in the third,
    // so no two writes share one and "the latest write" is one write.
    FakeClock writeClock(QDateTime::fromSecsSinceEpoch(
        (QDateTime::currentSecsSinceEpoch() - 100'000) / 2 * 2, Qt::UTC));
    LedgerScript scripts[2] = {
        { m_devices[0]->ledger, writeClock, m_owner, QStringLiteral("a%1-").arg(seed) },
        { m_devices[1]->ledger, writeClock, m_owner, QStringLiteral("b%1-").arg(seed) },
    };
    const char *targets[] = { "table:customers", "table:sales", "table:credits" };
    const int operations = 120;
    int crossDeviceChanges = 0;
    const int childStartsAt = 10;
    const int childRestartsAt = 80;

    ChildDevice child;
    enum class Child { notYet, writing, killed, restarted } childState = Child::notYet;
    qint64 killAt = -1;
    bool delayed = false;
    QElapsedTimer clock;
    clock.start();
    int waitingAtKill = -1;
    // Kills the child once its writes are done and its upload waits on delayed answers.
    const auto watchChild = [&] {
        if (childState != Child::writing)
            return;
        if (!delayed && child.has(QStringLiteral("started"))) {
            for (const char *t : { "table:customers", "table:sales", "table:credits" })
                addFault({ { "target", t }, { "delay_ms", 1500 }, { "times", 8 } });
            delayed = true;
        }
        if (killAt < 0 && child.has(QStringLiteral("written")))
            killAt = clock.elapsed() + 100 + pick(800);
        if (killAt >= 0 && clock.elapsed() >= killAt) {
            child.kill();
            childState = Child::killed;
            // What the killed program left on its ledger: the file opens, rows still waiting.
            TestLedger left(TestLedgerOptions { .path = m_dir.file(QStringLiteral("defter.db")) });
            waitingAtKill = waitingRows(left);
        }
    };

    // A device holds a customer the other one made.
    const auto customersSpread = [&] {
        for (int d = 0; d < 2; ++d)
            for (const QString &id : scripts[d].ids(QStringLiteral("customers")))
                if (id.startsWith(QLatin1Char(d == 0 ? 'b' : 'a')))
                    return true;
        return false;
    };
    for (int op = 0; op < operations; ++op) {
        if (op == childStartsAt) {
            child.start(childArguments(20, writeClock.now().toSecsSinceEpoch() + 1, seed));
            childState = Child::writing;
        }
        if (op == childRestartsAt) {
            ASSERT_EQ(childState, Child::killed)
                << "the device program did not get to its kill: " << qPrintable(child.errors());
            child.start(childArguments(0, 0, seed));
            childState = Child::restarted;
        }
        const int on = pick(2);
        writeClock.advance(2000);
        for (const RowVersion &v : scripts[on].write(rng)) {
            expected.seeEdit(on == 0 ? QStringLiteral("a") : QStringLiteral("b"), v);
            const QString id = v.key.section(QLatin1Char('/'), 1);
            crossDeviceChanges += v.key.startsWith(QStringLiteral("customers/"))
                    && !id.startsWith(QLatin1Char(on == 0 ? 'a' : 'b'))
                ? 1
                : 0;
        }
        // Now and then the network misbehaves.
        switch (pick(14)) {
        case 0:
            addFault({ { "target", targets[pick(3)] }, { "status", 503 }, { "times", 2 } });
            break;
        case 1:
            addFault({ { "target", targets[pick(3)] }, { "drop", true } });
            break;
        case 2:
            addFault({ { "target", targets[pick(3)] }, { "delay_ms", 300 } });
            break;
        case 3:
            call("POST", "/__control/realtime", kpb::test::compact({ { "action", "drop" } }));
            break;
        case 4:
            addFault({ { "target", targets[pick(3)] }, { "duplicate", true } });
            break;
        case 5:
            call("POST", "/__control/realtime",
                kpb::test::compact({ { "action", "duplicate" }, { "count", 3 },
                    { "delay_ms", 100 + pick(600) } }));
            break;
        default:
            break;
        }
        // A person's pace, with a pause now and then in which the nudgers upload.
        runFor(op % 40 == 39 && op + 1 < operations ? 3000 : 15, watchChild);
        // The first pause lasts until a device holds a customer the other made, so the later
        // writes work on each other's customers however busy the machine is.
        if (op == 39) {
            QElapsedTimer waited;
            waited.start();
            while (!customersSpread() && waited.elapsed() < 30000)
                runFor(100, watchChild);
        }
    }
    ASSERT_EQ(childState, Child::restarted);
    // The devices worked on each other's customers, not only on their own (how often depends on
    // how far rows had spread when each write was drawn: ask for some, not for a figure).
    EXPECT_GT(crossDeviceChanges, 0);
    for (const QString &line : child.lines(QStringLiteral("")))
        if (line.startsWith(QStringLiteral("seen ")))
            expected.seeEdit(QStringLiteral("c"), RowVersion::fromLine(line));
    // The kill came while the program still had rows to send (its upload held by the delays).
    EXPECT_GT(waitingAtKill, 0);

    // The network heals; each device sends what it still holds, retries brought forward; the
    // program last, so its final download holds everything the other two sent.
    call("DELETE", "/__control/faults");
    call("DELETE", "/__control/realtime");
    for (auto &d : m_devices) {
        QElapsedTimer healing;
        healing.start();
        while (waitingRows(d->ledger) != 0 && healing.elapsed() < 60'000)
            d->sendRound([&] { runFor(100); });
        ASSERT_EQ(waitingRows(d->ledger), 0)
            << "rows still waiting after the network healed (a drain running: "
            << d->queue->isProcessing() << "):\n"
            << qPrintable(waitingReport(d->ledger));
    }
    child.send("settle");
    runFor(1);
    // The program bounds its own settle (a minute of sending, then one download) and says why
    // when it gives up; on a loaded machine that takes longer than on a quiet one. The wait
    // here only catches a program that hangs, so it is well beyond the program's own bound.
    ASSERT_TRUE(
        bothSettle([&] { return child.has(QStringLiteral("done")) || !child.running(); }, 600'000))
        << "the device program did not finish: " << qPrintable(child.errors());
    ASSERT_TRUE(child.has(QStringLiteral("done"))) << qPrintable(child.errors());
    // A full download on each device here brings whatever the live channels missed.
    for (auto &d : m_devices) {
        const auto downloaded = d->downloadEverything([&] { runFor(100); });
        ASSERT_TRUE(downloaded.isSuccess()) << qPrintable(downloaded.failure().toString());
    }

    for (const QString table : { "customers", "sales" }) {
        SCOPED_TRACE(table.toStdString());
        const QStringList want = expected.rows(table);
        const QStringList onServer = serverRows(table);
        EXPECT_TRUE(onServer == want) << "server\n" << difference(onServer, want);
        const QStringList inChild = child.lines(QStringLiteral("row %1 ").arg(table));
        EXPECT_TRUE(inChild == want) << "device c\n" << difference(inChild, want);
        for (int i = 0; i < 2; ++i) {
            const QStringList held = heldRows(m_devices[i]->ledger, table);
            EXPECT_TRUE(held == want)
                << (i == 0 ? "device a\n" : "device b\n") << difference(held, want);
        }
    }
    // The rows the ledger writes beside a sale: the same live rows everywhere. (A device never
    // takes in a sale item that was deleted before it heard of it, so deleted rows may be
    // missing; a row live on one side and deleted on the other still shows.)
    const auto live = [](const QStringList &rows) {
        return rows.filter(QRegularExpression(QStringLiteral("\\|0$")));
    };
    for (const QString table : { "credits", "sale_items" }) {
        SCOPED_TRACE(table.toStdString());
        const QStringList onServer = live(serverRows(table));
        EXPECT_FALSE(onServer.isEmpty());
        const QStringList inChild = live(child.lines(QStringLiteral("row %1 ").arg(table)));
        EXPECT_TRUE(inChild == onServer) << "device c\n" << difference(inChild, onServer);
        for (int i = 0; i < 2; ++i) {
            const QStringList held = live(heldRows(m_devices[i]->ledger, table));
            EXPECT_TRUE(held == onServer) << "device " << i << "\n" << difference(held, onServer);
        }
    }
    // Every live customer's balance is the rebuild of its live sales, on the server too.
    EXPECT_EQ(child.lines(QStringLiteral("balance ")), QStringList { QStringLiteral("0") });
    for (auto &d : m_devices)
        EXPECT_EQ(balanceMismatches(d->ledger), 0);
    EXPECT_EQ(serverBalanceMismatches(), QStringList {});

    // Every acknowledged edit of a customer is in the row everywhere, was seen by a later edit,
    // or stands as a conflict on the device that made it.
    QHash<QString, QString> finalText;
    for (const QString &r : expected.rows(QStringLiteral("customers")))
        if (r.endsWith(QStringLiteral("|0")))
            finalText.insert(QStringLiteral("customers/") + r.section(QLatin1Char('|'), 0, 0),
                r.section(QLatin1Char('|'), 1, -2));
    const QHash<QString, QStringList> conflicts { { QStringLiteral("a"),
                                                      customerConflicts(m_devices[0]->ledger) },
        { QStringLiteral("b"), customerConflicts(m_devices[1]->ledger) },
        { QStringLiteral("c"), child.lines(QStringLiteral("conflict ")) } };
    const QStringList lost
        = expected.lostEdits([&](const QString &key) { return finalText.value(key); },
            [&](const QString &device) { return conflicts.value(device); });
    EXPECT_TRUE(lost.isEmpty()) << "edits lost without a conflict:\n"
                                << qPrintable(lost.join(QLatin1Char('\n')))
                                << "\nconflicts a: " << qPrintable(conflicts.value("a").join(", "))
                                << "\nconflicts b: " << qPrintable(conflicts.value("b").join(", "));
}

INSTANTIATE_TEST_SUITE_P(Seeds, ConvergenceTest,
    ::testing::Values(11u, 4242u, 90210u, 7u, 19u, 23u, 101u, 313u, 777u, 1009u, 2024u, 3571u,
        5003u, 8191u, 12345u, 31337u, 55555u, 65537u, 99991u, 271828u, 2u, 3u, 5u, 13u, 29u, 37u,
        41u, 107u, 47u, 53u, 59u, 61u, 67u, 71u, 73u, 79u, 83u, 89u, 97u, 103u));
