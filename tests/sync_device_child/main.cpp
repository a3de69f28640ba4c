// One device of the convergence run as a program of its own, so the run can kill it (SIGKILL)
// in the middle of a sync and start it again on the same ledger file. It signs in, starts live
// sync of business "B", makes --writes random writes (printing each version it wrote as a
// "seen" line), starts their upload, prints "written" and goes on syncing. A "settle" line on its
// input makes it send everything it still holds, download everything, print its rows ("row <table>
// <row>"), its count of wrong balances ("balance <n>") and "done", then end.

#include "sync_live_backend/ledger_script.h"
#include "sync_live_backend/sync_device.h"

#include "support/settle.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

using namespace kp;
using namespace kp::test;

namespace {

void say(const QString &line)
{
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

int settleAndReport(Device &d)
{
    const auto settle = [&] { settleRounds(20, [&] { d.ledger.flush(); }); };
    QElapsedTimer sending;
    sending.start();
    while (waitingRows(d.ledger) != 0 && sending.elapsed() < 60'000)
        d.sendRound(settle);
    if (const int waiting = waitingRows(d.ledger); waiting != 0) {
        say(QStringLiteral("error %1 rows still waiting for upload (a drain running: %2): %3")
                .arg(waiting)
                .arg(d.queue->isProcessing())
                .arg(waitingReport(d.ledger).replace(QLatin1Char('\n'), QLatin1String(" / "))));
        return 4;
    }
    const auto downloaded = d.downloadEverything(settle);
    if (!downloaded.isSuccess()) {
        say(QStringLiteral("error download: ") + downloaded.failure().toString());
        return 5;
    }
    for (const QString &table : scriptTables())
        for (const QString &row : heldRows(d.ledger, table))
            say(QStringLiteral("row %1 %2").arg(table, row));
    say(QStringLiteral("balance %1").arg(balanceMismatches(d.ledger)));
    for (const QString &conflict : customerConflicts(d.ledger))
        say(QStringLiteral("conflict ") + conflict);
    say(QStringLiteral("done"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption url(QStringLiteral("url"), {}, QStringLiteral("url"));
    const QCommandLineOption key(QStringLiteral("key"), {}, QStringLiteral("anon key"));
    const QCommandLineOption email(QStringLiteral("email"), {}, QStringLiteral("email"));
    const QCommandLineOption password(QStringLiteral("password"), {}, QStringLiteral("password"));
    const QCommandLineOption owner(QStringLiteral("owner"), {}, QStringLiteral("user id"));
    const QCommandLineOption ledger(QStringLiteral("ledger"), {}, QStringLiteral("file"));
    const QCommandLineOption writes(QStringLiteral("writes"), {}, QStringLiteral("n"), "0");
    const QCommandLineOption stamp(QStringLiteral("stamp"), {}, QStringLiteral("seconds"), "0");
    const QCommandLineOption seed(QStringLiteral("seed"), {}, QStringLiteral("n"), "1");
    const QCommandLineOption prefix(QStringLiteral("prefix"), {}, QStringLiteral("id prefix"), "k");
    parser.addOptions({ url, key, email, password, owner, ledger, writes, stamp, seed, prefix });
    parser.process(app);

    int code = 0;
    {
        Device d(parser.value(url), parser.value(key), parser.value(ledger));
        const auto signedIn = awaitTask(
            d.http->signInWithPassword({ parser.value(email), {} }, parser.value(password)));
        if (!signedIn.isSuccess()) {
            say(QStringLiteral("error sign-in: ") + signedIn.failure().toString());
            return 2;
        }
        // The queue starts once a user is signed in: what a killed run left queued would otherwise
        // go out without one, be refused for lack of rights (42501) and be given up for good.
        d.queue->start();
        awaitTask(d.service->start(QStringLiteral("B")));
        if (d.service->status() != RealtimeSyncService::Status::connected) {
            say(QStringLiteral("error live sync did not connect"));
            return 3;
        }
        say(QStringLiteral("started"));

        if (const int n = parser.value(writes).toInt(); n > 0) {
            FakeClock clock(
                QDateTime::fromSecsSinceEpoch(parser.value(stamp).toLongLong(), Qt::UTC));
            LedgerScript script(d.ledger, clock, parser.value(owner), parser.value(prefix));
            std::mt19937 rng(parser.value(seed).toUInt());
            for (int i = 0; i < n; ++i) {
                for (const RowVersion &v : script.write(rng))
                    say(v.line());
                clock.advance(2000);
            }
        }
        // The upload starts at once rather than after the nudger's pause, so a kill soon after
        // "written" lands while it runs.
        std::optional<QCoro::Task<Result<SyncReport>>> upload;
        if (parser.value(writes).toInt() > 0)
            upload.emplace(d.sync->uploadAllExclusive(QStringLiteral("B")));
        say(QStringLiteral("written"));

        // Live sync runs until the run asks for the end; a closed input (the run is gone) ends it.
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                input.setEnabled(false);
                code = 6;
                app.quit();
                return;
            }
            if (QByteArray(buffer, int(n)).contains("settle")) {
                input.setEnabled(false);
                code = settleAndReport(d);
                app.quit();
            }
        });
        app.exec();
    }
    return code;
}
