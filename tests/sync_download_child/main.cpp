// A computer's first download of the shop in sync_download/first_download_rows.h as a program
// of its own, so the resume test can kill it (SIGKILL) in the middle of the download and go on
// with the same ledger file. It prints "sent <table> <rows>" after each answer of the backend
// (the rows of that answer reach the ledger only after the line), then "done" and its result.

#include "sync_download/first_download_rows.h"

#include "core/clock.h"
#include "support/await_task.h"
#include "support/test_ledger.h"
#include "sync/download_run.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace kp;
using namespace kp::test;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption ledgerPath(QStringLiteral("ledger"), {}, QStringLiteral("file"));
    parser.addOption(ledgerPath);
    parser.process(app);

    QTextStream out(stdout);
    const auto say = [&](const QString &line) {
        out << line << '\n';
        out.flush();
    };
    CountingBackend backend;
    FirstDownloadShop::fill(backend);
    backend.onAnswer = [&](const QString &table, int rows) {
        say(QStringLiteral("sent %1 %2").arg(table).arg(rows));
    };
    TestLedger ledger(TestLedgerOptions { .path = parser.value(ledgerPath) });
    FakeClock clock { QDateTime(QDate(2025, 3, 1), QTime(15, 0), Qt::UTC) };
    sync::DownloadRun run(ledger.handle(), backend, clock);
    const Result<sync::SyncReport> report = awaitTask(run.downloadAll(QStringLiteral("B")));
    say(report.isSuccess() ? QStringLiteral("done ok")
                           : QStringLiteral("done ") + report.failure().toString());
    return report.isSuccess() ? 0 : 1;
}
