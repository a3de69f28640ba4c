// The upload run end to end against a real gateway: records written offline through the
// customer and ledger holders reach the backend once the computer is online, exactly those rows
// and every local row marked synced; the backup status reads offline, then sending, then backed
// up; and a row whose upload died is queued again by the next upload run.

#include "client_fixture.h"

#include "support/await_task.h"
#include "support/test_ledger.h"

#include "core/clock.h"
#include "core/connectivity.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "features/customers/customer_notifier.h"
#include "features/customers/customer_repository.h"
#include "features/ledger/transaction_notifier.h"
#include "features/ledger/transaction_repository.h"
#include "sync/action_queue.h"
#include "sync/action_queue_processor.h"
#include "sync/backup_status_service.h"
#include "sync/sync_backup_uploader.h"
#include "sync/sync_service.h"
#include "sync/write_nudger.h"

#include <QJsonArray>
#include <QSet>

using namespace kp;
using namespace kp::test;
using kpb::test::row;

namespace {

const QString kBusiness = QStringLiteral("B");

class UploadBackendTest : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        if (HasFatalFailure())
            return;
        m_user = account("yedek@example.com");
        ASSERT_FALSE(m_user.isEmpty());
        seed("businesses",
            { row({ { "id", kBusiness }, { "user_id", m_user }, { "name", "Dükkan" } }) });
        m_client = makeClient();
        const auto signedIn
            = awaitTask(m_client->signInWithPassword({ "yedek@example.com", {} }, kPassword));
        ASSERT_TRUE(signedIn.isSuccess()) << qPrintable(signedIn.failure().toString());
        m_ledger.exec(QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES (?, ?, ?)"),
            { kBusiness, m_user, QStringLiteral("Dükkan") });

        m_queue = std::make_unique<sync::ActionQueueProcessor>(
            m_ledger.handle(), *m_client, m_connectivity, Clock::system(), m_ids);
        m_status = std::make_unique<sync::BackupStatusService>(
            m_ledger.handle(), *m_client, m_store, m_connectivity, Clock::system());
        m_sync = std::make_unique<sync::SyncService>(
            m_ledger.handle(), *m_client, *m_queue, *m_status, Clock::system());
        m_uploader = std::make_shared<sync::SyncBackupUploader>(*m_sync);
    }
    void TearDown() override
    {
        m_uploader.reset();
        m_sync.reset();
        m_status.reset();
        m_queue.reset();
        ClientTest::TearDown();
    }

    /// The rows of a table the signed-in user reads back through REST.
    QSet<QString> serverIds(const QString &table)
    {
        RestRequest select { .table = table,
            .filters = { { QStringLiteral("business_id"), QStringLiteral("eq"), kBusiness } } };
        const Result<QJsonValue> rows = awaitTask(m_client->rest(select));
        EXPECT_TRUE(rows.isSuccess());
        QSet<QString> ids;
        for (const QJsonValue &r : rows.valueOrNull().value_or(QJsonValue()).toArray())
            ids << r.toObject().value(QStringLiteral("id")).toString();
        return ids;
    }
    QSet<QString> localIds(const QString &table)
    {
        return m_ledger.sync([table](db::SqliteConnection &c) {
            QSet<QString> ids;
            for (const db::Row &r : c.query(QStringLiteral("SELECT id FROM ") + table
                         + QStringLiteral(" WHERE business_id = ?"),
                     { kBusiness }))
                ids << r.value(QStringLiteral("id")).toString();
            return ids;
        });
    }
    int unsyncedRows()
    {
        return m_ledger.sync([](db::SqliteConnection &c) { return sync::countUnsyncedRows(c); });
    }
    int deadActions()
    {
        return m_ledger.sync([](db::SqliteConnection &c) { return sync::countDeadActions(c); });
    }
    int liveActions()
    {
        return m_ledger.sync([](db::SqliteConnection &c) { return sync::countLiveActions(c); });
    }
    sync::BackupStatus status() { return awaitTask(m_status->getStatus(kBusiness)); }
    /// Lets every started backup and drain end.
    bool quiet()
    {
        return m_ledger.settleUntil(
            [&] { return !m_sync->isRunning() && !m_queue->isProcessing(); }, 20000);
    }

    QString m_user;
    std::unique_ptr<HttpBackendClient> m_client;
    TestLedger m_ledger;
    SequentialIds m_ids;
    ManualConnectivity m_connectivity { { QStringLiteral("none") } };
    SecureStore m_store { std::make_shared<MemorySecureStoreBackend>() };
    std::unique_ptr<sync::ActionQueueProcessor> m_queue;
    std::unique_ptr<sync::BackupStatusService> m_status;
    std::unique_ptr<sync::SyncService> m_sync;
    std::shared_ptr<sync::SyncBackupUploader> m_uploader;
};

TEST_F(UploadBackendTest, RecordsWrittenOfflineReachTheBackendWhenTheConnectionComesBack)
{
    auto customers
        = std::make_shared<CustomerRepository>(m_ledger.handle(), Clock::system(), m_ids);
    CustomerNotifier customerHolder { customers, Clock::system() };
    customerHolder.setBackupUploader(m_uploader);
    auto ledger
        = std::make_shared<TransactionRepository>(m_ledger.handle(), Clock::system(), m_ids);
    TransactionNotifier ledgerHolder { ledger, Clock::system() };
    ledgerHolder.setBackupUploader(m_uploader);

    // Offline: three customers and five credit sales through the screens' holders; each write
    // asks for a backup, which queues the rows and sends nothing.
    QStringList customerIds;
    for (const QString &name : { QStringLiteral("Ayşe Yılmaz"), QStringLiteral("Mehmet Demir"),
             QStringLiteral("Zeynep Kaya") }) {
        const std::optional<QString> id
            = awaitTask(customerHolder.createCustomer(kBusiness, name, m_user));
        ASSERT_TRUE(id.has_value()) << name.toStdString();
        customerIds << *id;
        ASSERT_TRUE(quiet());
    }
    for (int i = 0; i < 5; ++i) {
        const QVector<SaleLineInput> lines { { std::nullopt, QStringLiteral("Çay"), double(i + 1),
            12.5 } };
        ASSERT_TRUE(awaitTask(ledgerHolder.createCreditSale(
            kBusiness, customerIds.at(i % 3), std::nullopt, lines, std::nullopt, m_user)));
        ASSERT_TRUE(quiet());
    }
    EXPECT_EQ(requestsTo(QStringLiteral("table:customers")), 0);
    EXPECT_EQ(requestsTo(QStringLiteral("table:sales")), 0);

    const sync::BackupStatus before = status();
    ASSERT_TRUE(before.pendingCount.has_value());
    EXPECT_GE(*before.pendingCount, 8);
    EXPECT_FALSE(before.isOnline);
    EXPECT_FALSE(before.lastBackupAt.has_value());
    EXPECT_EQ(sync::backupStatusFace(before, QDateTime::currentDateTime()).state,
        sync::BackupState::offline);

    // Online, before the queue has sent anything: the rows are on their way.
    m_connectivity.setKinds({ QStringLiteral("wifi") });
    const sync::BackupStatus during = status();
    EXPECT_EQ(during.pendingCount, before.pendingCount);
    EXPECT_TRUE(during.isOnline);
    EXPECT_EQ(sync::backupStatusFace(during, QDateTime::currentDateTime()).state,
        sync::BackupState::sending);

    // The queue sends what the backups queued. A customer whose balance changed after its
    // upload was queued goes up in its queued form and stays waiting; the upload the write
    // nudger starts after the queue's own writes sends it again, as in the app.
    sync::WriteNudger nudger { sync::WriteNudger::targetOf(*m_sync), Clock::system() };
    nudger.watch(kBusiness, &m_ledger.database());
    m_queue->start();
    ASSERT_TRUE(
        m_ledger.settleUntil([&] { return unsyncedRows() == 0 && liveActions() == 0; }, 30000))
        << unsyncedRows() << " rows still waiting";
    ASSERT_TRUE(quiet());

    EXPECT_EQ(serverIds(QStringLiteral("customers")), localIds(QStringLiteral("customers")));
    EXPECT_EQ(serverIds(QStringLiteral("customers")).size(), 3);
    EXPECT_EQ(serverIds(QStringLiteral("sales")), localIds(QStringLiteral("sales")));
    EXPECT_EQ(serverIds(QStringLiteral("sales")).size(), 5);
    EXPECT_EQ(serverIds(QStringLiteral("sale_items")), localIds(QStringLiteral("sale_items")));

    // Every queued row has landed: the business reads as backed up without another run.
    sync::BackupStatus drained = status();
    for (int i = 0; i < 50 && !drained.lastBackupAt; ++i) {
        m_ledger.settle();
        drained = status();
    }
    ASSERT_TRUE(drained.lastBackupAt.has_value());
    EXPECT_EQ(sync::backupStatusFace(drained, QDateTime::currentDateTime()).state,
        sync::BackupState::backedUp);

    // The next backup finds nothing waiting and stamps the business.
    const Result<int> last = awaitTask(m_uploader->uploadAllExclusive(kBusiness));
    ASSERT_TRUE(last.isSuccess());
    EXPECT_EQ(last.value(), 0);
    const sync::BackupStatus after = status();
    EXPECT_EQ(after.pendingCount, std::optional(0));
    ASSERT_TRUE(after.lastBackupAt.has_value());
    EXPECT_LE(qAbs(after.lastBackupAt->secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(sync::backupStatusFace(after, QDateTime::currentDateTime()).state,
        sync::BackupState::backedUp);
}

TEST_F(UploadBackendTest, TheNextUploadRunQueuesARowWhoseUploadDiedAgain)
{
    m_connectivity.setKinds({ QStringLiteral("wifi") });
    m_queue->start();
    addFault({ { "target", "table:customers" }, { "status", 400 }, { "code", "23514" },
        { "message", "check violation" }, { "times", 1 } });
    m_ledger.exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, "
                                 "needs_sync) VALUES ('c-dead', ?, ?, 'Ali', 1)"),
        { m_user, kBusiness });

    const Result<sync::SyncReport> first = awaitTask(m_sync->uploadAllExclusive(kBusiness));
    ASSERT_TRUE(first.isSuccess());
    ASSERT_TRUE(m_ledger.settleUntil([&] { return deadActions() == 1; }, 20000));
    ASSERT_TRUE(quiet());
    EXPECT_EQ(liveActions(), 0);
    EXPECT_TRUE(serverIds(QStringLiteral("customers")).isEmpty());
    EXPECT_EQ(
        m_ledger.count(QStringLiteral("SELECT needs_sync FROM customers WHERE id = 'c-dead'")), 1);

    const Result<sync::SyncReport> again = awaitTask(m_sync->uploadAllExclusive(kBusiness));
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value().uploadedCount, 1);
    ASSERT_TRUE(m_ledger.settleUntil(
        [&] {
            return m_ledger.count(
                       QStringLiteral("SELECT needs_sync FROM customers WHERE id = 'c-dead'"))
                == 0;
        },
        20000));
    EXPECT_EQ(serverIds(QStringLiteral("customers")), QSet<QString> { QStringLiteral("c-dead") });
    // The new one went and is gone, and the dead letter of the row that is now on the server
    // went with it.
    EXPECT_EQ(deadActions(), 0);
    EXPECT_EQ(liveActions(), 0);
}

TEST_F(UploadBackendTest, AnEditInTheSecondOfItsQueuedUploadStaysWaitingAndGoesWithTheNextRun)
{
    // Local times are whole seconds: the edit below keeps the queued version's updated_at, so
    // only the content tells the two apart.
    m_ledger.exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, "
                                 "updated_at, needs_sync) VALUES ('c-edit', ?, ?, 'Ali', "
                                 "1700000000, 1)"),
        { m_user, kBusiness });
    const Result<sync::SyncReport> first = awaitTask(m_sync->uploadAllExclusive(kBusiness));
    ASSERT_TRUE(first.isSuccess());
    ASSERT_EQ(liveActions(), 1);
    m_ledger.exec(QStringLiteral("UPDATE customers SET name = 'Ali Veli' WHERE id = 'c-edit'"));

    m_connectivity.setKinds({ QStringLiteral("wifi") });
    m_queue->start();
    ASSERT_TRUE(m_ledger.settleUntil([&] { return liveActions() == 0; }, 20000));
    ASSERT_TRUE(quiet());
    EXPECT_EQ(
        m_ledger.count(QStringLiteral("SELECT needs_sync FROM customers WHERE id = 'c-edit'")), 1)
        << "the edit was marked synced without being sent";

    const auto serverName = [&] {
        RestRequest select { .table = QStringLiteral("customers"),
            .filters
            = { { QStringLiteral("id"), QStringLiteral("eq"), QStringLiteral("c-edit") } } };
        const Result<QJsonValue> rows = awaitTask(m_client->rest(select));
        return rows.valueOrNull()
            .value_or(QJsonValue())
            .toArray()
            .first()
            .toObject()
            .value(QStringLiteral("name"))
            .toString();
    };
    EXPECT_EQ(serverName(), QStringLiteral("Ali"));

    const Result<sync::SyncReport> again = awaitTask(m_sync->uploadAllExclusive(kBusiness));
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value().uploadedCount, 1);
    ASSERT_TRUE(m_ledger.settleUntil(
        [&] {
            return m_ledger.count(
                       QStringLiteral("SELECT needs_sync FROM customers WHERE id = 'c-edit'"))
                == 0;
        },
        20000));
    EXPECT_EQ(serverName(), QStringLiteral("Ali Veli"));
}

} // namespace
