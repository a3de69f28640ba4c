// The program's start as the shop meets it: the real program (the host binary of this build)
// from its launch until the home shows its figures (the dashboard's first figures are on the
// screen, not its placeholders), on an empty ledger, on one of 1,000,000 rows and on one of
// 10,000,000 rows, and the resident memory of that program once they are shown. Targets: with
// 1M rows at most 1.2x the empty start and under 300 MB; with 10M rows at most 1.5x and under
// 500 MB (the memory of the window settled is bench_window's figure).
//
// Every start is a new process of the program, offscreen, in a data folder of its own (HOME,
// the XDG folders, its own runtime and temporary folder), so the ledger, its key vault, the
// guest session and the single-instance lock are its own and a program the user has open does
// not answer instead. The program is started with its log on (KALVOREN_LOG=1); the start ends
// at the dashboard's line "Panel rakamları gösterildi", and VmRSS is read from the program's
// /proc status at that moment.
//
// The data folders are prepared by the app itself, in a child of this benchmark in its prepare
// role: the app starts on the welcome page, the guest mode is started as the welcome page
// starts it, and the big folders' ledgers get their rows (customers, credit sales, their
// credits and sale lines, a tenth of them customers) through BulkInserter in one transaction.
// One warm-up start per folder comes first (the QML disk cache, the indexes built at the first
// opening and the file cache are then as on the shop's second start), then the starts
// alternate. The last start of each folder is then left alone: 5 s for the home to settle, then
// its processor time over 30 s (KP_BENCH_IDLE_SECONDS), from /proc/<pid>/stat, against the
// target of under 1 % of one core. Run with ./dev bench; KP_BENCH_START_ROWS (e.g. "1000000")
// limits the sizes; KP_BENCH_START_LOG=1 prints each start's log lines with their arrival times.
// KP_BENCH_START_KEEP=<folder> keeps the prepared data folders there and starts on them again
// in later runs (a 10M-row folder takes long to prepare and several GB): a folder is reused
// once its preparation has finished, and it is the caller's to delete.

#include "core/background_task.h"
#include "features/auth/guest_mode_service.h"
#include "features/ledger/receivables_repository.h"
#include "shell/routes/router.h"

#include "database/bulk_inserter.h"
#include "database/database_handle.h"
#include "database/migrations/overdue_figures.h"
#include "database/rows/records.h"

#include "bench_host_view.h"
#include "bench_verdict.h"
#include "host_decisions.h"
#include "native_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace kp;

namespace {

constexpr int kStarts = 5;
/// A start that has not shown its figures by then has failed.
constexpr int kStartTimeoutMs = 180'000;

/// The rows of a prepared ledger: a tenth customers, the rest credit sales, their credits and
/// their sale lines in equal parts.
struct LedgerSize
{
    qint64 rows = 0;
    qint64 customers() const { return rows / 10; }
    qint64 sales() const { return (rows - customers()) / 3; }
};

// ---- the child: the program's window, as the host program builds it ----

/// The name and screen component of the route on top, empty while there is none.
std::pair<QString, QString> topRoute()
{
    const QVariantList pages = Router::instance().pages();
    if (pages.isEmpty())
        return {};
    const QVariantMap page = pages.last().toMap();
    return { page.value(QStringLiteral("name")).toString(),
        page.value(QStringLiteral("component")).toString() };
}

/// Guest mode on, as the welcome page turns it on; then the ledger's rows go in.
QCoro::Task<void> prepare(LedgerSize size)
{
    auto starting = GuestModeService::instance().startGuestMode();
    const Result<db::Business> business = co_await starting;
    if (business.isFailure()) {
        std::fprintf(stderr, "guest mode: %s\n", qPrintable(business.failure().toString()));
        QCoreApplication::exit(1);
        co_return;
    }
    if (size.rows > 0) {
        std::fprintf(stderr, "writing %lld rows into the app's ledger...\n", size.rows);
        auto fill = db::DatabaseHandle().transaction([id = business.value().id, size](
                                                         db::SqliteConnection &c) {
            const qint64 kCustomers = size.customers();
            const qint64 kSales = size.sales();
            const qint64 kCredits = kSales;
            const qint64 kLines = kSales;
            const QString user = GuestModeService::guestUserId;
            const qint64 start = 1'600'000'000;
            // A whole ledger written at once: its overdue figures are built after it.
            db::markOverdueFiguresUnbuilt(c);
            db::BulkInserter customers(c, db::Customer::table(),
                { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                    QStringLiteral("name"), QStringLiteral("balance"), QStringLiteral("created_at"),
                    QStringLiteral("updated_at") });
            for (qint64 i = 0; i < kCustomers; ++i)
                customers.row(QStringLiteral("c%1").arg(i), user, id,
                    QStringLiteral("Müşteri %1").arg(i), double(i % 997), start + i, start + i);
            db::BulkInserter sales(c, db::Sale::table(),
                { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                    QStringLiteral("customer_id"), QStringLiteral("sale_number"),
                    QStringLiteral("sale_type"), QStringLiteral("total_amount"),
                    QStringLiteral("sale_date"), QStringLiteral("status"),
                    QStringLiteral("created_at"), QStringLiteral("updated_at") });
            for (qint64 i = 0; i < kSales; ++i) {
                const qint64 when = start + qint64(i) * 60;
                sales.row(QStringLiteral("s%1").arg(i), user, id,
                    QStringLiteral("c%1").arg(i % kCustomers), QStringLiteral("SEED-%1").arg(i),
                    "credit", 50.0, when, "pending", when, when);
            }
            db::BulkInserter credits(c, db::Credit::table(),
                { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                    QStringLiteral("customer_id"), QStringLiteral("sale_id"),
                    QStringLiteral("total_amount"), QStringLiteral("due_date"),
                    QStringLiteral("status"), QStringLiteral("created_at"),
                    QStringLiteral("updated_at") });
            for (qint64 i = 0; i < kCredits; ++i) {
                const qint64 when = start + qint64(i) * 60;
                credits.row(QStringLiteral("cr%1").arg(i), user, id,
                    QStringLiteral("c%1").arg(i % kCustomers), QStringLiteral("s%1").arg(i), 50.0,
                    when + 30 * 86400, "pending", when, when);
            }
            db::BulkInserter lines(c, db::SaleItem::table(),
                { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                    QStringLiteral("sale_id"), QStringLiteral("product_name"),
                    QStringLiteral("quantity"), QStringLiteral("unit_price"),
                    QStringLiteral("total_amount"), QStringLiteral("created_at"),
                    QStringLiteral("updated_at") });
            for (qint64 i = 0; i < kLines; ++i)
                lines.row(QStringLiteral("si%1").arg(i), user, id, QStringLiteral("s%1").arg(i),
                    "Ürün", 1.0, 50.0, 50.0, start, start);
        });
        const Result<void> filled = co_await fill;
        if (filled.isFailure()) {
            std::fprintf(stderr, "rows: %s\n", qPrintable(filled.failure().toString()));
            QCoreApplication::exit(1);
            co_return;
        }
        // As a ledger of an earlier release does once, in the background, at its first opening.
        QElapsedTimer building;
        building.start();
        ReceivablesRepository figures { db::DatabaseHandle() };
        auto build = figures.buildFigures();
        const Result<db::OverdueFiguresProgress> built = co_await build;
        if (built.isFailure()) {
            std::fprintf(stderr, "overdue figures: %s\n", qPrintable(built.failure().toString()));
            QCoreApplication::exit(1);
            co_return;
        }
        std::fprintf(stderr, "the overdue figures took %lld ms to build\n", building.elapsed());
        auto checkpoint = db::DatabaseHandle().job([](db::SqliteConnection &c) {
            c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        });
        co_await checkpoint;
    }
    QCoreApplication::exit(0);
}

/// The prepare role: the app's own window on the folder, guest mode on, `rows` rows written.
int runPrepare(int argc, char **argv, LedgerSize size)
{
    // As the host program: the Material style before the engine first resolves the controls.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    QGuiApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kalvoren Plus"));
    app.setOrganizationName(QStringLiteral("Kalvoren"));

    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(host::kWindowSize);
    QObject::connect(view.engine(), &QQmlEngine::quit, &app, &QGuiApplication::quit);
    if (!bench::loadAppRoot(view, app.arguments()))
        return 1;

    bool started = false;
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &app,
        [&] {
            if (!started && topRoute().first == QLatin1String("/")) {
                started = true;
                startInBackground(prepare(size), QStringLiteral("prepare: "));
            }
        },
        Qt::QueuedConnection);
    // Writing ten million rows takes far longer than a start.
    QTimer::singleShot(60 * kStartTimeoutMs, &app, [] {
        std::fprintf(stderr, "the preparation did not finish in time (route %s)\n",
            qPrintable(topRoute().first));
        QCoreApplication::exit(2);
    });
    view.show();
    return app.exec();
}

// ---- the parent: data folders, timed starts of the real program ----

/// A data folder of its own for each ledger: the app keeps its ledger, key vault and settings
/// under HOME and the XDG folders; its lock and temporary files under its own folders too.
QProcessEnvironment childEnvironment(const QString &folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), folder);
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/run"));
    env.insert(QStringLiteral("TMPDIR"), folder + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("KALVOREN_LOG"), QStringLiteral("1"));
    QDir(folder).mkpath(QStringLiteral("run"));
    QDir(folder).mkpath(QStringLiteral("tmp"));
    QFile::setPermissions(folder + QStringLiteral("/run"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return env;
}

bool prepareFolder(const QString &folder, LedgerSize size)
{
    QProcess child;
    child.setProcessEnvironment(childEnvironment(folder));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--prepare"), QString::number(size.rows) });
    return child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit
        && child.exitCode() == 0;
}

/// Resident memory of the process in kB (VmRSS of /proc/<pid>/status), 0 when unreadable.
qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

/// The processor time the process has used so far, user and system, in clock ticks (fields 14
/// and 15 of /proc/<pid>/stat); -1 when unreadable.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may hold spaces; the fields after it start at field 3.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

/// How long the home is left alone after its figures before the idle time is measured, and
/// for how long it is measured (KP_BENCH_IDLE_SECONDS, 30 unless given).
constexpr int kSettleMs = 5000;
int idleWindowMs()
{
    const int asked = qEnvironmentVariableIntValue("KP_BENCH_IDLE_SECONDS");
    return (asked > 0 ? asked : 30) * 1000;
}

struct Start
{
    double figuresMs = 0;
    qint64 residentKb = 0;
    /// The share of one core the idle home used, in percent; none when not measured.
    std::optional<double> idleCpuPercent;
};

/// Keeps reading the program's log for `ms` (a full pipe would stop the program and make it
/// look idle).
void drainFor(QProcess &program, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (program.state() != QProcess::NotRunning && clock.elapsed() < ms) {
        program.waitForReadyRead(
            int(std::max<qint64>(1, std::min<qint64>(200, ms - clock.elapsed()))));
        program.readAll();
    }
}

/// One start of the real program on the folder, timed from the launch to its figures; with
/// `measureIdle`, the home is then left alone and its processor time measured.
std::optional<Start> timedStart(const QString &folder, bool measureIdle = false)
{
    QProcess program;
    program.setProcessEnvironment(childEnvironment(folder));
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setReadChannel(QProcess::StandardError); // the log
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(KP_PROGRAM), {});
    std::optional<Start> start;
    QByteArray seen;
    // KP_BENCH_START_LOG=1: the program's log lines up to its figures, each with the time it
    // arrived, to see which part of the start takes the time.
    const bool showLog = qEnvironmentVariableIntValue("KP_BENCH_START_LOG") > 0;
    while (!start && program.state() != QProcess::NotRunning && clock.elapsed() < kStartTimeoutMs) {
        if (!program.canReadLine() && !program.waitForReadyRead(500))
            continue;
        while (program.canReadLine()) {
            const QByteArray line = program.readLine();
            seen += line;
            if (showLog)
                std::fprintf(
                    stderr, "  %7.0f ms  %s", double(clock.nsecsElapsed()) / 1e6, line.constData());
            if (line.contains("Panel rakamlar")) { // "Panel rakamları gösterildi"
                start = Start { double(clock.nsecsElapsed()) / 1e6, residentKb(program.processId()),
                    std::nullopt };
                break;
            }
        }
    }
    if (start && measureIdle) {
        drainFor(program, kSettleMs);
        const qint64 before = cpuTicks(program.processId());
        QElapsedTimer window;
        window.start();
        drainFor(program, idleWindowMs());
        const qint64 after = cpuTicks(program.processId());
        if (before >= 0 && after >= before && program.state() == QProcess::Running)
            start->idleCpuPercent = 100.0 * double(after - before) / double(sysconf(_SC_CLK_TCK))
                / (double(window.elapsed()) / 1000.0);
    }
    program.terminate();
    if (!program.waitForFinished(10'000)) {
        program.kill();
        program.waitForFinished(10'000);
    }
    if (!start)
        std::fprintf(stderr, "a start showed no figures (exit %d):\n%s\n", program.exitCode(),
            (seen + program.readAll()).right(4000).constData());
    return start;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// The sizes of this run: 0 always, then 1M and 10M unless KP_BENCH_START_ROWS names others.
std::vector<LedgerSize> sizes()
{
    std::vector<LedgerSize> out { { 0 } };
    const QByteArray asked = qgetenv("KP_BENCH_START_ROWS");
    if (asked.isEmpty())
        return { { 0 }, { 1'000'000 }, { 10'000'000 } };
    for (const QByteArray &rows : asked.split(','))
        if (rows.toLongLong() > 0)
            out.push_back({ rows.toLongLong() });
    return out;
}

struct Target
{
    double ratio;
    double residentMb;
};

/// The targets of a ledger of this size against the empty one.
Target targetOf(LedgerSize size)
{
    return size.rows > 1'000'000 ? Target { 1.5, 500 } : Target { 1.2, 300 };
}

int runParent(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir run;
    const QString kept = qEnvironmentVariable("KP_BENCH_START_KEEP");
    const QString base = kept.isEmpty() ? run.path() : kept;
    const std::vector<LedgerSize> all = sizes();
    std::vector<QString> folders;
    for (const LedgerSize &size : all) {
        folders.push_back(QDir(base).filePath(QStringLiteral("rows-%1").arg(size.rows)));
        // A kept folder counts as prepared only once its preparation has ended well.
        const QString prepared = folders.back() + QStringLiteral("/prepared");
        if (!kept.isEmpty() && QFile::exists(prepared))
            continue;
        QDir(folders.back()).removeRecursively();
        if (!prepareFolder(folders.back(), size)) {
            std::fprintf(stderr, "the data folder of %lld rows could not be prepared\n", size.rows);
            return 1;
        }
        QFile marker(prepared);
        if (!marker.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(prepared));
            return 1;
        }
    }
    std::vector<std::vector<double>> ms(all.size());
    std::vector<std::vector<double>> mb(all.size());
    std::vector<std::optional<double>> idle(all.size());
    for (int i = -1; i < kStarts; ++i) {
        for (size_t f = 0; f < all.size(); ++f) {
            // The last start of each folder stays open for the idle measure.
            const std::optional<Start> s = timedStart(folders[f], i == kStarts - 1);
            if (!s) {
                std::printf("start of the program with %lld rows: %s\n", all[f].rows,
                    kp::bench::notMeasured());
                return kp::bench::exitCode();
            }
            if (i < 0)
                continue; // the warm-up start of each folder
            ms[f].push_back(s->figuresMs);
            if (s->idleCpuPercent)
                idle[f] = s->idleCpuPercent;
            mb[f].push_back(double(s->residentKb) / 1024.0);
            std::printf("start %d, %lld rows: figures after %.0f ms, resident %.1f MB\n", i + 1,
                all[f].rows, s->figuresMs, mb[f].back());
        }
    }
    const double empty = median(ms[0]);
    std::printf("\nstart of the program to the home's figures, medians of %d:\n", kStarts);
    std::printf("  empty ledger: %.0f ms, resident %.1f MB\n", empty, median(mb[0]));
    for (size_t f = 1; f < all.size(); ++f) {
        const Target target = targetOf(all[f]);
        const double ratio = median(ms[f]) / empty;
        std::printf("  %lld rows: %.0f ms = %.2fx the empty start (target <= %.1fx) %s\n",
            all[f].rows, median(ms[f]), ratio, target.ratio,
            kp::bench::verdict(ratio <= target.ratio));
        std::printf("  %lld rows: resident %.1f MB (target < %.0f MB) %s\n", all[f].rows,
            median(mb[f]), target.residentMb,
            kp::bench::verdict(median(mb[f]) < target.residentMb));
    }
    std::printf("\nthe idle home (%d s after its figures settled), share of one core:\n",
        idleWindowMs() / 1000);
    for (size_t f = 0; f < all.size(); ++f) {
        if (!idle[f]) {
            std::printf("  %lld rows: %s\n", all[f].rows, kp::bench::notMeasured());
            continue;
        }
        std::printf("  %lld rows: %.2f %% (target < 1 %%) %s\n", all[f].rows, *idle[f],
            kp::bench::verdict(*idle[f] < 1.0));
    }
    return kp::bench::exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--prepare")
        return runPrepare(argc, argv, LedgerSize { QByteArray(argv[2]).toLongLong() });
    return runParent(argc, argv);
}
