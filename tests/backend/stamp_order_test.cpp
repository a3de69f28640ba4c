// Change stamps under concurrent writers: distinct, and never passed by a reader that pages by
// (server_updated_at, id) while a writer that took a lower stamp has not yet committed.

#include "backend_fixture.h"
#include "migrations.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

using namespace kpb;
using namespace kpb::test;

namespace {

QJsonObject customer(const QString &id, const QString &name)
{
    return row({ { "id", id }, { "user_id", "owner" }, { "business_id", "B" }, { "name", name },
        { "updated_at", "2025-01-31T09:15:02.000Z" }, { "created_at", "2025-01-31T09:15:02.000Z" },
        { "deleted_at", QJsonValue() } });
}

QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "=,()."));
}

/// The download's page after the cursor (stamp, id), as the app asks for it.
QString pageAfter(const QString &cursor, const QString &lastId, int limit)
{
    QString query = "/rest/v1/customers?select=id,server_updated_at&business_id=eq.B";
    if (lastId.isEmpty())
        query += "&server_updated_at=gte." + encoded(cursor);
    else
        query += "&or="
            + encoded(QStringLiteral(
                "(server_updated_at.gt.\"%1\",and(server_updated_at.eq.\"%1\",id.gt.\"%2\"))")
                          .arg(cursor, lastId));
    return query
        + "&order=server_updated_at.asc.nullslast,id.asc.nullslast&limit=" + QString::number(limit);
}

/// A reader that pages by the cursor and remembers every row in the order it read them.
struct CursorReader
{
    QString cursor = "1970-01-01T00:00:00.000Z";
    QString lastId;
    QStringList ids;
    QStringList stamps;

    /// Takes one answered page; false when the answer is not a page.
    bool take(const QJsonArray &rows)
    {
        for (const QJsonValue &v : rows) {
            const QJsonObject o = v.toObject();
            ids.append(o.value("id").toString());
            stamps.append(o.value("server_updated_at").toString());
        }
        if (!rows.isEmpty()) {
            cursor = stamps.last();
            lastId = ids.last();
        }
        return true;
    }
};

} // namespace

// A writer that took its stamp first but commits last: a reader must not pass its stamp while
// it is in flight, or the row would never be read by a reader that pages on from its cursor.
TEST_F(BackendTest, ReadersWaitAtTheStampOfAWriterStillInFlight)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    QString error;
    auto slow = PgConnection::open(SharedCluster::instance().conninfo(m_database), &error);
    ASSERT_TRUE(slow) << qPrintable(error);
    ASSERT_TRUE(slow->run("BEGIN; INSERT INTO customers (id, user_id, business_id, name) "
                          "VALUES ('early', 'owner', 'B', 'Erken')"));

    // A later writer commits a higher stamp meanwhile; it is not held up by the slow one.
    const Response later = upsert("customers", customer("late", "Geç"), owner);
    ASSERT_EQ(later.status, 201) << later.body.constData();

    CursorReader reader;
    const Response during = get(pageAfter(reader.cursor, reader.lastId, 100), owner);
    ASSERT_EQ(during.status, 200) << during.body.constData();
    reader.take(during.rows());
    EXPECT_FALSE(reader.ids.contains("late")) << "read past the stamp of a writer in flight";
    // A read by key does not go by the stamp: it sees the committed row at once.
    const Response byKey = get("/rest/v1/customers?id=eq.late&select=id", owner);
    ASSERT_EQ(byKey.status, 200) << byKey.body.constData();
    EXPECT_EQ(byKey.rows().size(), 1);

    ASSERT_TRUE(slow->run("COMMIT"));
    const Response after = get(pageAfter(reader.cursor, reader.lastId, 100), owner);
    ASSERT_EQ(after.status, 200) << after.body.constData();
    reader.take(after.rows());
    EXPECT_EQ(reader.ids, (QStringList { "early", "late" }));
    ASSERT_EQ(reader.stamps.size(), 2);
    EXPECT_LT(reader.stamps[0], reader.stamps[1]);

    // A writer that rolls back holds no one up afterwards.
    ASSERT_TRUE(slow->run("BEGIN; INSERT INTO customers (id, user_id, business_id, name) "
                          "VALUES ('gone', 'owner', 'B', 'Yok'); ROLLBACK"));
    ASSERT_EQ(upsert("customers", customer("last", "Son"), owner).status, 201);
    const Response last = get(pageAfter(reader.cursor, reader.lastId, 100), owner);
    ASSERT_EQ(last.status, 200) << last.body.constData();
    reader.take(last.rows());
    EXPECT_EQ(reader.ids, (QStringList { "early", "late", "last" }));
}

// Eight devices upload 250-row batches at once while a reader pages by the cursor: every row is
// read exactly once, in strictly increasing stamp order, and no two rows share a stamp.
TEST_F(BackendTest, EightDevicesUploadingAtOnceKeepStampsDistinctAndInCommitOrder)
{
    seedShop("B", "owner", "staff");
    constexpr int devices = 8;
    constexpr int batches = 4;
    constexpr int batchRows = 250;
    const QByteArray owner = tokenFor("owner");
    const QString base = m_gateway->url();
    const QByteArray apikey = m_gateway->anonKey();

    auto request = [&](const QString &pathAndQuery) {
        QNetworkRequest r(QUrl(base + pathAndQuery));
        r.setRawHeader("apikey", apikey);
        r.setRawHeader("Authorization", "Bearer " + owner);
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        return r;
    };

    QEventLoop loop;
    int devicesDone = 0;
    QStringList failures;
    QList<std::shared_ptr<QNetworkAccessManager>> managers;
    std::function<void(int, int)> upload = [&](int device, int batch) {
        if (batch == batches) {
            ++devicesDone;
            return;
        }
        QJsonArray rows;
        for (int i = 0; i < batchRows; ++i)
            rows.append(customer(QStringLiteral("d%1-%2").arg(device).arg(
                                     batch * batchRows + i, 4, 10, QLatin1Char('0')),
                QStringLiteral("Müşteri %1").arg(i)));
        QNetworkRequest r = request(QStringLiteral("/rest/v1/customers"));
        r.setRawHeader("Prefer", "resolution=merge-duplicates,return=representation");
        QNetworkReply *reply = managers[device]->post(r, QJsonDocument(rows).toJson());
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, device, batch] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QJsonArray taken = QJsonDocument::fromJson(reply->readAll()).array();
            reply->deleteLater();
            if (status != 201 || taken.size() != batchRows)
                failures << QStringLiteral("device %1 batch %2: %3, %4 rows")
                                .arg(device)
                                .arg(batch)
                                .arg(status)
                                .arg(taken.size());
            upload(device, batch + 1);
        });
    };

    CursorReader reader;
    int pagesWhileWriting = 0;
    bool readerDone = false;
    auto readerManager = std::make_shared<QNetworkAccessManager>();
    readerManager->setProxy(QNetworkProxy::NoProxy);
    std::function<void()> read = [&] {
        const bool writing = devicesDone < devices;
        QNetworkReply *reply
            = readerManager->get(request(pageAfter(reader.cursor, reader.lastId, 500)));
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, writing] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QJsonArray rows = QJsonDocument::fromJson(reply->readAll()).array();
            reply->deleteLater();
            if (status != 200) {
                failures << QStringLiteral("reader: %1").arg(status);
                readerDone = true;
                loop.quit();
                return;
            }
            reader.take(rows);
            if (writing)
                ++pagesWhileWriting;
            // Done once the writers had finished before this page was asked and it came back
            // short: nothing is left past the cursor.
            if (!writing && rows.size() < 500) {
                readerDone = true;
                loop.quit();
                return;
            }
            read();
        });
    };

    for (int d = 0; d < devices; ++d) {
        managers.append(std::make_shared<QNetworkAccessManager>());
        managers.last()->setProxy(QNetworkProxy::NoProxy);
    }
    for (int d = 0; d < devices; ++d)
        upload(d, 0);
    read();
    QTimer::singleShot(120000, &loop, &QEventLoop::quit); // a safety net, never the condition
    loop.exec();

    ASSERT_TRUE(readerDone) << "the reader did not finish";
    ASSERT_TRUE(failures.isEmpty()) << qPrintable(failures.join('\n'));
    EXPECT_GT(pagesWhileWriting, 0);

    const int total = devices * batches * batchRows;
    EXPECT_EQ(reader.ids.size(), total) << "rows read twice or skipped";
    EXPECT_EQ(QSet<QString>(reader.ids.begin(), reader.ids.end()).size(), total);
    for (int i = 1; i < reader.stamps.size(); ++i)
        ASSERT_LT(reader.stamps[i - 1], reader.stamps[i])
            << "stamps not strictly increasing at row " << i << ": " << qPrintable(reader.ids[i]);

    // Every stamp of the database is distinct, across tables too.
    const auto distinct = db().exec(
        "SELECT count(*) = count(DISTINCT s) FROM (SELECT server_updated_at AS s FROM customers "
        "UNION ALL SELECT server_updated_at FROM businesses "
        "UNION ALL SELECT server_updated_at FROM products) a");
    ASSERT_TRUE(distinct);
    EXPECT_EQ(distinct->text(0, 0), QStringLiteral("t"));
}

// A data folder from before the stamp sequence keeps its stamps, and stamps given after the
// upgrade go on above the highest one given before, even one the old clock left ahead of time.
TEST_F(BackendTest, AnUpgradedDatabaseStampsAboveEveryStampGivenBefore)
{
    const QString database = m_database + QStringLiteral("_old");
    ASSERT_TRUE(db().run("CREATE DATABASE " + quoteIdent(database)));
    {
        QString error;
        auto old = PgConnection::open(SharedCluster::instance().conninfo(database), &error);
        ASSERT_TRUE(old) << qPrintable(error);
        QList<Migration> before;
        for (const Migration &m : builtInMigrations())
            if (m.name != QStringLiteral("stamp_sequence"))
                before.append(m);
        ASSERT_LT(before.size(), builtInMigrations().size());
        ASSERT_TRUE(migrate(*old, &error, before)) << qPrintable(error);
        // A burst on the old clock left its last stamp an hour ahead of the wall clock.
        ASSERT_TRUE(old->run("UPDATE kp.stamp_clock SET last_stamp = now() + interval '1 hour';"
                             "INSERT INTO businesses (id, user_id, name) VALUES ('B', 'o', 'D');"
                             "INSERT INTO customers (id, user_id, business_id, name) "
                             "VALUES ('old', 'o', 'B', 'Eski')"));
        const auto kept = old->exec("SELECT server_updated_at::text FROM customers");
        ASSERT_TRUE(kept);

        ASSERT_TRUE(migrate(*old, &error)) << qPrintable(error);
        ASSERT_TRUE(old->run("INSERT INTO customers (id, user_id, business_id, name) "
                             "VALUES ('new', 'o', 'B', 'Yeni')"));
        const auto after = old->exec(
            "SELECT (SELECT server_updated_at::text FROM customers WHERE id = 'old'),"
            " (SELECT server_updated_at FROM customers WHERE id = 'new')"
            "   > (SELECT max(server_updated_at) FROM (SELECT server_updated_at FROM customers"
            "      WHERE id = 'old' UNION ALL SELECT server_updated_at FROM businesses) s)");
        ASSERT_TRUE(after);
        EXPECT_EQ(after->text(0, 0), kept->text(0, 0)) << "an old stamp changed";
        EXPECT_EQ(after->text(0, 1), QStringLiteral("t"));
    }
    ASSERT_TRUE(db().run("DROP DATABASE " + quoteIdent(database)));
}
