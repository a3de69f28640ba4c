// The download run through the real client against a real gateway: keyset pages as the
// gateway logs them, rows that share a stamp across page boundaries, and a page that fails.

#include "client_fixture.h"

#include "core/clock.h"
#include "core/preferences.h"
#include "support/await_task.h"
#include "support/test_ledger.h"
#include "sync/download_run.h"
#include "sync/sync_cursor_store.h"

#include <QUrl>

using namespace kp;
using namespace kp::test;
using kpb::test::row;

namespace {

class DownloadBackendTest : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        if (HasFatalFailure())
            return;
        m_user = account("indir@example.com");
        ASSERT_FALSE(m_user.isEmpty());
        seed("businesses", { row({ { "id", "B" }, { "user_id", m_user }, { "name", "Dükkan" } }) });
        m_client = makeClient();
        const auto signedIn
            = awaitTask(m_client->signInWithPassword({ "indir@example.com", {} }, kPassword));
        ASSERT_TRUE(signedIn.isSuccess()) << qPrintable(signedIn.failure().toString());
    }

    /// n customers on the server, spread over `stamps` server stamps that they share.
    void serverCustomers(int n, int stamps)
    {
        QJsonArray rows;
        for (int i = 0; i < n; ++i)
            rows.append(row({ { "id", QStringLiteral("c%1").arg(i, 4, 10, QLatin1Char('0')) },
                { "user_id", m_user }, { "business_id", "B" },
                { "name", QStringLiteral("Müşteri %1").arg(i) },
                { "updated_at", "2025-03-01T11:00:00Z" } }));
        seed("customers", rows);
        // The stamp trigger gives every row its own stamp; the test wants them shared.
        const QString sql = QStringLiteral(
            "ALTER TABLE customers DISABLE TRIGGER z_stamp; "
            "UPDATE customers SET server_updated_at = timestamptz '2025-03-01 12:00:00.000010+00' "
            "+ (substr(id, 2)::int % %1) * interval '1 microsecond'; "
            "ALTER TABLE customers ENABLE TRIGGER z_stamp;")
                                .arg(stamps);
        ASSERT_TRUE(db().run(sql.toUtf8()));
    }

    /// The decoded queries of the gateway's logged requests to the customers table.
    QStringList customerQueries()
    {
        QStringList out;
        for (const QJsonValue &e : call("GET", "/__control/requests").json.array()) {
            const QJsonObject o = e.toObject();
            if (o.value("target").toString() == "table:customers")
                out << QUrl::fromPercentEncoding(o.value("query").toString().toUtf8());
        }
        return out;
    }

    Result<sync::SyncReport> downloadFromCursor(sync::SyncCursorStore &cursors)
    {
        sync::DownloadRun run(m_ledger.handle(), *m_client, m_clock);
        return awaitTask(run.downloadFromCursor("B", &cursors));
    }

    QString m_user;
    std::unique_ptr<HttpBackendClient> m_client;
    TestLedger m_ledger;
    FakeClock m_clock { QDateTime(QDate(2025, 3, 1), QTime(15, 0), Qt::UTC) };
    MemoryPreferences m_prefs;
};

} // namespace

TEST_F(DownloadBackendTest, SixHundredRowsOnThreeStampsComeInThreeKeysetPages)
{
    serverCustomers(600, 3);
    sync::SyncCursorStore cursors(m_prefs);

    const auto report = downloadFromCursor(cursors);

    ASSERT_TRUE(report.isSuccess()) << qPrintable(report.failure().toString());
    EXPECT_EQ(report.value().downloadedCount, 600); // every row fetched once
    EXPECT_EQ(m_ledger.count("SELECT COUNT(*) FROM customers WHERE business_id = 'B' AND "
                             "needs_sync = 0"),
        600);
    const QStringList queries = customerQueries();
    ASSERT_EQ(queries.size(), 3);
    EXPECT_TRUE(queries[0].contains("server_updated_at=gte.1970-01-01T00:00:00.000Z"))
        << qPrintable(queries[0]);
    EXPECT_TRUE(queries[0].contains("order=server_updated_at.asc.nullslast,id.asc.nullslast"));
    EXPECT_TRUE(queries[0].contains("limit=250"));
    EXPECT_FALSE(queries[0].contains("or="));
    // Page 1 ends inside the first stamp (200 rows share each), page 2 inside the second.
    EXPECT_TRUE(queries[1].contains("or=(server_updated_at.gt.\"2025-03-01T12:00:00.000011Z\","
                                    "and(server_updated_at.eq.\"2025-03-01T12:00:00.000011Z\","
                                    "id.gt.\"c0148\"))"))
        << qPrintable(queries[1]);
    EXPECT_TRUE(queries[2].contains("or=(server_updated_at.gt.\"2025-03-01T12:00:00.000012Z\","
                                    "and(server_updated_at.eq.\"2025-03-01T12:00:00.000012Z\","
                                    "id.gt.\"c0299\"))"))
        << qPrintable(queries[2]);
    EXPECT_FALSE(queries[2].contains("gte."));
    // A complete run stores its mark as the business's cursor.
    EXPECT_TRUE(cursors.cursor("B").has_value());
}

TEST_F(DownloadBackendTest, ExactlyOnePageOfRowsTakesASecondEmptyRequest)
{
    serverCustomers(250, 1);
    sync::SyncCursorStore cursors(m_prefs);
    const auto report = downloadFromCursor(cursors);
    ASSERT_TRUE(report.isSuccess()) << qPrintable(report.failure().toString());
    EXPECT_EQ(report.value().downloadedCount, 250);
    EXPECT_EQ(customerQueries().size(), 2);
}

TEST_F(DownloadBackendTest, AFailingPageReportsItsTableKeepsWhatMergedAndLeavesTheCursor)
{
    serverCustomers(600, 3);
    seed("notes",
        { row({ { "id", "N1" }, { "user_id", m_user }, { "business_id", "B" },
            { "title", "Not" } }) });
    sync::SyncCursorStore cursors(m_prefs);
    const QDateTime stored = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    cursors.advance("B", stored);
    addFault({ { "target", "table:customers" }, { "after", 1 }, { "status", 503 },
        { "code", "PGRST000" }, { "message", "bakımda" } });

    const auto report = downloadFromCursor(cursors);

    ASSERT_TRUE(report.isFailure());
    EXPECT_EQ(report.failure().code(), "download_partial");
    EXPECT_EQ(report.failure().message(), "Şu tablolar indirilemedi: customers");
    EXPECT_EQ(m_ledger.count("SELECT COUNT(*) FROM customers"), 250);
    EXPECT_EQ(m_ledger.count("SELECT COUNT(*) FROM notes"), 1);
    EXPECT_EQ(cursors.cursor("B"), stored);
    EXPECT_EQ(customerQueries().size(), 2);
}

namespace {

/// The client of a new computer whose first download meets another computer's upload: as the
/// first page of `table` is asked for, the other computer's rows (a new customer and a credit
/// sale of it) reach the server, after the customers were read already.
class UploadMeanwhileClient : public HttpBackendClient
{
public:
    using HttpBackendClient::HttpBackendClient;
    std::function<void()> beforeFirstPageOf;
    QString table;

    QCoro::Task<Result<QJsonValue>> rest(RestRequest request) override
    {
        if (request.table == table && beforeFirstPageOf) {
            beforeFirstPageOf();
            beforeFirstPageOf = nullptr;
        }
        co_return co_await HttpBackendClient::rest(std::move(request));
    }
};

} // namespace

TEST_F(DownloadBackendTest, AFirstDownloadTakesAParentUploadedAfterItsTableWasReadAndEndsComplete)
{
    serverCustomers(3, 3);
    UploadMeanwhileClient client(
        m_gateway->url(), QString::fromLatin1(m_gateway->anonKey()), m_store);
    ASSERT_TRUE(
        awaitTask(client.signInWithPassword({ "indir@example.com", {} }, kPassword)).isSuccess());
    client.table = QStringLiteral("sales");
    client.beforeFirstPageOf = [&] {
        seed("customers",
            { row({ { "id", "yeni" }, { "user_id", m_user }, { "business_id", "B" },
                { "name", "Yeni Müşteri" } }) });
        seed("sales",
            { row({ { "id", "s-yeni" }, { "user_id", m_user }, { "business_id", "B" },
                { "customer_id", "yeni" }, { "sale_number", "S-1" }, { "sale_type", "credit" },
                { "total_amount", 40 } }) });
    };
    sync::SyncCursorStore cursors(m_prefs);
    sync::DownloadRun run(m_ledger.handle(), client, m_clock);

    const auto report = awaitTask(run.downloadFromCursor("B", &cursors));

    ASSERT_TRUE(report.isSuccess()) << qPrintable(report.failure().toString());
    EXPECT_TRUE(cursors.cursor("B").has_value());
    EXPECT_EQ(m_ledger.count("SELECT COUNT(*) FROM customers"), 4);
    EXPECT_EQ(m_ledger.count("SELECT COUNT(*) FROM sales WHERE id = 's-yeni' AND customer_id = "
                             "'yeni' AND needs_sync = 0"),
        1);
    // The kept figures are built over the late rows too.
    EXPECT_EQ(
        m_ledger.count("SELECT COUNT(*) FROM customers WHERE id = 'yeni' AND balance = 40"), 1);
    EXPECT_EQ(m_ledger.count("SELECT COUNT(*) FROM sync_download_progress"), 0);
}
