#pragma once

// One PostgreSQL cluster for the whole test program (made once in a temporary folder), a
// template database with the schema applied, and per test a fresh database copied from the
// template with its own gateway on a free port.

#include "gateway.h"
#include "pg.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

class QTemporaryDir;

namespace kpb::test {

/// The cluster shared by every test; started on first use.
class SharedCluster
{
public:
    static SharedCluster &instance();
    QString conninfo(const QString &database) const;
    /// A new database made from the migrated template.
    QString createDatabase();
    void dropDatabase(const QString &name);
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

private:
    SharedCluster();
    bool m_ok = false;
    QString m_error;
    int m_counter = 0;
};

struct Response
{
    int status = 0;
    QByteArray body {};
    QJsonDocument json {};
    /// Set when the connection broke without an answer.
    bool networkError = false;
    /// The answer's headers, names in lower case.
    QHash<QByteArray, QByteArray> headers {};

    QJsonArray rows() const { return json.array(); }
    QString code() const { return json.object().value(QStringLiteral("code")).toString(); }
};

class BackendTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// When true, the fixture's gateway runs its sockets, its realtime hub and its answers on a
    /// thread of its own, as a hosted backend would, so that a test driving the program's window
    /// on the main thread measures the program, not the backend beside it.
    virtual bool gatewayOnItsOwnThread() const { return false; }

    /// Starts a gateway over this test's database (the fixture starts one with control on).
    std::unique_ptr<Gateway> startGateway(bool control, qint64 maxBodyBytes = 256 * 1024,
        const AiProviderSettings &ai = {}, const ConnectionLimits &connections = {});

    /// Replaces the fixture's gateway by one with control on and these AI settings, on the
    /// thread the gateway lives on.
    void restartGatewayWith(const AiProviderSettings &ai);

    /// A signed-in user's token, signed with the gateway's secret.
    QByteArray tokenFor(const QString &userId, qint64 expiresIn = 3600) const;

    Response call(const QByteArray &method, const QString &pathAndQuery,
        const QByteArray &body = {}, const QByteArray &token = {},
        const QList<QPair<QByteArray, QByteArray>> &headers = {}, Gateway *gateway = nullptr);
    Response get(const QString &pathAndQuery, const QByteArray &token)
    {
        return call("GET", pathAndQuery, {}, token);
    }
    /// POST with merge-upsert and the rows returned.
    Response upsert(const QString &table, const QJsonValue &rows, const QByteArray &token);

    /// Inserts rows as the schema owner (no row rules), in order.
    void seed(const QString &table, const QJsonArray &rows);
    /// Every row of a table as the schema owner sees it, ordered by its key.
    QJsonArray dump(const QString &table);
    /// A direct connection to this test's database as the schema owner.
    PgConnection &db();

    /// A business of owner with a staff member (no product right) and a product costing 6.
    void seedShop(const QString &business, const QString &owner, const QString &staff);

    /// This test's storage folder, shared by every gateway the test starts.
    QString storageFolder();

    QString m_database;
    std::shared_ptr<QTemporaryDir> m_storageFolder;
    std::shared_ptr<QTemporaryDir> m_bodyFolder;
    std::unique_ptr<Gateway> m_gateway;
    std::unique_ptr<PgConnection> m_db;

private:
    /// The thread the fixture's gateway lives on, when it has one of its own.
    std::unique_ptr<QThread> m_gatewayThread;
    /// An object of that thread, to run the gateway's making and ending there.
    std::unique_ptr<QObject> m_gatewayContext;
};

/// The memory this process holds now, in bytes; -1 when it cannot be read.
qint64 residentBytes();

QJsonObject row(std::initializer_list<QPair<QString, QJsonValue>> fields);

} // namespace kpb::test
