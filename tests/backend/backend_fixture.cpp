/*
 * Gives backend tests a real PostgreSQL server and a real gateway to call over HTTP. The first
 * test to run starts the cluster and migrates a template database; SetUp then copies that template
 * under a new name and starts a gateway on the copy, and TearDown undoes this in reverse. Requests
 * pass through call(), which blocks in a local event loop and returns a parsed Response, while
 * seed() and dump() use the gateway's control routes and db() goes straight to the database. The
 * gateway may live on a thread of its own, and then it must be made, replaced and destroyed there.
 */
#include "backend_fixture.h"

#include "migrations.h"
#include "pg_cluster.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace kpb::test {

namespace {

QTemporaryDir &clusterFolder()
{
    // Lives until the program exits, and its destructor removes the folder. By then ClusterStopper
    // has stopped the server that keeps its files here.
    static QTemporaryDir dir(QStringLiteral("/tmp/kpb-XXXXXX"));
    return dir;
}

PgCluster &cluster()
{
    static PgCluster c;
    return c;
}

// Stops the shared cluster when the program ends, after the last test.
struct ClusterStopper : ::testing::Environment
{
    void TearDown() override { cluster().stop(); }
};
// Registration happens while globals are initialised, before the tests run. GoogleTest owns the
// object and deletes it, so nothing here may do so.
const auto *stopper = ::testing::AddGlobalTestEnvironment(new ClusterStopper);

} // namespace

QJsonObject row(std::initializer_list<QPair<QString, QJsonValue>> fields)
{
    QJsonObject o;
    // A key given twice keeps its last value.
    for (const auto &[k, v] : fields)
        o.insert(k, v);
    return o;
}

SharedCluster &SharedCluster::instance()
{
    // The constructor runs once for the program. A failed start is not tried again: m_ok stays
    // false and each later SetUp stops with the stored error.
    static SharedCluster c;
    return c;
}

SharedCluster::SharedCluster()
{
    if (!clusterFolder().isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // PostgreSQL refuses to run as root, so under root its files must be reachable by another
    // account. QTemporaryDir opens the folder to its owner alone; 0711 lets others pass through it
    // without listing it.
    if (geteuid() == 0)
        chmod(QFile::encodeName(clusterFolder().path()).constData(), 0711);
    PgCluster::Options options;
    options.durable = false;
    if (!cluster().start(clusterFolder().path(), options, &m_error))
        return;
    auto admin = PgConnection::open(cluster().conninfo(), &m_error);
    if (!admin || !admin->run("CREATE DATABASE kp_template"))
        return;
    // This connection must be closed before createDatabase() runs, since PostgreSQL will not copy
    // a template that has other sessions. Being local, it closes when the constructor returns.
    auto templ = PgConnection::open(cluster().conninfo(QStringLiteral("kp_template")), &m_error);
    if (!templ || !migrate(*templ, &m_error))
        return;
    m_ok = true;
}

QString SharedCluster::conninfo(const QString &database) const
{
    return cluster().conninfo(database);
}

QString SharedCluster::createDatabase()
{
    // The counter goes up even when the creation fails, so a name is not used twice in one run:
    // process 4321 makes t4321_1, then t4321_2.
    const QString name = QStringLiteral("t%1_%2").arg(getpid()).arg(++m_counter);
    auto admin = PgConnection::open(cluster().conninfo(), &m_error);
    PgError e;
    if (!admin
        || !admin->run("CREATE DATABASE " + quoteIdent(name) + " TEMPLATE kp_template", &e)) {
        m_error = e.message;
        return {};
    }
    return name;
}

void SharedCluster::dropDatabase(const QString &name)
{
    QString error;
    // FORCE ends sessions still connected to the database, which would otherwise make the drop
    // fail. Errors are not reported, so cleaning up does not fail a test.
    if (auto admin = PgConnection::open(cluster().conninfo(), &error))
        admin->run("DROP DATABASE IF EXISTS " + quoteIdent(name) + " WITH (FORCE)");
}

// The database comes first because startGateway() builds its connection string from m_database.
// After a failed assertion GoogleTest skips the test body but still calls TearDown, which
// therefore has to cope with a half-made fixture.
void BackendTest::SetUp()
{
    auto &shared = SharedCluster::instance();
    ASSERT_TRUE(shared.ok()) << qPrintable(shared.error());
    m_database = shared.createDatabase();
    ASSERT_FALSE(m_database.isEmpty()) << qPrintable(shared.error());
    if (gatewayOnItsOwnThread()) {
        m_gatewayThread = std::make_unique<QThread>();
        m_gatewayThread->setObjectName(QStringLiteral("test gateway"));
        m_gatewayContext = std::make_unique<QObject>();
        // Calls queued to this object run in the new thread's event loop. The blocking call below
        // waits for that loop, so the thread must be started first, and m_gateway is set by the
        // time it is checked.
        m_gatewayContext->moveToThread(m_gatewayThread.get());
        m_gatewayThread->start();
        // Made on its thread, so its server, its hub and its pool's answers belong there.
        QMetaObject::invokeMethod(
            m_gatewayContext.get(), [this] { m_gateway = startGateway(true); },
            Qt::BlockingQueuedConnection);
    } else {
        m_gateway = startGateway(true);
    }
    ASSERT_TRUE(m_gateway);
}

void BackendTest::TearDown()
{
    // The gateway ends on its own thread while the event loop still runs. After quit() nothing
    // would serve the blocking call and it would wait forever.
    if (m_gatewayThread) {
        QMetaObject::invokeMethod(
            m_gatewayContext.get(), [this] { m_gateway.reset(); }, Qt::BlockingQueuedConnection);
        m_gatewayThread->quit();
        m_gatewayThread->wait();
        // The thread has ended: its context is deleted here with nothing left to deliver to it.
        m_gatewayContext.reset();
        m_gatewayThread.reset();
    }
    // Does nothing when the gateway already ended on its thread. Gateway and direct connection go
    // before the folders and the database they use.
    m_gateway.reset();
    m_db.reset();
    m_storageFolder.reset();
    m_bodyFolder.reset();
    if (!m_database.isEmpty())
        SharedCluster::instance().dropDatabase(m_database);
}

void BackendTest::restartGatewayWith(const AiProviderSettings &ai)
{
    // The old gateway is gone before the new one starts. Database, secret and storage folder stay
    // the same, so earlier rows and tokens still fit. The body limit is repeated only to reach the
    // argument after it.
    const auto restart = [this, ai] {
        m_gateway.reset();
        m_gateway = startGateway(true, 256 * 1024, ai);
    };
    if (m_gatewayThread)
        QMetaObject::invokeMethod(m_gatewayContext.get(), restart, Qt::BlockingQueuedConnection);
    else
        restart();
}

std::unique_ptr<Gateway> BackendTest::startGateway(bool control, qint64 maxBodyBytes,
    const AiProviderSettings &ai, const ConnectionLimits &connections)
{
    // 48 random letters, made once per program. Gateways started side by side or one after another
    // share it, so a token signed by one can be checked by another.
    static const QByteArray secret = [] {
        QByteArray s(48, Qt::Uninitialized);
        for (char &c : s)
            c = char('a' + QRandomGenerator::global()->bounded(26));
        return s;
    }();
    Gateway::Config config;
    config.conninfo = SharedCluster::instance().conninfo(m_database);
    config.secret = secret;
    config.control = control;
    config.workers = 4;
    config.maxBodyBytes = maxBodyBytes;
    config.storageDir = storageFolder();
    config.ai = ai;
    config.connections = connections;
    // Large bodies go to files, as in the program.
    if (config.connections.spoolFolder.isEmpty()) {
        if (!m_bodyFolder)
            m_bodyFolder = std::make_shared<QTemporaryDir>();
        config.connections.spoolFolder = m_bodyFolder->path();
    }
    auto gateway = std::make_unique<Gateway>(config);
    QString error;
    if (!gateway->start(&error)) {
        // ASSERT macros need a void function, so the failure is recorded here and callers get
        // null.
        ADD_FAILURE() << qPrintable(error);
        return nullptr;
    }
    return gateway;
}

QString BackendTest::storageFolder()
{
    if (!m_storageFolder)
        m_storageFolder = std::make_shared<QTemporaryDir>();
    return m_storageFolder->path();
}

QByteArray BackendTest::tokenFor(const QString &userId, qint64 expiresIn) const
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Claims are signed directly, without any sign-up, so a test can use a plain name such as
    // "owner" as user id. A negative expiresIn gives a token that has already expired.
    return m_gateway->keys().sign(QJsonObject { { QStringLiteral("sub"), userId },
        { QStringLiteral("role"), QStringLiteral("authenticated") }, { QStringLiteral("iat"), now },
        { QStringLiteral("exp"), now + expiresIn } });
}

Response BackendTest::call(const QByteArray &method, const QString &pathAndQuery,
    const QByteArray &body, const QByteArray &token,
    const QList<QPair<QByteArray, QByteArray>> &headers, Gateway *gateway)
{
    Gateway *target = gateway ? gateway : m_gateway.get();
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(target->url() + pathAndQuery));
    request.setRawHeader("apikey", target->anonKey());
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // Set last, so a test's header replaces the apikey, token or content type set above under the
    // same name.
    for (const auto &[k, v] : headers)
        request.setRawHeader(k, v);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Gives up after 20 seconds. The loop is the timer's context, so a timer still pending when
    // call() returns cannot reach a destroyed loop.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Response r;
    // Without an answer the attribute is missing and reads as 0, which is how networkError is
    // found; a timeout before any answer counts as well.
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.json = QJsonDocument::fromJson(r.body);
    r.networkError = r.status == 0;
    for (const auto &[name, value] : reply->rawHeaderPairs())
        r.headers.insert(name.toLower(), value);
    reply->deleteLater();
    return r;
}

Response BackendTest::upsert(const QString &table, const QJsonValue &rows, const QByteArray &token)
{
    const QByteArray body = rows.isArray()
        ? QJsonDocument(rows.toArray()).toJson(QJsonDocument::Compact)
        : QJsonDocument(rows.toObject()).toJson(QJsonDocument::Compact);
    return call("POST", QStringLiteral("/rest/v1/") + table, body, token,
        { { "Prefer", "resolution=merge-duplicates,return=representation" } });
}

PgConnection &BackendTest::db()
{
    // Opened on first use and kept until TearDown.
    if (!m_db) {
        QString error;
        m_db = PgConnection::open(SharedCluster::instance().conninfo(m_database), &error);
        EXPECT_TRUE(m_db) << qPrintable(error);
    }
    return *m_db;
}

void BackendTest::seed(const QString &table, const QJsonArray &rows)
{
    // The seed route takes a list of tables with their rows; this sends a list of one.
    const QJsonArray batch { QJsonObject {
        { QStringLiteral("table"), table }, { QStringLiteral("rows"), rows } } };
    const Response r = call("POST", QStringLiteral("/__control/seed"),
        QJsonDocument(batch).toJson(QJsonDocument::Compact));
    ASSERT_EQ(r.status, 200) << r.body.constData();
}

QJsonArray BackendTest::dump(const QString &table)
{
    const Response r = call("GET", QStringLiteral("/__control/dump?table=") + table);
    EXPECT_EQ(r.status, 200) << r.body.constData();
    return r.json.object().value(table).toArray();
}

void BackendTest::seedShop(const QString &business, const QString &owner, const QString &staff)
{
    // The business goes in before the member and the product that name it. Ids are built from the
    // business, so "B" gets "B-p1" and two shops in one test do not clash.
    seed(QStringLiteral("businesses"),
        { row({ { "id", business }, { "user_id", owner },
            { "name", QStringLiteral("Dükkan ") + business } }) });
    seed(QStringLiteral("business_members"),
        { row({ { "business_id", business }, { "user_id", staff }, { "role", "staff" } }) });
    seed(QStringLiteral("products"),
        { row({ { "id", business + QStringLiteral("-p1") }, { "user_id", owner },
            { "business_id", business }, { "name", "Çay" }, { "sale_price", 10 },
            { "purchase_price", 6 } }) });
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // The second field is the resident size in pages: 5000 pages of 4096 bytes give 20,480,000.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

} // namespace kpb::test
