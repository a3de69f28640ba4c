// The balance link end to end against a real gateway: the customer's row with its new token
// reaches the backend through the ordinary upload, the link opened by an HTTP client (as a
// browser would, without key or session) shows the customer's name and balance and nothing
// else of the ledger, and after a renewal the old link finds nothing while the new one works.

#include "client_fixture.h"

#include "support/await_task.h"
#include "support/test_ledger.h"

#include "core/clock.h"
#include "core/connectivity.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "database/app_database.h"
#include "database/rows/records.h"
#include "features/customers/customer_share_link_service.h"
#include "sync/action_queue_processor.h"
#include "sync/backup_status_service.h"
#include "sync/sync_backup_uploader.h"
#include "sync/sync_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace kp;
using namespace kp::test;
using kpb::test::row;

namespace {

// The server's row and the local row share this id, so both stand for the same business.
const QString kBusiness = QStringLiteral("B");

struct Page
{
    // Stays 0 when no HTTP answer came, as after a refused connection or the time limit, so it
    // cannot pass for a real status.
    int status = 0;
    QString body;
};

/// The page as a browser gets it: a plain GET of the link.
Page open(const QString &link)
{
    QNetworkAccessManager network;
    // Keeps the request from going through a proxy set up for the application or the machine.
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(link)));
    QEventLoop loop;
    // finished() is emitted from the event loop, so connecting after get() does not miss it.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait if the server stays silent. The loop is the receiver, so the timer does
    // nothing once this function has returned.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Page page;
    page.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    page.body = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    return page;
}

// Sets up both sides of a balance link: an account and its business on the server, and a local
// ledger with one customer and two sales that still have to be uploaded. The link service sits on
// top of the real upload chain, so a token reaches the server the same way as any other changed
// row.
class ShareLinkBackendTest : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // An ASSERT that fails in the base class only leaves the base's SetUp; without this check
        // the set-up would go on with no server behind it.
        if (HasFatalFailure())
            return;
        m_user = account("link@example.com");
        ASSERT_FALSE(m_user.isEmpty());
        // The business is put on the server directly, so the customer's upload finds the business
        // it belongs to.
        seed("businesses",
            { row({ { "id", kBusiness }, { "user_id", m_user }, { "name", "Yılmaz Bakkal" } }) });
        m_client = makeClient();
        const auto signedIn
            = awaitTask(m_client->signInWithPassword({ "link@example.com", {} }, kPassword));
        ASSERT_TRUE(signedIn.isSuccess()) << qPrintable(signedIn.failure().toString());
        const QString user = m_user;
        m_ledger.sync([user](db::SqliteConnection &c) {
            auto business = db::BusinessesCompanion::insert(kBusiness, user, "Yılmaz Bakkal");
            // The server has this row already; only the customer and the sales are left to upload.
            business.needsSync = false;
            db::AppDatabase::insertBusiness(c, business);
            auto customer = db::CustomersCompanion::insert("c1", user, kBusiness, "Ayşe Kaya");
            // Phone and notes are here to be looked for later: the public page must show neither.
            customer.phone = std::optional<QString>(QStringLiteral("05321112233"));
            customer.notes = std::optional<QString>(QStringLiteral("gizli not"));
            // Matches the sales below: 150 on credit less 40 paid leaves 110.
            customer.balance = 110.0;
            customer.needsSync = true;
            db::AppDatabase::insertCustomer(c, customer);
            const struct
            {
                const char *id;
                const char *type;
                double amount;
            } sales[] = { { "s1", "credit", 150 }, { "s2", "payment", 40 } };
            for (const auto &s : sales) {
                // Gives the receipt numbers VRS-s1 and VRS-s2; the test later searches the page
                // for their common prefix.
                auto sale = db::SalesCompanion::insert(s.id, user, kBusiness,
                    QStringLiteral("VRS-%1").arg(QString::fromLatin1(s.id)), s.type, s.amount);
                sale.customerId = std::optional<QString>(QStringLiteral("c1"));
                sale.needsSync = true;
                db::AppDatabase::insertSale(c, sale);
            }
        });

        // The services are built from the bottom up, as each takes those before it: the queue and
        // the status go into the sync service, that into the uploader, and the uploader into the
        // link service.
        m_queue = std::make_unique<sync::ActionQueueProcessor>(
            m_ledger.handle(), *m_client, m_connectivity, Clock::system(), m_ids);
        m_status = std::make_unique<sync::BackupStatusService>(
            m_ledger.handle(), *m_client, m_store, m_connectivity, Clock::system());
        m_sync = std::make_unique<sync::SyncService>(
            m_ledger.handle(), *m_client, *m_queue, *m_status, Clock::system());
        m_uploader = std::make_shared<sync::SyncBackupUploader>(*m_sync);
        m_queue->start();
        // The base URL is passed as a function that reaches the client through this fixture, so
        // the link service must not outlive it.
        m_links = std::make_unique<CustomerShareLinkService>(
            m_ledger.handle(), [this] { return m_client->baseUrl(); }, m_uploader);
    }
    void TearDown() override
    {
        // Takes the services down in the reverse order, so none is left holding one that is
        // already gone. The uploader is shared with the link service, which therefore goes first.
        // The client and the ledger are members and last until the fixture itself is destroyed.
        m_links.reset();
        m_uploader.reset();
        m_sync.reset();
        m_status.reset();
        m_queue.reset();
        ClientTest::TearDown();
    }

    QString m_user;
    std::unique_ptr<HttpBackendClient> m_client;
    TestLedger m_ledger;
    SequentialIds m_ids;
    // Reports a wifi connection from the start, whatever the network of the machine running the
    // test.
    ManualConnectivity m_connectivity { { QStringLiteral("wifi") } };
    // Kept in memory, so the test leaves nothing in the system's own key store.
    SecureStore m_store { std::make_shared<MemorySecureStoreBackend>() };
    std::unique_ptr<sync::ActionQueueProcessor> m_queue;
    std::unique_ptr<sync::BackupStatusService> m_status;
    std::unique_ptr<sync::SyncService> m_sync;
    std::shared_ptr<sync::SyncBackupUploader> m_uploader;
    std::unique_ptr<CustomerShareLinkService> m_links;
};

} // namespace

TEST_F(ShareLinkBackendTest, TheLinkShowsTheNameAndBalanceAndARenewedLinkEndsTheOldOne)
{
    // Making the link includes a round trip to the server, hence the generous limit.
    const Result<QString> link
        = awaitTask(m_links->getOrCreateLink(QStringLiteral("c1")), std::chrono::seconds(60));
    ASSERT_TRUE(link.isSuccess()) << qPrintable(link.failure().toString());
    EXPECT_TRUE(
        link.value().startsWith(m_client->baseUrl() + QStringLiteral("/functions/v1/bakiye?t=")));
    // A link alone could exist only in the local ledger; this asks whether its token has been
    // published.
    EXPECT_TRUE(awaitTask(m_links->isLinkPublished(QStringLiteral("c1"))));

    const Page page = open(link.value());
    // Stops here on any other status, since the checks on the text mean nothing for an error page.
    ASSERT_EQ(page.status, 200) << qPrintable(page.body);
    EXPECT_TRUE(page.body.contains(QStringLiteral("Ayşe Kaya"))) << qPrintable(page.body);
    // The server's own balance of the uploaded rows: 150 bought, 40 paid.
    EXPECT_TRUE(page.body.contains(QStringLiteral("110,00 ₺"))) << qPrintable(page.body);
    EXPECT_TRUE(page.body.contains(QStringLiteral("Yılmaz Bakkal")));
    // What the page must not give away: phone, notes, receipt numbers, the amount of a single
    // sale, and the ids of customer and account.
    for (const QString &hidden : { QStringLiteral("05321112233"), QStringLiteral("gizli not"),
             QStringLiteral("VRS-"), QStringLiteral("150"), QStringLiteral("c1"), m_user })
        EXPECT_FALSE(page.body.contains(hidden)) << hidden.toStdString();

    const Result<RenewedLink> renewed
        = awaitTask(m_links->renewLink(QStringLiteral("c1")), std::chrono::seconds(60));
    ASSERT_TRUE(renewed.isSuccess()) << qPrintable(renewed.failure().toString());
    // The old link stops working only once the new token is on the server, so the 404 below
    // depends on this.
    EXPECT_TRUE(renewed.value().published);
    EXPECT_NE(renewed.value().link, link.value());
    // The customer still exists, as the next request shows; it is the old token that no longer
    // finds anything.
    EXPECT_EQ(open(link.value()).status, 404);
    const Page fresh = open(renewed.value().link);
    EXPECT_EQ(fresh.status, 200);
    EXPECT_TRUE(fresh.body.contains(QStringLiteral("Ayşe Kaya")));
}
