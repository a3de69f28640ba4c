// The program's start as the shop meets it: from starting the program to the first drawn frame
// of its home screen, with a ledger of 1,000,000 rows against an empty ledger (target: at most
// 1.2x the empty one), and the resident memory once the customer list has been shown on the
// big ledger (target < 150 MB).
//
// Every start is a new process of this benchmark in its start role: it sets up the window
// exactly as the host program does (the same view, sizes, native services and the app module
// from the build's data folder), offscreen, in a data folder of its own (HOME and the XDG
// folders), so the ledger, its key vault and the guest session are the app's own. The parent
// times each start from the process's launch to the child's report that the home route's
// screen is in a swapped frame. The child then opens the customer list, lets its first page
// load, and reports its VmRSS.
//
// The two data folders are prepared by the app itself, in a child of the prepare role: the app
// starts on the welcome page, the guest mode is started as the welcome page starts it, and
// the big folder's ledger gets 1,000,000 rows of the guest business (customers, credit sales,
// their credits and sale lines) through BulkInserter in one transaction. One warm-up start per
// folder comes first (the QML disk cache and the file cache are then as warm as on the shop's
// second start), then the starts alternate. Run with ./dev bench.

#include "core/background_task.h"
#include "features/auth/guest_mode_service.h"
#include "shell/routes/router.h"

#include "database/bulk_inserter.h"
#include "database/database_handle.h"
#include "database/rows/records.h"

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
#include <vector>

using namespace kp;

namespace {

constexpr int kCustomers = 40'000;
constexpr int kSales = 320'000;
constexpr int kCredits = 320'000;
constexpr int kLines = 320'000;
constexpr int kStarts = 5;
/// A start that has not drawn its home by then has failed.
constexpr int kStartTimeoutMs = 60'000;

// ---- the child: the program's window, as the host program builds it ----

/// Resident memory of this process in kB (VmRSS of /proc/self/status), 0 when unreadable.
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void report(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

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

/// Whether a visible item made from the QML component `component` is in the window.
bool showsComponent(QQuickItem *item, const QByteArray &component)
{
    if (!item || !item->isVisible())
        return false;
    const QByteArray type = item->metaObject()->className();
    if (type.startsWith(component) && type.mid(component.size()).startsWith("_QMLTYPE_"))
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(),
        [&](QQuickItem *child) { return showsComponent(child, component); });
}

/// The rows of the first list view under the item (depth first), -1 when there is none.
int listedRows(QQuickItem *item)
{
    if (!item)
        return -1;
    if (qstrcmp(item->metaObject()->className(), "QQuickListView") == 0)
        return item->property("count").toInt();
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (const int rows = listedRows(child); rows >= 0)
            return rows;
    }
    return -1;
}

/// Whether the route `name` is on top and its screen was in the frame just swapped.
bool drawn(QQuickView &view, const QString &name)
{
    const auto [top, component] = topRoute();
    return top == name && !component.isEmpty()
        && showsComponent(view.contentItem(), component.toUtf8());
}

/// Guest mode on, as the welcome page turns it on; on the big ledger the rows go in after.
QCoro::Task<void> prepare(bool big)
{
    auto starting = GuestModeService::instance().startGuestMode();
    const Result<db::Business> business = co_await starting;
    if (business.isFailure()) {
        std::fprintf(stderr, "guest mode: %s\n", qPrintable(business.failure().toString()));
        QCoreApplication::exit(1);
        co_return;
    }
    if (big) {
        std::fprintf(stderr, "writing %d rows into the app's ledger...\n",
            kCustomers + kSales + kCredits + kLines);
        auto fill = db::DatabaseHandle().transaction([id = business.value().id](
                                                         db::SqliteConnection &c) {
            const QString user = GuestModeService::guestUserId;
            const qint64 start = 1'600'000'000;
            db::BulkInserter customers(c, db::Customer::table(),
                { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                    QStringLiteral("name"), QStringLiteral("balance"), QStringLiteral("created_at"),
                    QStringLiteral("updated_at") });
            for (int i = 0; i < kCustomers; ++i)
                customers.row(QStringLiteral("c%1").arg(i), user, id,
                    QStringLiteral("Müşteri %1").arg(i), double(i % 997), start + i, start + i);
            db::BulkInserter sales(c, db::Sale::table(),
                { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                    QStringLiteral("customer_id"), QStringLiteral("sale_number"),
                    QStringLiteral("sale_type"), QStringLiteral("total_amount"),
                    QStringLiteral("sale_date"), QStringLiteral("status"),
                    QStringLiteral("created_at"), QStringLiteral("updated_at") });
            for (int i = 0; i < kSales; ++i) {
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
            for (int i = 0; i < kCredits; ++i) {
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
            for (int i = 0; i < kLines; ++i)
                lines.row(QStringLiteral("si%1").arg(i), user, id, QStringLiteral("s%1").arg(i),
                    "Ürün", 1.0, 50.0, 50.0, start, start);
        });
        const Result<void> filled = co_await fill;
        if (filled.isFailure()) {
            std::fprintf(stderr, "rows: %s\n", qPrintable(filled.failure().toString()));
            QCoreApplication::exit(1);
            co_return;
        }
        auto checkpoint = db::DatabaseHandle().job([](db::SqliteConnection &c) {
            c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        });
        co_await checkpoint;
    }
    QCoreApplication::exit(0);
}

/// The start role ("start") or the prepare role ("prepare-empty", "prepare-big").
int runChild(int argc, char **argv, const QByteArray &role)
{
    // As the host program: the Material style before the engine first resolves the controls.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    QGuiApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kalvoren Plus"));
    app.setOrganizationName(QStringLiteral("Kalvoren"));

    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setPosition(host::kWindowOrigin);
    view.setMinimumSize(host::kMinimumWindowSize);
    view.resize(host::kWindowSize);
    QQmlEngine *engine = view.engine();
    engine->addImportPath(QStringLiteral(KP_DATA_DIR "/qml"));
    QObject::connect(engine, &QQmlEngine::quit, &app, &QGuiApplication::quit);
    engine->rootContext()->setContextProperty(
        QStringLiteral("entryArguments"), host::entryArguments(app.arguments()));
    host::registerNativeServices(engine);

    QQmlComponent component(engine);
    component.setData("import Kalvoren\nAppRoot {}\n", QUrl(QStringLiteral("kalvoren:/host")));
    if (component.isLoading()) {
        QEventLoop loading;
        QObject::connect(&component, &QQmlComponent::statusChanged, &loading, &QEventLoop::quit);
        loading.exec();
    }
    QObject *root = component.isError() ? nullptr : component.create();
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    view.setContent(component.url(), &component, root);

    enum class Stage { home, customers, settling, done } stage = Stage::home;
    const bool starting = role == "start";
    QTimer settle;
    settle.setSingleShot(true);
    // The customer list's first page comes from the database thread after its first frame.
    settle.setInterval(1000);
    QObject::connect(&settle, &QTimer::timeout, &app, [&] {
        stage = Stage::done;
        report(QByteArray("rss ")
                   .append(QByteArray::number(residentKb()))
                   .append(' ')
                   .append(QByteArray::number(listedRows(view.contentItem())))
                   .constData());
        QCoreApplication::exit(0);
    });
    // Queued: the check walks the item tree on this thread once the frame is on screen.
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &app,
        [&] {
            if (!starting) {
                if (stage == Stage::home && topRoute().first == QLatin1String("/")) {
                    stage = Stage::done;
                    startInBackground(prepare(role == "prepare-big"), QStringLiteral("prepare: "));
                }
                return;
            }
            if (stage == Stage::home && drawn(view, QStringLiteral("/home"))) {
                report("home");
                stage = Stage::customers;
                Router::instance().push(QStringLiteral("/customers"));
            } else if (stage == Stage::customers && drawn(view, QStringLiteral("/customers"))) {
                stage = Stage::settling;
                settle.start();
            }
        },
        Qt::QueuedConnection);
    // Writing the big ledger's rows takes far longer than a start.
    QTimer::singleShot(starting ? kStartTimeoutMs : 10 * kStartTimeoutMs, &app, [] {
        std::fprintf(
            stderr, "the start did not finish in time (route %s)\n", qPrintable(topRoute().first));
        QCoreApplication::exit(2);
    });
    view.show();
    return app.exec();
}

// ---- the parent: data folders, timed starts ----

/// A data folder of its own for each ledger: the app keeps its ledger, key vault and settings
/// under HOME and the XDG folders.
QProcessEnvironment childEnvironment(const QString &folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), folder);
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/run"));
    env.insert(QStringLiteral("TMPDIR"), folder);
    QDir(folder).mkpath(QStringLiteral("run"));
    QFile::setPermissions(folder + QStringLiteral("/run"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return env;
}

bool prepareFolder(const QString &folder, bool big)
{
    QProcess child;
    child.setProcessEnvironment(childEnvironment(folder));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
        { big ? QStringLiteral("--prepare-big") : QStringLiteral("--prepare-empty") });
    return child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit
        && child.exitCode() == 0;
}

struct Start
{
    double homeMs = 0;
    qint64 residentKb = 0;
    /// The customer list's rows when the memory was read.
    int listedRows = -1;
};

/// One start of the program on the folder, timed from the launch to the drawn home.
std::optional<Start> timedStart(const QString &folder)
{
    QProcess child;
    child.setProcessEnvironment(childEnvironment(folder));
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--start") });
    Start start;
    bool home = false;
    while (child.state() != QProcess::NotRunning || child.canReadLine()) {
        if (!child.canReadLine() && !child.waitForReadyRead(kStartTimeoutMs))
            break;
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line == "home") {
                start.homeMs = double(clock.nsecsElapsed()) / 1e6;
                home = true;
            } else if (line.startsWith("rss ")) {
                const QList<QByteArray> figures = line.mid(4).split(' ');
                start.residentKb = figures.value(0).toLongLong();
                start.listedRows = figures.value(1).toInt();
            }
        }
    }
    child.waitForFinished(kStartTimeoutMs);
    const QByteArray errors = child.readAllStandardError();
    if (!home || child.exitCode() != 0) {
        std::fprintf(
            stderr, "a start failed (exit %d): %s\n", child.exitCode(), errors.constData());
        return std::nullopt;
    }
    return start;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int runParent(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir run;
    const QString empty = run.filePath(QStringLiteral("empty"));
    const QString big = run.filePath(QStringLiteral("big"));
    if (!prepareFolder(empty, false) || !prepareFolder(big, true)) {
        std::fprintf(stderr, "the data folders could not be prepared\n");
        return 1;
    }
    std::vector<double> emptyMs;
    std::vector<double> bigMs;
    std::vector<double> residentMb;
    for (int i = -1; i < kStarts; ++i) {
        const std::optional<Start> e = timedStart(empty);
        const std::optional<Start> b = timedStart(big);
        if (!e || !b)
            return 1;
        // The memory figure counts only when the big ledger's customer list did show rows.
        if (b->listedRows <= 0) {
            std::fprintf(stderr, "the customer list showed no rows (%d)\n", b->listedRows);
            return 1;
        }
        if (i < 0)
            continue; // the warm-up start of each folder
        emptyMs.push_back(e->homeMs);
        bigMs.push_back(b->homeMs);
        residentMb.push_back(double(b->residentKb) / 1024.0);
        std::printf("start %d: empty %.0f ms, 1M rows %.0f ms, resident %.1f MB with %d customers "
                    "listed\n",
            i + 1, e->homeMs, b->homeMs, residentMb.back(), b->listedRows);
    }
    const double e = median(emptyMs);
    const double b = median(bigMs);
    std::printf("\nstart to the drawn home, medians of %d: 1M rows %.0f ms / empty %.0f ms = "
                "%.2fx (target <= 1.20x)\n",
        kStarts, b, e, b / e);
    std::printf("resident memory after the customer list on 1M rows, median: %.1f MB (target < "
                "150 MB)\n",
        median(residentMb));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray role = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (role == "--start" || role == "--prepare-empty" || role == "--prepare-big")
        return runChild(argc, argv, role.mid(2));
    return runParent(argc, argv);
}
