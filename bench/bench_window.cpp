// The screens a shop keeps open all day, in the real window: the program of this build on its
// own X display (Xvfb, 1280x720), on a ledger of 1,000,000 rows and on one of 10,000,000,
// driven as a user drives it (clicks on the rail, keys in the search field, the arrow keys down
// the list), and watched as a user watches it: a screen's time is from the click (or from the
// end of the search's typing pause) to its final look, the last moment its pixels took a look
// not seen before (a text cursor blinking between two looks is not a change), with nothing new
// for a second after. Then each screen is left alone for 10 s and its processor time read
// (target < 1 % of a core), and at the end, once the list was walked 1,000 customers down and
// the program has tidied up at rest (a quiet of kTidyUpAfter with no input) and 5 s more, the
// resident memory (target <= 250 MB at 1M rows, <= 350 MB at 10M), with the share of the
// software GL renderer's libraries printed apart (Xvfb has no graphics card). A warm-up start
// before the measured one fills the QML disk cache, catches up the search index and, once a
// day, lets the ledger's thorough check run, so the idle figures are those of a shop's
// program in the middle of its day.
//
// Targets: a search keystroke <= 100 ms on screen after the typing pause, whatever the text (one
// letter, two, a text whose matches sort last, ones no name has, one with more than 5,000
// matches), to the exact count of its matches however long after its first look it comes; a
// customer's history (14,000 transactions), its first page <= 100 ms on screen; every screen still
// when idle.
//
// The ledgers are the start benchmark's (bench_app_start --prepare: a tenth customers, the rest
// credit sales, their credits and lines, all in one business), given shop names (twenty first
// names by thirty surnames, "Zeynep" sorting last) and one customer, "Bereket Market", with
// 12,000 credit sales and 2,000 payments. They are kept in KP_BENCH_WINDOW_KEEP (default: the
// build's bench-ledgers folder) and reused by later runs; KP_BENCH_WINDOW_ROWS
// ("1000000,10000000" unless given) names the sizes, KP_BENCH_DISPLAY (":98") the display the
// benchmark starts its Xvfb on, KP_BENCH_WINDOW_PARTS the parts run (see measure), and
// KP_BENCH_WINDOW_TRACE=1 prints the time of every new look of each wait.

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
#include "quiet_spell.h"
#include "x_display.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace kp;
using kp::bench::XDisplay;

namespace {

constexpr int kHeavyCredits = 12'000;
constexpr int kHeavyPayments = 2'000;

// ---- the shaping child: the app's own window on the folder, then the shop's names ----

QCoro::Task<void> shape()
{
    auto fill = db::DatabaseHandle().transaction([](db::SqliteConnection &c) {
        static const char *firsts[] = { "Ahmet", "Ayşe", "Mehmet", "Fatma", "Mustafa", "Emine",
            "Ali", "Hatice", "Hüseyin", "Elif", "Hasan", "Merve", "İbrahim", "Kemal", "Osman",
            "Sevgi", "Burak", "Derya", "Cem", "Zeynep" };
        static const char *lasts[] = { "Yılmaz", "Kaya", "Demir", "Şahin", "Çelik", "Yıldız",
            "Yıldırım", "Öztürk", "Aydın", "Özdemir", "Arslan", "Doğan", "Kılıç", "Aslan", "Çetin",
            "Kara", "Koç", "Kurt", "Özkan", "Şimşek", "Polat", "Korkmaz", "Karaca", "Erdem",
            "Güneş", "Bulut", "Tekin", "Uçar", "Bakkal", "Market" };
        const QString business
            = c.scalar(QStringLiteral("SELECT id FROM businesses LIMIT 1")).toString();
        const QVector<db::Row> ids
            = c.query(QStringLiteral("SELECT rowid AS r, id FROM customers ORDER BY rowid"));
        db::Statement rename(c, QStringLiteral("UPDATE customers SET name = ? WHERE rowid = ?"));
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const QString name = QString::fromUtf8(firsts[i % 20]) + u' '
                + QString::fromUtf8(lasts[(i / 20) % 30]) + u' ' + QString::number(i);
            rename.bindAll({ name, ids[i].value(QStringLiteral("r")) });
            rename.step();
            rename.reset();
        }
        const QString user = GuestModeService::guestUserId;
        const qint64 start = 1'600'000'000;
        // 14,000 rows of one customer written at once: its figures are built once after them,
        // not kept again at every row.
        db::markOverdueFiguresUnbuilt(c);
        const double balance = 50.0 * kHeavyCredits - 20.0 * kHeavyPayments;
        db::BulkInserter customer(c, db::Customer::table(),
            { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                QStringLiteral("name"), QStringLiteral("balance"), QStringLiteral("created_at"),
                QStringLiteral("updated_at") });
        customer.row(QStringLiteral("heavy"), user, business, QStringLiteral("Bereket Market"),
            balance, start, start);
        db::BulkInserter sales(c, db::Sale::table(),
            { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                QStringLiteral("customer_id"), QStringLiteral("sale_number"),
                QStringLiteral("sale_type"), QStringLiteral("total_amount"),
                QStringLiteral("sale_date"), QStringLiteral("status"), QStringLiteral("created_at"),
                QStringLiteral("updated_at") });
        db::BulkInserter credits(c, db::Credit::table(),
            { QStringLiteral("id"), QStringLiteral("user_id"), QStringLiteral("business_id"),
                QStringLiteral("customer_id"), QStringLiteral("sale_id"),
                QStringLiteral("total_amount"), QStringLiteral("due_date"),
                QStringLiteral("status"), QStringLiteral("created_at"),
                QStringLiteral("updated_at") });
        for (int i = 0; i < kHeavyCredits + kHeavyPayments; ++i) {
            const qint64 when = start + qint64(i) * 3600;
            const bool payment = i % 7 == 6 && i / 7 < kHeavyPayments;
            const QString id = QStringLiteral("heavy-s%1").arg(i);
            sales.row(id, user, business, QStringLiteral("heavy"),
                QStringLiteral("HEAVY-%1").arg(i), payment ? "payment" : "credit",
                payment ? 20.0 : 50.0, when, payment ? "completed" : "pending", when, when);
            if (!payment)
                credits.row(QStringLiteral("heavy-cr%1").arg(i), user, business,
                    QStringLiteral("heavy"), id, 50.0, when + 30 * 86400, "pending", when, when);
        }
    });
    const Result<void> filled = co_await fill;
    if (filled.isFailure()) {
        std::fprintf(stderr, "shaping: %s\n", qPrintable(filled.failure().toString()));
        QCoreApplication::exit(1);
        co_return;
    }
    ReceivablesRepository figures { db::DatabaseHandle() };
    auto build = figures.buildFigures();
    const Result<db::OverdueFiguresProgress> built = co_await build;
    if (built.isFailure()) {
        std::fprintf(stderr, "overdue figures: %s\n", qPrintable(built.failure().toString()));
        QCoreApplication::exit(1);
        co_return;
    }
    auto checkpoint = db::DatabaseHandle().job(
        [](db::SqliteConnection &c) { c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); });
    co_await checkpoint;
    QCoreApplication::exit(0);
}

int runShape(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    // The home's charts are widgets underneath: a widgets application, as the host program's.
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kalvoren Plus"));
    app.setOrganizationName(QStringLiteral("Kalvoren"));
    QQuickView view;
    view.resize(host::kWindowSize);
    if (!bench::loadAppRoot(view, app.arguments()))
        return 1;
    bool started = false;
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &app,
        [&] {
            const QVariantList pages = Router::instance().pages();
            const QString route = pages.isEmpty()
                ? QString()
                : pages.last().toMap().value(QStringLiteral("name")).toString();
            // The builder turned guest mode on: the program opens on the home.
            if (!started && route == QLatin1String("/home")) {
                started = true;
                startInBackground(shape(), QStringLiteral("shape: "));
            }
        },
        Qt::QueuedConnection);
    view.show();
    return app.exec();
}

/// The shot role: the display's whole screen into a PNG (KP_BENCH_WINDOW_SHOTS, to see where
/// the clicks landed).
int runShot(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen && screen->grabWindow(0).save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}

// ---- the parent ----

QProcessEnvironment programEnvironment(const QString &folder, const QString &platform)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // An offscreen child stays off every X display (the offscreen platform would use one for
    // its GL when told of it); the window's display is given to the program alone.
    env.remove(QStringLiteral("DISPLAY"));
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

bool runChild(const QString &program, const QStringList &args, const QString &folder)
{
    QProcess child;
    child.setProcessEnvironment(programEnvironment(folder, QStringLiteral("offscreen")));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(program, args);
    return child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit
        && child.exitCode() == 0;
}

/// The folder of a shaped ledger of this many rows, made when it is not there yet.
std::optional<QString> preparedFolder(qint64 rows)
{
    const QString base = qEnvironmentVariableIsEmpty("KP_BENCH_WINDOW_KEEP")
        ? QStringLiteral(KP_BENCH_LEDGERS)
        : qEnvironmentVariable("KP_BENCH_WINDOW_KEEP");
    const QString folder = QDir(base).filePath(QStringLiteral("window-%1").arg(rows));
    const QString marker = folder + QStringLiteral("/prepared");
    if (QFile::exists(marker))
        return folder;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    std::fprintf(stderr, "building the ledger of %lld rows in %s...\n", rows, qPrintable(folder));
    if (!runChild(QStringLiteral(KP_LEDGER_BUILDER),
            { QStringLiteral("--prepare"), QString::number(rows) }, folder)
        || !runChild(
            QCoreApplication::applicationFilePath(), { QStringLiteral("--shape") }, folder))
        return std::nullopt;
    QFile done(marker);
    if (!done.open(QIODevice::WriteOnly))
        return std::nullopt;
    return folder;
}

qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

/// Where the resident memory is: the kernel's split of VmRSS into anonymous memory (the heap,
/// the threads' allocator arenas, the page caches, the GL buffers), file pages (the program, its
/// libraries and the QML cache files, mapped) and shared memory (the X window's pixels).
QString residentSplit(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    QStringList parts;
    for (const QByteArray &line : status.readAll().split('\n'))
        for (const char *field : { "RssAnon:", "RssFile:", "RssShmem:" })
            if (line.startsWith(field))
                parts << QStringLiteral("%1 %2 MB")
                             .arg(QString::fromLatin1(field).chopped(1).mid(3).toLower())
                             .arg(line.mid(int(qstrlen(field)))
                                         .trimmed()
                                         .split(' ')
                                         .value(0)
                                         .toDouble()
                                     / 1024.0,
                                 0, 'f', 1);
    return parts.join(QStringLiteral(", "));
}

/// The resident memory of the software GL renderer's own libraries (Mesa's llvmpipe: libLLVM, the
/// dri driver and the libraries only it loads), in MB: what the same window does not map on a
/// machine with a graphics card. Its buffers, in anonymous memory, are not told apart.
double softwareRendererMb(qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return 0;
    static const char *libraries[] = { "/libLLVM", "/dri/", "/libz3.", "/libglapi.", "/libgbm." };
    bool counted = false;
    qint64 kb = 0;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const int space = line.indexOf(' ');
        if (space > 0 && line.left(space).contains('-') && !line.endsWith(':')) {
            counted = false;
            for (const char *library : libraries)
                counted = counted || line.contains(library);
        } else if (counted && line.startsWith("Rss:")) {
            kb += line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return double(kb) / 1024.0;
}

qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() < 13 ? -1 : fields[11].toLongLong() + fields[12].toLongLong();
}

void pause(int ms)
{
    QThread::msleep(ms);
}

/// The real program in the window, with the user's hands and eyes on it.
class Session
{
public:
    Session(XDisplay &x, const QString &folder, const QString &display)
        : m_x(x)
    {
        QProcessEnvironment env = programEnvironment(folder, QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
        m_display = display;
        m_program.setProcessEnvironment(env);
        m_log = folder + QStringLiteral("/window-run.log");
        m_program.setStandardOutputFile(QProcess::nullDevice());
        m_program.setStandardErrorFile(m_log);
        m_clock.start();
        m_program.start(QStringLiteral(KP_PROGRAM), {});
    }
    ~Session()
    {
        m_program.terminate();
        if (!m_program.waitForFinished(10'000)) {
            m_program.kill();
            m_program.waitForFinished(10'000);
        }
    }

    qint64 pid() const { return m_program.processId(); }
    /// Whether the program still runs (its end is noticed here: the benchmark's waits run no
    /// event loop, which would tell it).
    bool running()
    {
        m_program.waitForFinished(0);
        return m_program.state() != QProcess::NotRunning;
    }
    QString log() const
    {
        QFile f(m_log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    /// Waits for the home's figures and the program's window; false when they do not come.
    bool started()
    {
        while (m_clock.elapsed() < 300'000 && running()) {
            if (log().contains(QStringLiteral("Panel rakamları gösterildi"))) {
                for (int i = 0; i < 100 && !m_window; ++i, pause(50))
                    if (auto w = m_x.topWindowAtLeast(1000, 600)) {
                        m_window = w->first;
                        m_geometry = w->second;
                    }
                return m_window != 0;
            }
            pause(100);
        }
        return false;
    }

    /// Waits until the program's log holds the text (at most `ms`, five minutes unless given).
    bool waitForLog(const QString &text, qint64 ms = 300'000)
    {
        const qint64 deadline = m_clock.elapsed() + ms;
        while (m_clock.elapsed() < deadline && running()) {
            if (log().contains(text))
                return true;
            pause(200);
        }
        return false;
    }

    /// The time from `since` (ns on the session's clock) to the window's final look: the last
    /// look not seen before, with nothing new for a second after. None when it never stills.
    /// With `firstAfter`, `first` gets the time from `since` to the first new look after that
    /// moment (none when there was none). KP_BENCH_WINDOW_TRACE=1 prints every new look's time
    /// and the moment of `since` on the monotonic clock, to lay beside the program's log.
    std::optional<double> finalLookAfter(qint64 since, const XDisplay::Geometry *area = nullptr,
        qint64 firstAfter = 0, std::optional<double> *first = nullptr)
    {
        const XDisplay::Geometry within
            = area ? *area : XDisplay::Geometry { 0, 0, m_geometry.width, m_geometry.height };
        const XDisplay::Geometry shot { m_geometry.x + within.x, m_geometry.y + within.y,
            within.width, within.height };
        const bool trace = qEnvironmentVariableIntValue("KP_BENCH_WINDOW_TRACE") == 1;
        ++m_waits;
        if (trace)
            std::fprintf(stderr, "  wait %d from %.3f s of the monotonic clock\n", m_waits,
                double(m_clock.msecsSinceReference()) / 1e3 + double(since) / 1e9);
        if (first)
            first->reset();
        QSet<QByteArray> seen;
        qint64 lastNew = since;
        const qint64 deadline = m_clock.nsecsElapsed() + 20'000'000'000LL;
        while (m_clock.nsecsElapsed() < deadline) {
            const QByteArray digest = m_x.pixelDigest(shot);
            const qint64 now = m_clock.nsecsElapsed();
            if (!digest.isEmpty() && !seen.contains(digest)) {
                seen.insert(digest);
                lastNew = now;
                if (first && !*first && now >= firstAfter)
                    *first = double(now - since) / 1e6;
                if (trace)
                    std::fprintf(stderr, "  wait %d: a new look at %+.1f ms\n", m_waits,
                        double(now - since) / 1e6);
            }
            if (now - lastNew > 1'000'000'000LL)
                return double(std::max<qint64>(0, lastNew - since)) / 1e6;
            pause(5);
        }
        return std::nullopt;
    }

    /// How many times the program's log holds the text.
    int logCount(const QString &text) const { return int(log().count(text)); }
    /// Waits until the program's log holds the text more than `before` times (at most a
    /// minute); false when it does not.
    bool waitForLogCount(const QString &text, int before)
    {
        const qint64 deadline = m_clock.elapsed() + 60'000;
        while (m_clock.elapsed() < deadline && running()) {
            if (logCount(text) > before)
                return true;
            pause(5);
        }
        return false;
    }

    /// Clicks at a point of the window and answers the moment of the click.
    qint64 clickAt(int x, int y)
    {
        m_x.moveTo(m_geometry.x + x, m_geometry.y + y);
        pause(30);
        const qint64 at = m_clock.nsecsElapsed();
        m_x.click();
        return at;
    }
    /// Types the text's ASCII characters one by one, as a quick typist does; the moment of the
    /// last key.
    qint64 type(const QString &text)
    {
        qint64 at = m_clock.nsecsElapsed();
        for (const QChar c : text) {
            const QByteArray sym
                = c == u' ' ? QByteArray("space") : QByteArray(1, char(c.unicode()));
            at = m_clock.nsecsElapsed();
            m_x.key(sym.constData());
            pause(60);
        }
        return at;
    }
    qint64 key(const char *sym, bool control = false)
    {
        const qint64 at = m_clock.nsecsElapsed();
        m_x.key(sym, control);
        return at;
    }
    void drag(int fromX, int fromY, int toX, int toY)
    {
        m_x.moveTo(m_geometry.x + fromX, m_geometry.y + fromY);
        pause(50);
        m_x.press(1);
        for (int step = 1; step <= 20; ++step) {
            pause(15);
            m_x.moveTo(m_geometry.x + fromX + (toX - fromX) * step / 20,
                m_geometry.y + fromY + (toY - fromY) * step / 20);
        }
        pause(50);
        m_x.release(1);
    }
    qint64 now() const { return m_clock.nsecsElapsed(); }
    /// The window's look as it is now.
    QByteArray look()
    {
        return m_x.pixelDigest({ m_geometry.x, m_geometry.y, m_geometry.width, m_geometry.height });
    }

    /// With KP_BENCH_WINDOW_SHOTS naming a folder, the screen as it is now, as <name>.png there.
    void shot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("KP_BENCH_WINDOW_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QProcess grab;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        grab.setProcessEnvironment(env);
        grab.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--shot"), QDir(folder).filePath(name + QStringLiteral(".png")) });
        grab.waitForFinished(20'000);
    }

    /// The share of one core the program used over the next `ms`, in percent.
    double idleCpu(int ms)
    {
        const qint64 before = cpuTicks(pid());
        QElapsedTimer window;
        window.start();
        pause(ms);
        const qint64 after = cpuTicks(pid());
        return 100.0 * double(after - before) / double(sysconf(_SC_CLK_TCK))
            / (double(window.elapsed()) / 1000.0);
    }

private:
    XDisplay &m_x;
    QString m_display;
    QProcess m_program;
    QString m_log;
    QElapsedTimer m_clock;
    XDisplay::Window m_window = 0;
    XDisplay::Geometry m_geometry;
    /// The waits for a final look so far (the trace's pictures are numbered by them).
    int m_waits = 0;
};

/// Where the user clicks, in the window's coordinates (1280x720, the rail extended on the left;
/// the guest's first start asks for the shop's name over the home).
namespace spot {
constexpr int nameFieldX = 640;
constexpr int nameFieldY = 398;
constexpr int nameSaveX = 640;
constexpr int nameSaveY = 460;
constexpr int railX = 100;
constexpr int railHomeY = 174;
constexpr int railCustomersY = 234;
constexpr int railProductsY = 294;
constexpr int railMoneyY = 354;
constexpr int railRegisterX = 100;
constexpr int railRegisterY = 39;
/// The home's "payment expected" task (the collection screen) and its summary's "Details" (the
/// reports).
constexpr int homeCollectionX = 700;
constexpr int homeCollectionY = 690;
constexpr int homeReportsX = 1203;
constexpr int homeReportsY = 288;
constexpr int searchX = 700;
constexpr int searchY = 92;
constexpr int firstRowX = 700;
constexpr int firstRowY = 300;
constexpr int historyButtonX = 700;
constexpr int historyButtonY = 412;
constexpr int paymentsTabX = 900;
constexpr int paymentsTabY = 90;
constexpr int historyRowsTopY = 120;
/// The customer list's scroll bar, and its handle's top while the list shows its first rows.
constexpr int scrollBarX = 1229;
constexpr int listTopY = 279;
constexpr int listBottomY = 705;
} // namespace spot

struct Figure
{
    QString what;
    std::optional<double> value;
    double target;
    const char *unit;
    /// False for a figure shown beside a judged one, for information only.
    bool judged = true;
};

void report(const std::vector<Figure> &figures)
{
    for (const Figure &f : figures) {
        if (!f.value) {
            std::printf("  %-52s %s\n", qPrintable(f.what), kp::bench::notMeasured());
            continue;
        }
        if (!f.judged) {
            std::printf("  %-52s %8.1f %-3s (reported)\n", qPrintable(f.what), *f.value, f.unit);
            continue;
        }
        std::printf("  %-52s %8.1f %-3s (target %s %.0f %s) %s\n", qPrintable(f.what), *f.value,
            f.unit, f.unit[0] == '%' ? "<" : "<=", f.target, f.unit,
            kp::bench::verdict(f.unit[0] == '%' ? *f.value < f.target : *f.value <= f.target));
    }
}

/// How long each screen is left alone for its idle figure (KP_BENCH_WINDOW_IDLE_SECONDS, 10).
int idleSeconds()
{
    const int asked = qEnvironmentVariableIntValue("KP_BENCH_WINDOW_IDLE_SECONDS");
    return asked > 0 ? asked : 10;
}

/// One measured run on a prepared folder; the figures beside their targets.
std::vector<Figure> measure(XDisplay &x, const QString &folder, const QString &display, qint64 rows)
{
    const double residentTarget = rows > 1'000'000 ? 350 : 250;
    std::vector<Figure> out;
    Session s(x, folder, display);
    if (!s.started()) {
        std::fprintf(
            stderr, "the program showed no figures:\n%s\n", qPrintable(s.log().right(3000)));
        out.push_back({ QStringLiteral("start"), std::nullopt, 0, "ms" });
        return out;
    }
    // A screen opened by a click: its route pushed (a screen of its own) or the window's look
    // changed (a tab of the rail). A click that opened nothing (the window not where the
    // benchmark thinks it is) measures nothing, and says so, rather than the time a still
    // window takes to stay still.
    const auto screen = [&](const QString &name, int clickX, int clickY, double targetMs,
                            const QString &route = {}) {
        const QByteArray before = s.look();
        const qsizetype logged = s.log().size();
        const qint64 at = s.clickAt(clickX, clickY);
        std::optional<double> look = s.finalLookAfter(at);
        const bool opened = route.isEmpty()
            ? s.look() != before
            : s.log().mid(logged).contains(QStringLiteral("ROTA push ") + route + u' ');
        if (!opened) {
            std::fprintf(stderr, "%s: the click opened nothing\n", qPrintable(name));
            look.reset();
        }
        out.push_back({ name + QStringLiteral(": final look"), look, targetMs, "ms" });
        s.shot(name);
        out.push_back({ name + QStringLiteral(": idle %1 s").arg(idleSeconds()),
            s.idleCpu(idleSeconds() * 1000), 1.0, "%" });
    };
    s.finalLookAfter(s.now());
    s.shot(QStringLiteral("started"));
    // The shop's name, asked over the home until it is given: in the first measured start of
    // a folder only. In a later one the clicks and keys would land on the home itself (and
    // open a record there, under every screen measured after).
    if (const QString named = folder + QStringLiteral("/named"); !QFile::exists(named)) {
        s.clickAt(spot::nameFieldX, spot::nameFieldY);
        s.type(QStringLiteral("Bereket Toptan"));
        s.clickAt(spot::nameSaveX, spot::nameSaveY);
        s.finalLookAfter(s.now());
        QFile mark(named);
        if (!mark.open(QIODevice::WriteOnly))
            std::fprintf(stderr, "could not mark %s as named\n", qPrintable(folder));
    }
    s.clickAt(spot::railX, spot::railHomeY);
    s.finalLookAfter(s.now());
    // KP_BENCH_WINDOW_PARTS ("screens,search,customer,drag" unless given) names the parts run.
    const QStringList parts = qEnvironmentVariable(
        "KP_BENCH_WINDOW_PARTS", QStringLiteral("screens,search,customer,drag"))
                                  .split(u',');
    if (parts.contains(QStringLiteral("screens"))) {
        screen(QStringLiteral("customers"), spot::railX, spot::railCustomersY, 300);
        screen(QStringLiteral("products"), spot::railX, spot::railProductsY, 300);
        screen(QStringLiteral("money"), spot::railX, spot::railMoneyY, 300);
        screen(QStringLiteral("home"), spot::railX, spot::railHomeY, 300);
        screen(QStringLiteral("collection"), spot::homeCollectionX, spot::homeCollectionY, 300,
            QStringLiteral("/transactions/receivables"));
        s.key("Escape");
        s.finalLookAfter(s.now());
        screen(QStringLiteral("reports"), spot::homeReportsX, spot::homeReportsY, 300,
            QStringLiteral("/reports"));
        s.key("Escape");
        s.finalLookAfter(s.now());
        screen(QStringLiteral("register"), spot::railRegisterX, spot::railRegisterY, 300,
            QStringLiteral("/cash-register"));
        s.key("Escape");
        s.finalLookAfter(s.now());
    }

    // The search: each text typed into an emptied field; its time runs from the end of the
    // typing pause (300 ms after the last key) to the list's final look.
    const XDisplay::Geometry listArea { 0, spot::searchY + 30, 1280,
        unsigned(720 - spot::searchY - 30) };
    // The customer list from the rail, its search field emptied and holding the keys.
    const auto emptiedCustomerList = [&] {
        s.clickAt(spot::railX, spot::railCustomersY);
        s.finalLookAfter(s.now());
        s.clickAt(spot::searchX, spot::searchY);
        s.key("a", true);
        s.key("BackSpace");
        s.finalLookAfter(s.now(), &listArea);
    };
    // One letter, two, a text whose matches sort last ("Zeynep"), texts no name holds and one
    // with more than 5,000 matches ("Kara", "Karaca": one customer in fifteen).
    // The list's final look is its rows and the count the user reads: a search that finds more
    // than a thousand shows "1.000+" with its first page, and its final look is when the exact
    // count replaces it, however long after (the program logs each exact count it shows; the
    // wait for the look starts at the typing pause's end, so a count later than a second of
    // stillness is still waited for). The first look, the page with its first count, is
    // reported beside it.
    const QString counted = QStringLiteral("Müşteri listesi sayıldı");
    if (parts.contains(QStringLiteral("search"))) {
        s.clickAt(spot::railX, spot::railCustomersY);
        s.finalLookAfter(s.now());
        s.clickAt(spot::searchX, spot::searchY);
        for (const char *text : { "a", "me", "zey", "qwx", "xq", "kara" }) {
            s.key("a", true);
            s.key("BackSpace");
            s.finalLookAfter(s.now(), &listArea);
            const int countsBefore = s.logCount(counted);
            const qint64 last = s.type(QString::fromLatin1(text));
            const qint64 pauseEnd = last + 300'000'000LL;
            std::optional<double> first;
            std::optional<double> look = s.finalLookAfter(last, &listArea, pauseEnd, &first);
            if (look && s.logCount(counted) <= countsBefore) {
                // The exact count came after a second of stillness: the look is waited for again
                // from where it was.
                const bool came = s.waitForLogCount(counted, countsBefore);
                const std::optional<double> later
                    = s.finalLookAfter(last + qint64(*look * 1e6), &listArea);
                look = came && later ? std::optional<double>(*look + *later) : std::nullopt;
            }
            s.shot(QStringLiteral("search-") + QLatin1String(text));
            const auto afterPause = [](const std::optional<double> &ms) {
                return ms ? std::optional<double>(std::max(0.0, *ms - 300.0)) : std::nullopt;
            };
            out.push_back(
                { QStringLiteral("search \"%1\": after the typing pause").arg(QLatin1String(text)),
                    afterPause(look), 100, "ms" });
            out.push_back({ QStringLiteral("  its first look (the page and its first count)"),
                afterPause(first), 100, "ms", false });
        }
    }

    // The customer with 14,000 transactions: its page, its history's first page, its payments.
    if (parts.contains(QStringLiteral("customer"))) {
        emptiedCustomerList();
        s.type(QStringLiteral("bereket"));
        s.finalLookAfter(s.now(), &listArea);
        screen(QStringLiteral("a customer's page"), spot::firstRowX, spot::firstRowY, 300,
            QStringLiteral("/customers/detail"));
        // A page of rows is on screen when the rows below the tabs take their last look (the
        // pressed tab's ripple, above them, plays on for a quarter of a second).
        const XDisplay::Geometry rowsArea { 0, spot::historyRowsTopY, 1280,
            unsigned(720 - spot::historyRowsTopY) };
        const qint64 historyAt = s.clickAt(spot::historyButtonX, spot::historyButtonY);
        out.push_back({ QStringLiteral("its history (14,000): first page"),
            s.finalLookAfter(historyAt, &rowsArea), 100, "ms" });
        s.shot(QStringLiteral("history"));
        const qint64 paidAt = s.clickAt(spot::paymentsTabX, spot::paymentsTabY);
        out.push_back({ QStringLiteral("its payments: first page"),
            s.finalLookAfter(paidAt, &rowsArea), 100, "ms" });
        s.shot(QStringLiteral("payments"));
        s.key("Escape");
        s.finalLookAfter(s.now());
        s.key("Escape");
        s.finalLookAfter(s.now());
    }

    // 1,000 customers down the list by the arrow key, then the end in one drag of the bar (on
    // the customer list, whichever screen the steps before left open).
    if (parts.contains(QStringLiteral("drag"))) {
        emptiedCustomerList();
        // Past the three type chips into the list.
        for (int i = 0; i < 4; ++i)
            s.key("Tab");
        for (int i = 0; i < 1000; ++i) {
            s.key("Down");
            pause(8);
        }
        s.finalLookAfter(s.now(), &listArea);
        s.shot(QStringLiteral("down-1000"));
        s.drag(spot::scrollBarX, spot::listTopY, spot::scrollBarX, spot::listBottomY);
        const qint64 dropped = s.now();
        out.push_back({ QStringLiteral("customers: the end in one drag"),
            s.finalLookAfter(dropped, &listArea), 300, "ms" });
        s.shot(QStringLiteral("dragged-to-end"));
    }
    // The program tidies up once nothing has happened for its quiet time; the memory is read
    // 5 s past that.
    pause(int(kp::host::kTidyUpAfter.count()) + 5000);
    out.push_back({ QStringLiteral("resident memory, settled"),
        double(residentKb(s.pid())) / 1024.0, residentTarget, "MB" });
    std::fprintf(stderr, "resident memory, settled: %s\n", qPrintable(residentSplit(s.pid())));
    // Under Xvfb the window is drawn by Mesa's software renderer: its libraries are reported
    // apart, not taken off the figure that is judged.
    const double software = softwareRendererMb(s.pid());
    out.push_back({ QStringLiteral("  less the software GL renderer's libraries (%1 MB)")
                        .arg(software, 0, 'f', 1),
        out.back().value.value_or(0) - software, residentTarget, "MB", false });
    // KP_BENCH_WINDOW_SMAPS names a file for the program's memory map at that moment.
    if (const QString smaps = qEnvironmentVariable("KP_BENCH_WINDOW_SMAPS"); !smaps.isEmpty()) {
        QFile map(QStringLiteral("/proc/%1/smaps").arg(s.pid()));
        QFile copy(smaps);
        if (map.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly))
            copy.write(map.readAll());
    }
    const QString log = s.log();
    for (const char *fault : { "ReferenceError", "TypeError", "Unable to assign", "Cannot " })
        if (log.contains(QLatin1String(fault)))
            std::fprintf(stderr, "the program's log holds \"%s\"\n", fault);
    return out;
}

/// Whether the program has made the day's thorough check of the folder's ledger already.
bool checkedToday(const QString &folder)
{
    const QSettings preferences(
        folder + QStringLiteral("/config/Kalvoren/Kalvoren Plus/tercihler.ini"),
        QSettings::IniFormat);
    return preferences.value(QStringLiteral("ledger_thorough_check_day_v1")).toString()
        == QDate::currentDate().toString(Qt::ISODate);
}

std::vector<qint64> sizes()
{
    const QByteArray asked = qgetenv("KP_BENCH_WINDOW_ROWS");
    if (asked.isEmpty())
        return { 1'000'000, 10'000'000 };
    std::vector<qint64> out;
    for (const QByteArray &rows : asked.split(','))
        if (rows.toLongLong() > 0)
            out.push_back(rows.toLongLong());
    return out;
}

int runParent(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString display = qEnvironmentVariableIsEmpty("KP_BENCH_DISPLAY")
        ? QStringLiteral(":98")
        : qEnvironmentVariable("KP_BENCH_DISPLAY");
    QProcess xvfb;
    xvfb.setStandardOutputFile(QProcess::nullDevice());
    xvfb.setStandardErrorFile(QProcess::nullDevice());
    xvfb.start(QStringLiteral("Xvfb"),
        { display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x720x24") });
    std::optional<XDisplay> x;
    for (int i = 0; i < 100; ++i, pause(100)) {
        x.emplace(display.toLatin1());
        if (x->ok())
            break;
    }
    if (!x || !x->ok()) {
        std::printf("the window benchmark: no X display %s %s\n", qPrintable(display),
            kp::bench::notMeasured());
        return kp::bench::exitCode();
    }
    for (const qint64 rows : sizes()) {
        const std::optional<QString> folder = preparedFolder(rows);
        std::printf(
            "\nthe screens in the real window, %lld rows (%lld customers):\n", rows, rows / 10);
        if (!folder) {
            std::printf("  the ledger could not be built: %s\n", kp::bench::notMeasured());
            continue;
        }
        {
            // The warm-up start: the QML disk cache, the indexes and catch-ups of a first start.
            Session warm(*x, *folder, display);
            if (warm.started()) {
                warm.finalLookAfter(warm.now());
                // What a bulk write left of the search index is caught up after the home (a
                // whole book of a million customers renamed takes minutes); a catch-up still
                // running would stand in every idle figure of the measured start.
                if (!warm.waitForLog(QStringLiteral("Müşteri araması hazır"), 1'800'000))
                    std::printf("  the search catch-up did not finish in the warm-up start: the "
                                "idle figures below include it\n");
                // The day's thorough check of the ledger (every page read once a day, a
                // minute after the home) runs here, not beside the screens' idle figures.
                if (!checkedToday(*folder)
                    && warm.waitForLog(QStringLiteral("Defterin ayrıntılı denetimi bitti"))) {
                    const QRegularExpressionMatch took = QRegularExpression(
                        QStringLiteral("denetimi bitti, hasar yok \\((\\d+) ms"))
                                                             .match(warm.log());
                    std::printf("  the day's thorough check of the ledger, in the warm-up start "
                                "(once a day, a minute after the home): %s ms\n",
                        took.hasMatch() ? qPrintable(took.captured(1)) : "?");
                }
            }
        }
        report(measure(*x, *folder, display, rows));
        std::fflush(stdout);
    }
    // The connection goes before its server: Xlib ends a process whose server vanishes under
    // it (exit 1, whatever the verdicts).
    x.reset();
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return kp::bench::exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--shape")
        return runShape(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--shot")
        return runShot(argc, argv);
    return runParent(argc, argv);
}
