// Two devices of one business against the real gateway, each syncing when the test says (a
// device that is "offline" simply does not sync): no acknowledged edit is lost without a word.
// A balance moved by a sale is not an edit of the customer; a cancel stays a cancel; an
// uploaded edit that a concurrent one replaced stands as a conflict on the device that made
// it; an edit made after seeing another one wins over it whatever the two clocks say; an
// offline edit older than edits made elsewhere is answered as a conflict by the server; "keep
// mine" writes back only the columns this computer changed, and tells a computer whose edit of
// such a column it replaces; two edits stamped in the same second are settled the same way
// whether the server, the download's merge or the live path weighs them.

#include "client_fixture.h"
#include "sync_device.h"

#include "features/ledger/transaction_repository.h"
#include "features/orders/order_repository.h"
#include "features/products/product_repository.h"
#include "features/products/product_stock_rule.h"
#include "pg.h"
#include "support/await_task.h"
#include "support/settle.h"
#include "sync/deleted_parent_conflicts.h"
#include "sync/edit_order.h"
#include "sync/realtime_change_applier.h"
#include "sync/server_row_format.h"
#include "sync/sync_conflict_list_model.h"
#include "sync/sync_conflict_repository.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace kp;
using namespace kp::sync;
using namespace kp::test;

namespace {

class LostEditsTest : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        if (HasFatalFailure())
            return;
        m_owner = account(QStringLiteral("kayip-yok@example.com"));
        ASSERT_FALSE(m_owner.isEmpty());
        seed("businesses",
            { kpb::test::row({ { "id", "B" }, { "user_id", m_owner }, { "name", "Bayi Dükkanı" },
                { "updated_at", "2025-01-01T09:00:00.000Z" } }) });
        for (auto &d : m_devices) {
            d = std::make_unique<Device>(
                m_gateway->url(), QString::fromLatin1(m_gateway->anonKey()));
            const auto signedIn = awaitTask(d->http->signInWithPassword(
                { QStringLiteral("kayip-yok@example.com"), {} }, kPassword));
            ASSERT_TRUE(signedIn.isSuccess()) << qPrintable(signedIn.failure().toString());
        }
        for (auto &d : m_devices)
            syncDevice(*d);
    }

    void TearDown() override
    {
        for (auto &d : m_devices)
            d.reset();
        ClientTest::TearDown();
    }

    /// The device comes online: it sends what waits, then downloads everything.
    void syncDevice(Device &d)
    {
        sendWaiting(d);
        if (HasFatalFailure())
            return;
        const auto settle = [&] { settleRounds(10, [&] { d.ledger.flush(); }); };
        const auto downloaded = d.downloadEverything(settle);
        ASSERT_TRUE(downloaded.isSuccess()) << qPrintable(downloaded.failure().toString());
        settle();
    }

    /// The device sends everything that waits and downloads nothing.
    void sendWaiting(Device &d)
    {
        const auto settle = [&] { settleRounds(10, [&] { d.ledger.flush(); }); };
        // A drain the queue started by itself may still be on its way: each round waits for it.
        const auto idle = [&] {
            return settleUntil(
                [&] { return !d.queue->isProcessing(); }, 20000, [&] { d.ledger.flush(); });
        };
        for (int round = 0; round < 20 && waitingRows(d) > 0; ++round) {
            d.sendRound(settle);
            ASSERT_TRUE(idle());
        }
        ASSERT_EQ(waitingRows(d), 0)
            << qPrintable(d.ledger
                              .scalar("SELECT group_concat(COALESCE(last_error, '') || ' ' || "
                                      "substr(payload, 1, 80), ' ## ') FROM action_queue")
                              .toString());
    }

    static int waitingRows(Device &d)
    {
        int n = 0;
        for (const char *t : { "customers", "products", "sales", "sale_items", "orders",
                 "order_items", "stock_movements", "credits" })
            n += d.count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE needs_sync = 1").arg(t));
        return n;
    }

    /// The server's row of a table by id.
    QJsonObject serverRow(const QString &table, const QString &id)
    {
        const auto r = call(
            "GET", QStringLiteral("/rest/v1/%1?id=eq.%2").arg(table, id), {}, tokenFor(m_owner));
        return r.json.array().first().toObject();
    }

    /// A customer made on device `d` the way the customer screen writes it, at `stamp`.
    void makeCustomer(Device &d, const QString &id, const QString &name, qint64 stamp)
    {
        d.ledger.exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, "
                                     "needs_sync, created_at, updated_at) VALUES (?, ?, 'B', ?, 1, "
                                     "?, ?)"),
            { id, m_owner, name, stamp, stamp });
    }

    /// An edit of a customer's column as the edit screen writes it, stamped by the device's clock.
    static void editCustomer(
        Device &d, const QString &id, const QString &column, const QString &value, qint64 stamp)
    {
        // The column is one of the test's own fixed names.
        d.ledger.exec(QStringLiteral("UPDATE customers SET %1 = ?, needs_sync = 1, updated_at = ? "
                                     "WHERE id = ?")
                          .arg(column),
            { value, stamp, id });
    }

    QString localText(Device &d, const QString &sql) { return d.ledger.scalar(sql).toString(); }

    QString m_owner;
    /// The open conflicts of a device for one record.
    static int openConflictsOf(Device &d, const QString &id)
    {
        return d.count(QStringLiteral("SELECT COUNT(*) FROM sync_conflicts WHERE record_id = '%1' "
                                      "AND resolution IS NULL")
                           .arg(id));
    }

    /// "Keep mine" on the device's one open conflict of the record.
    static void keepMine(Device &d, const QString &id)
    {
        const QString conflict = d.ledger
                                     .scalar(QStringLiteral("SELECT id FROM sync_conflicts WHERE "
                                                            "record_id = '%1' AND resolution IS "
                                                            "NULL")
                                                 .arg(id))
                                     .toString();
        ASSERT_FALSE(conflict.isEmpty());
        d.ledger.sync([&](db::SqliteConnection &c) {
            keepLocalVersion(c, conflict, QDateTime::currentDateTime());
        });
    }

    static QString deviceIdOf(Device &d)
    {
        return d.ledger.scalar("SELECT id FROM sync_device").toString();
    }

    std::unique_ptr<Device> m_devices[3];
    /// Stamps well before the gateway's own clock, one second apart per step.
    const qint64 m_start = QDateTime::currentSecsSinceEpoch() - 10'000;
};

} // namespace

TEST_F(LostEditsTest, ARenameSurvivesACreditSaleMadeOfflineForTheSameCustomer)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    makeCustomer(a, "c1", "Eski Ad", m_start);
    syncDevice(a);
    syncDevice(b);
    ASSERT_EQ(localText(b, "SELECT name FROM customers WHERE id = 'c1'"), "Eski Ad");

    // Device a renames the dealer and it reaches the server.
    editCustomer(a, "c1", "name", "Yeni Ad", m_start + 10);
    syncDevice(a);
    // Device b, offline, writes a credit sale to the same dealer, later by its clock.
    FakeClock clockB(QDateTime::fromSecsSinceEpoch(m_start + 20, Qt::UTC));
    TransactionRepository ledgerB(b.ledger.handle(), clockB, IdSource::system());
    ledgerB.setSignedInUser([owner = m_owner] { return std::optional<QString>(owner); });
    const auto sale = awaitTask(ledgerB.createCreditSale(CreditSaleInput { .businessId = "B",
        .customerId = "c1",
        .lines = { SaleLineInput {
            .productName = QStringLiteral("Un"), .quantity = 1, .unitPrice = 100 } },
        .userId = m_owner }));
    ASSERT_TRUE(sale.isSuccess()) << qPrintable(sale.failure().toString());
    // Device b comes back; then device a syncs.
    syncDevice(b);
    syncDevice(a);

    EXPECT_EQ(serverRow("customers", "c1").value("name").toString(), "Yeni Ad");
    EXPECT_EQ(serverRow("customers", "c1").value("balance").toDouble(), 100.0);
    for (Device *d : { &a, &b }) {
        EXPECT_EQ(localText(*d, "SELECT name FROM customers WHERE id = 'c1'"), "Yeni Ad");
        EXPECT_EQ(
            d->ledger.scalar("SELECT balance FROM customers WHERE id = 'c1'").toDouble(), 100.0);
    }
}

TEST_F(LostEditsTest, ACancelledSaleStaysCancelledWhenAnotherDeviceEditsItsNoteOffline)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    makeCustomer(a, "c1", "Bayi", m_start);
    FakeClock clockA(QDateTime::fromSecsSinceEpoch(m_start + 5, Qt::UTC));
    TransactionRepository ledgerA(a.ledger.handle(), clockA, IdSource::system());
    ledgerA.setSignedInUser([owner = m_owner] { return std::optional<QString>(owner); });
    const auto sale = awaitTask(ledgerA.createCreditSale(CreditSaleInput { .businessId = "B",
        .customerId = "c1",
        .lines = { SaleLineInput {
            .productName = QStringLiteral("Şeker"), .quantity = 1, .unitPrice = 100 } },
        .userId = m_owner }));
    ASSERT_TRUE(sale.isSuccess()) << qPrintable(sale.failure().toString());
    const QString saleId = sale.value();
    syncDevice(a);
    syncDevice(b);
    ASSERT_EQ(b.ledger.scalar("SELECT balance FROM customers WHERE id = 'c1'").toDouble(), 100.0);

    // Device a cancels the sale and it reaches the server.
    clockA.set(QDateTime::fromSecsSinceEpoch(m_start + 10, Qt::UTC));
    ASSERT_TRUE(awaitTask(ledgerA.cancelSale(saleId)).isSuccess());
    syncDevice(a);
    ASSERT_EQ(serverRow("sales", saleId).value("status").toString(), "cancelled");
    // Device b, offline, edits the sale's note, later by its clock; then it comes back.
    FakeClock clockB(QDateTime::fromSecsSinceEpoch(m_start + 30, Qt::UTC));
    TransactionRepository ledgerB(b.ledger.handle(), clockB, IdSource::system());
    ledgerB.setSignedInUser([owner = m_owner] { return std::optional<QString>(owner); });
    ASSERT_TRUE(
        awaitTask(ledgerB.updateSaleNote(saleId, QStringLiteral("Kapıya bırakıldı"))).isSuccess());
    syncDevice(b);
    syncDevice(a);

    const QJsonObject onServer = serverRow("sales", saleId);
    EXPECT_EQ(onServer.value("status").toString(), "cancelled");
    // The later edit's other columns are still taken.
    EXPECT_EQ(onServer.value("notes").toString(), "Kapıya bırakıldı");
    EXPECT_EQ(serverRow("customers", "c1").value("balance").toDouble(), 0.0);
    for (Device *d : { &a, &b }) {
        EXPECT_EQ(localText(*d,
                      QStringLiteral("SELECT status || '|' || COALESCE(notes, '') FROM "
                                     "sales WHERE id = '%1'")
                          .arg(saleId)),
            "cancelled|Kapıya bırakıldı");
        EXPECT_EQ(
            d->ledger.scalar("SELECT balance FROM customers WHERE id = 'c1'").toDouble(), 0.0);
    }
}

TEST_F(LostEditsTest, ATakenNoteUnderACancelMadeHereStandsAsAConflictWhenAnotherCancelWins)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    makeCustomer(a, "c1", "Bayi", m_start);
    FakeClock clockA(QDateTime::fromSecsSinceEpoch(m_start + 5, Qt::UTC));
    TransactionRepository ledgerA(a.ledger.handle(), clockA, IdSource::system());
    ledgerA.setSignedInUser([owner = m_owner] { return std::optional<QString>(owner); });
    const auto sale = awaitTask(ledgerA.createCreditSale(CreditSaleInput { .businessId = "B",
        .customerId = "c1",
        .lines = { SaleLineInput {
            .productName = QStringLiteral("Şeker"), .quantity = 1, .unitPrice = 100 } },
        .userId = m_owner }));
    ASSERT_TRUE(sale.isSuccess()) << qPrintable(sale.failure().toString());
    const QString saleId = sale.value();
    syncDevice(a);
    syncDevice(b);

    // a's note reaches the server; a then cancels the sale offline. b, offline since before
    // the note, cancels it later by its clock and comes back first: its row wins, without the
    // note, and so does it over a's cancel.
    clockA.set(QDateTime::fromSecsSinceEpoch(m_start + 10, Qt::UTC));
    ASSERT_TRUE(
        awaitTask(ledgerA.updateSaleNote(saleId, QStringLiteral("Kapıya bırakıldı"))).isSuccess());
    syncDevice(a);
    clockA.set(QDateTime::fromSecsSinceEpoch(m_start + 20, Qt::UTC));
    ASSERT_TRUE(awaitTask(ledgerA.cancelSale(saleId)).isSuccess());
    FakeClock clockB(QDateTime::fromSecsSinceEpoch(m_start + 30, Qt::UTC));
    TransactionRepository ledgerB(b.ledger.handle(), clockB, IdSource::system());
    ledgerB.setSignedInUser([owner = m_owner] { return std::optional<QString>(owner); });
    ASSERT_TRUE(awaitTask(ledgerB.cancelSale(saleId)).isSuccess());
    syncDevice(b);
    syncDevice(a);

    const QJsonObject onServer = serverRow("sales", saleId);
    ASSERT_EQ(onServer.value("status").toString(), "cancelled");
    // The cancel a made stands in the row; its note does not, so it stands as a conflict there.
    EXPECT_NE(onServer.value("notes").toString(), QStringLiteral("Kapıya bırakıldı"));
    EXPECT_EQ(openConflictsOf(a, saleId), 1);
    EXPECT_EQ(localText(a,
                  QStringLiteral("SELECT local_data LIKE '%Kapıya bırakıldı%' FROM "
                                 "sync_conflicts WHERE record_id = '%1'")
                      .arg(saleId)),
        "1");
    EXPECT_EQ(openConflictsOf(b, saleId), 0);
}

TEST_F(LostEditsTest, AnUploadedDealerEditThatAConcurrentEditReplacedStandsAsAConflict)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    makeCustomer(a, "c1", "Kaya Bakkal", m_start);
    syncDevice(a);
    syncDevice(b);

    // Both edit the same dealer offline; a's edit reaches the server first, b's later one wins.
    editCustomer(a, "c1", "name", "Kaya Market", m_start + 10);
    editCustomer(b, "c1", "name", "Kaya Toptan", m_start + 20);
    syncDevice(a);
    syncDevice(b);
    syncDevice(a);

    EXPECT_EQ(serverRow("customers", "c1").value("name").toString(), "Kaya Toptan");
    EXPECT_EQ(localText(a, "SELECT name FROM customers WHERE id = 'c1'"), "Kaya Toptan");
    // The losing side keeps its edit as a conflict; the winner has none.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM sync_conflicts"), 0);
    ASSERT_EQ(a.count("SELECT COUNT(*) FROM sync_conflicts WHERE record_id = 'c1' AND "
                      "table_name = 'customers' AND resolution IS NULL"),
        1);
    const QVector<db::SyncConflictRecord> open
        = a.ledger.sync([](db::SqliteConnection &c) { return openConflicts(c, "B"); });
    ASSERT_EQ(open.size(), 1);
    SyncConflictListModel model;
    model.setRows(open);
    const QModelIndex first = model.index(0, 0);
    // The card names the dealer and says what was replaced.
    EXPECT_TRUE(
        model.data(first, SyncConflictListModel::RecordRole).toString().contains("Kaya Toptan"));
    EXPECT_TRUE(model.data(first, SyncConflictListModel::ChangesRole)
                    .toString()
                    .contains(QStringLiteral("Kaya Market")));
}

TEST_F(LostEditsTest, AnEditWrittenOverUnseenStandsAsAConflictWhenAThirdComputerEditedAfter)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    Device &c = *m_devices[2];
    makeCustomer(a, "c1", "Kaya Bakkal", m_start);
    syncDevice(a);
    syncDevice(b);
    syncDevice(c);

    // a's rename reaches the server; b, offline from the version before, sets the phone later
    // and wins; c downloads b's version and sets the address. a hears of none of it until
    // then, and downloads only c's version, made after seeing b's.
    editCustomer(a, "c1", "name", "Kaya Market", m_start + 10);
    syncDevice(a);
    editCustomer(b, "c1", "phone", "05321112233", m_start + 20);
    syncDevice(b);
    syncDevice(c);
    editCustomer(c, "c1", "address", "Çarşı Cad. 5", m_start + 30);
    syncDevice(c);
    syncDevice(a);

    EXPECT_EQ(localText(a, "SELECT address FROM customers WHERE id = 'c1'"), "Çarşı Cad. 5");
    EXPECT_EQ(localText(a, "SELECT name FROM customers WHERE id = 'c1'"),
        serverRow("customers", "c1").value("name").toString());
    // The rename is lost from the row, so it stands as a conflict where it was made; the two
    // computers whose edits hold have none.
    EXPECT_EQ(openConflictsOf(a, "c1"), 1);
    EXPECT_EQ(localText(a,
                  "SELECT local_data LIKE '%Kaya Market%' FROM sync_conflicts WHERE record_id = "
                  "'c1'"),
        "1");
    EXPECT_EQ(openConflictsOf(b, "c1"), 0);
    EXPECT_EQ(openConflictsOf(c, "c1"), 0);
}

TEST_F(LostEditsTest, AnEditFollowedElsewhereAndThenWrittenOverFromAnEarlierVersionIsAConflict)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    Device &c = *m_devices[2];
    makeCustomer(a, "c1", "Kaya Bakkal", m_start);
    syncDevice(a);
    syncDevice(b);
    syncDevice(c);

    // a's phone reaches the server; c renames after seeing it, and a takes c's version. b,
    // offline from the first version, sets the address later by its clock and wins.
    editCustomer(a, "c1", "phone", "05321112233", m_start + 10);
    syncDevice(a);
    syncDevice(c);
    editCustomer(c, "c1", "name", "Kaya Market", m_start + 20);
    syncDevice(c);
    syncDevice(a);
    ASSERT_EQ(localText(a, "SELECT name FROM customers WHERE id = 'c1'"), "Kaya Market");
    editCustomer(b, "c1", "address", "Çarşı Cad. 5", m_start + 30);
    syncDevice(b);
    syncDevice(a);

    ASSERT_EQ(serverRow("customers", "c1").value("address").toString(), "Çarşı Cad. 5");
    EXPECT_EQ(localText(a, "SELECT COALESCE(phone, '') FROM customers WHERE id = 'c1'"),
        serverRow("customers", "c1").value("phone").toString());
    // Both edits b wrote over unseen stand as conflicts where they were made.
    EXPECT_EQ(openConflictsOf(a, "c1"), 1);
    EXPECT_EQ(localText(a,
                  "SELECT local_data LIKE '%05321112233%' FROM sync_conflicts WHERE record_id = "
                  "'c1'"),
        "1");
    syncDevice(c);
    EXPECT_EQ(openConflictsOf(c, "c1"), 1);
    EXPECT_EQ(openConflictsOf(b, "c1"), 0);
}

TEST_F(LostEditsTest, AnEditMadeAfterSeeingAnotherWinsWhateverTheClocksSay)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    makeCustomer(a, "c1", "Demir Ticaret", m_start);
    syncDevice(a);
    syncDevice(b);

    // Device a's clock is ten minutes ahead of device b's.
    editCustomer(a, "c1", "phone", "05321112233", m_start + 600);
    syncDevice(a);
    syncDevice(b);
    ASSERT_EQ(localText(b, "SELECT phone FROM customers WHERE id = 'c1'"), "05321112233");
    // Device b edits the phone after seeing a's edit, by its own clock earlier than a's stamp.
    editCustomer(b, "c1", "phone", "05324445566", m_start + 5);
    syncDevice(b);
    syncDevice(a);

    EXPECT_EQ(serverRow("customers", "c1").value("phone").toString(), "05324445566");
    EXPECT_EQ(localText(a, "SELECT phone FROM customers WHERE id = 'c1'"), "05324445566");
    EXPECT_EQ(localText(b, "SELECT phone FROM customers WHERE id = 'c1'"), "05324445566");
    // Seen, not concurrent: no conflict on either side.
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_conflicts"), 0);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM sync_conflicts"), 0);
}

TEST_F(LostEditsTest,
    AnOfflineRenameOlderThanTwoEditsElsewhereStandsAsAConflictAndKeepMineKeepsThePhone)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    Device &c = *m_devices[2];
    makeCustomer(a, "c1", "Eski Ad", m_start);
    for (Device *d : { &a, &b, &c })
        syncDevice(*d);

    // Computer b renames the dealer offline. Computer a sets the phone; computer c, having seen
    // a's edit, sets the address; both later than the rename by every clock.
    editCustomer(b, "c1", "name", "Yeni Ad", m_start + 10);
    editCustomer(a, "c1", "phone", "05321112233", m_start + 20);
    syncDevice(a);
    syncDevice(c);
    editCustomer(c, "c1", "address", "Çarşı Cad. 5", m_start + 30);
    syncDevice(c);
    syncDevice(b);

    // The later row stands; b's rename is not lost: it stands as b's open conflict, whose card
    // names the rename alone.
    QJsonObject onServer = serverRow("customers", "c1");
    EXPECT_EQ(onServer.value("name").toString(), "Eski Ad");
    EXPECT_EQ(onServer.value("address").toString(), "Çarşı Cad. 5");
    EXPECT_EQ(localText(b, "SELECT name || '|' || phone || '|' || address FROM customers"),
        "Eski Ad|05321112233|Çarşı Cad. 5");
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM customers WHERE needs_sync = 1"), 0);
    ASSERT_EQ(openConflictsOf(b, "c1"), 1);
    const QVector<db::SyncConflictRecord> open
        = b.ledger.sync([](db::SqliteConnection &conn) { return openConflicts(conn, "B"); });
    ASSERT_EQ(open.size(), 1);
    const QString changes = conflictChangesText(open.first().localData, open.first().serverData);
    EXPECT_TRUE(changes.contains("Yeni Ad")) << qPrintable(changes);
    EXPECT_FALSE(changes.contains("0532")) << qPrintable(changes);
    EXPECT_FALSE(changes.contains(QStringLiteral("Çarşı"))) << qPrintable(changes);
    EXPECT_EQ(openConflictsOf(a, "c1"), 0);
    EXPECT_EQ(openConflictsOf(c, "c1"), 0);

    // Keep mine: the rename goes back over the current version; a's phone and c's address stay,
    // and neither a nor c, who never touched the name, is told of anything.
    keepMine(b, "c1");
    syncDevice(b);
    for (Device *d : { &a, &c, &b })
        syncDevice(*d);
    onServer = serverRow("customers", "c1");
    EXPECT_EQ(onServer.value("name").toString(), "Yeni Ad");
    EXPECT_EQ(onServer.value("phone").toString(), "05321112233");
    EXPECT_EQ(onServer.value("address").toString(), "Çarşı Cad. 5");
    for (Device *d : { &a, &b, &c })
        EXPECT_EQ(localText(*d, "SELECT name || '|' || phone || '|' || address FROM customers"),
            "Yeni Ad|05321112233|Çarşı Cad. 5");
    EXPECT_EQ(openConflictsOf(a, "c1"), 0);
    EXPECT_EQ(openConflictsOf(b, "c1"), 0);
    EXPECT_EQ(openConflictsOf(c, "c1"), 0);
}

TEST_F(LostEditsTest, KeepMineOverAnotherComputersEditOfTheSameColumnTellsThatComputer)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    makeCustomer(a, "c1", "Demir", m_start);
    syncDevice(a);
    syncDevice(b);

    editCustomer(b, "c1", "name", "Demir Ticaret", m_start + 10);
    editCustomer(a, "c1", "name", "Demir Toptan", m_start + 20);
    syncDevice(a);
    syncDevice(b);
    ASSERT_EQ(openConflictsOf(b, "c1"), 1);
    EXPECT_EQ(openConflictsOf(a, "c1"), 0);

    // b keeps its name over a's: a's acknowledged edit of the same column is replaced, and a
    // is the one told now.
    keepMine(b, "c1");
    syncDevice(b);
    syncDevice(a);
    EXPECT_EQ(serverRow("customers", "c1").value("name").toString(), "Demir Ticaret");
    EXPECT_EQ(localText(a, "SELECT name FROM customers WHERE id = 'c1'"), "Demir Ticaret");
    EXPECT_EQ(openConflictsOf(a, "c1"), 1);
    EXPECT_EQ(openConflictsOf(b, "c1"), 0);
}

// The server's SQL and the app weigh two concurrent edits by the same order.
TEST_F(LostEditsTest, TheServerOrdersConcurrentEditsAsTheAppDoes)
{
    const ServerMicros t = 1'766'000'000'000'000;
    struct Case
    {
        const char *name;
        EditRank a;
        EditRank b;
    };
    const QString low = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9");
    const QString high = QStringLiteral("f0a1b2c3d4e5f60718293a4b5c6d7e8f");
    const Case cases[] = {
        { "later time", { t + 1'000'000, t - 5, low }, { t, t, high } },
        { "same time, later base", { t, t - 1, low }, { t, t - 2, high } },
        { "same time and base, greater device", { t, t - 1, high }, { t, t - 1, low } },
        { "same time, a base against none", { t, t - 1, low }, { t, std::nullopt, high } },
        { "same time, no bases, greater device", { t, std::nullopt, high },
            { t, std::nullopt, low } },
        { "same time and base, a device against none", { t, t - 1, low }, { t, t - 1, {} } },
        { "equal", { t, t - 1, low }, { t, t - 1, low } },
    };
    const auto text = [](const std::optional<ServerMicros> &m) -> std::optional<QByteArray> {
        if (!m)
            return std::nullopt;
        return serverMicrosText(*m).toUtf8();
    };
    const auto device = [](const QString &d) -> std::optional<QByteArray> {
        if (d.isEmpty())
            return std::nullopt;
        return d.toUtf8();
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        for (const auto &[x, y] : { std::pair { k.a, k.b }, std::pair { k.b, k.a } }) {
            kpb::PgError e;
            const auto answer = db().exec("SELECT kp.later_edit($1, $2, $3, $4, $5, $6)",
                { text(x.editedAt), text(x.base), device(x.deviceId), text(y.editedAt),
                    text(y.base), device(y.deviceId) },
                &e);
            ASSERT_TRUE(answer.has_value()) << qPrintable(e.message);
            EXPECT_EQ(answer->value(0, 0) == "t", isLaterEdit(x, y));
        }
    }
}

TEST_F(LostEditsTest, SameSecondEditsAreSettledAlikeByTheServerTheMergeAndTheLivePath)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    const bool aWins = deviceIdOf(a) > deviceIdOf(b);
    Device &winner = aWins ? a : b;
    Device &loser = aWins ? b : a;
    enum class Path { server, merge, live };
    for (const Path path : { Path::server, Path::merge, Path::live }) {
        const QString id = QStringLiteral("t%1").arg(int(path));
        SCOPED_TRACE(id.toStdString());
        makeCustomer(a, id, "Aynı Saniye", m_start);
        syncDevice(a);
        syncDevice(b);
        // Both edit the name from the same version in the same second.
        editCustomer(a, id, "name", "A'nın adı", m_start + 50);
        editCustomer(b, id, "name", "B'nin adı", m_start + 50);
        syncDevice(a);
        if (path == Path::merge) {
            // b takes a's version in before sending its own: its merge weighs the two.
            const auto downloaded
                = b.downloadEverything([&] { settleRounds(10, [&] { b.ledger.flush(); }); });
            ASSERT_TRUE(downloaded.isSuccess()) << qPrintable(downloaded.failure().toString());
        } else if (path == Path::live) {
            // a's version reaches b on its live channel before b sends its own.
            RealtimeChangeApplier applier(b.ledger.handle(), *b.engine, Clock::system());
            const auto outcome = awaitTask(applier.apply(
                { QStringLiteral("customers"), SyncEventType::update, serverRow("customers", id) },
                QStringLiteral("B")));
            EXPECT_NE(outcome, RealtimeChangeApplier::Outcome::failed);
        }
        syncDevice(b);
        syncDevice(a);
        syncDevice(b);

        const QString kept = aWins ? QStringLiteral("A'nın adı") : QStringLiteral("B'nin adı");
        EXPECT_EQ(serverRow("customers", id).value("name").toString(), kept);
        for (Device *d : { &a, &b })
            EXPECT_EQ(
                localText(*d, QStringLiteral("SELECT name FROM customers WHERE id = '%1'").arg(id)),
                kept);
        EXPECT_EQ(openConflictsOf(loser, id), 1);
        EXPECT_EQ(openConflictsOf(winner, id), 0);
    }
}

// Computer a's rename was taken, then b renamed the customer after seeing it: the name is no
// longer a's edit. a's later phone edit loses to c's; its card names the phone alone, and
// "keep mine" writes back the phone, leaving b's newer rename made meanwhile.
TEST_F(LostEditsTest, KeepMineLeavesANameThisComputerRenamedOnceAndAnotherRenamedAfterSeeingIt)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    Device &c = *m_devices[2];
    makeCustomer(a, "c1", "Eski Ad", m_start);
    for (Device *d : { &a, &b, &c })
        syncDevice(*d);

    editCustomer(a, "c1", "name", "Ahmet Usta", m_start + 10);
    syncDevice(a);
    syncDevice(b);
    editCustomer(b, "c1", "name", "Ahmet Usta Tic.", m_start + 20);
    syncDevice(b);
    syncDevice(a);
    syncDevice(c);
    // a sets the phone while c, having seen b's rename, sets it later by every clock.
    editCustomer(a, "c1", "phone", "05321112233", m_start + 30);
    editCustomer(c, "c1", "phone", "05324445566", m_start + 40);
    syncDevice(c);
    syncDevice(a);
    ASSERT_EQ(openConflictsOf(a, "c1"), 1);
    const QVector<db::SyncConflictRecord> open
        = a.ledger.sync([](db::SqliteConnection &conn) { return openConflicts(conn, "B"); });
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(open.first().localData.toUtf8())
                  .object()
                  .value("columns")
                  .toArray(),
        QJsonArray { "phone" });

    // b renames again; a keeps its phone afterwards.
    syncDevice(b);
    editCustomer(b, "c1", "name", "Usta Ticaret", m_start + 50);
    syncDevice(b);
    syncDevice(a);
    keepMine(a, "c1");
    for (Device *d : { &a, &b, &c, &a })
        syncDevice(*d);
    const QJsonObject onServer = serverRow("customers", "c1");
    EXPECT_EQ(onServer.value("name").toString(), "Usta Ticaret");
    EXPECT_EQ(onServer.value("phone").toString(), "05321112233");
    for (Device *d : { &a, &b, &c })
        EXPECT_EQ(localText(*d, "SELECT name || '|' || phone FROM customers"),
            "Usta Ticaret|05321112233");
    EXPECT_EQ(openConflictsOf(b, "c1"), 0);
}

// "Keep mine" pressed on a computer that has not yet downloaded the latest version: its card's
// columns go up over the version the server holds, not over the older row this computer held.
// Another computer's later edit of another column stays and tells nobody; a later edit of the
// card's own column is written over and its computer is told.
TEST_F(LostEditsTest, KeepMineBeforeTheLatestVersionArrivedWritesOnlyItsColumnsOverIt)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    Device &c = *m_devices[2];
    struct Case
    {
        const char *name;
        const char *column; // what b edits after a's card was recorded
        const char *value;
        const char *expected; // name|phone|deleted on the server and every copy at the end
        bool bTold;
        /// a deletes the customer after keeping its phone, before either is sent.
        bool aDeletes = false;
    };
    const Case cases[] = {
        { "b renames", "name", "Usta Ticaret", "Usta Ticaret|05321112233|0", false },
        { "b sets the phone again", "phone", "05329998877", "Eski Ad|05321112233|0", true },
        { "b renames, a deletes after keeping", "name", "Usta Ticaret",
            "Usta Ticaret|05321112233|1", false, true },
    };
    qint64 at = m_start;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QString id = QStringLiteral("k-%1").arg(at - m_start);
        makeCustomer(a, id, "Eski Ad", at);
        for (Device *d : { &a, &b, &c })
            syncDevice(*d);
        // a's phone loses to c's, set later by every clock: a holds c's version and a card.
        editCustomer(a, id, "phone", "05321112233", at + 10);
        editCustomer(c, id, "phone", "05324445566", at + 20);
        syncDevice(c);
        syncDevice(a);
        ASSERT_EQ(openConflictsOf(a, id), 1);
        // b edits from c's version; a does not download it before keeping its phone.
        syncDevice(b);
        editCustomer(b, id, k.column, k.value, at + 30);
        syncDevice(b);
        keepMine(a, id);
        if (k.aDeletes)
            a.ledger.exec(QStringLiteral("UPDATE customers SET is_active = 0, deleted_at = ?, "
                                         "updated_at = ?, needs_sync = 1 WHERE id = ?"),
                { at + 40, at + 40, id });
        sendWaiting(a);
        const QJsonObject onServer = serverRow("customers", id);
        EXPECT_EQ(onServer.value("name").toString() + '|' + onServer.value("phone").toString() + '|'
                + (onServer.value("deleted_at").isString() ? '1' : '0'),
            k.expected);
        for (Device *d : { &a, &b, &c, &a, &b })
            syncDevice(*d);
        for (Device *d : { &a, &b, &c })
            EXPECT_EQ(localText(*d,
                          QStringLiteral("SELECT name || '|' || phone || '|' || (deleted_at IS "
                                         "NOT NULL) FROM customers WHERE id = '%1'")
                              .arg(id)),
                k.expected);
        EXPECT_EQ(openConflictsOf(a, id), 0);
        EXPECT_EQ(openConflictsOf(b, id), k.bTold ? 1 : 0);
        at += 100;
    }
}

// Computer a keeps its rename over b's phone before it has downloaded b's next phone, and
// edits the customer's notes while that keep-mine upload is on its way. The server takes the
// rename into b's latest row; the notes edit that follows goes up from that version and must
// not carry a's older phone back over b's: a's name, b's latest phone and a's notes stand on
// every copy, and nobody is told of anything.
TEST_F(LostEditsTest, AnEditMadeWhileAKeepMineUploadIsOnItsWayKeepsTheColumnsTheServerHeld)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    makeCustomer(a, "c1", "Eski Ad", m_start);
    syncDevice(a);
    syncDevice(b);

    editCustomer(a, "c1", "name", "Yeni Ad", m_start + 10);
    editCustomer(b, "c1", "phone", "05321112233", m_start + 20);
    syncDevice(b);
    syncDevice(a);
    ASSERT_EQ(openConflictsOf(a, "c1"), 1);
    editCustomer(b, "c1", "phone", "05329998877", m_start + 30);
    syncDevice(b);

    keepMine(a, "c1");
    addFault({ { "target", "table:customers" }, { "delay_ms", 3000 } });
    auto uploading = a.sync->uploadAllExclusive(QStringLiteral("B"));
    ASSERT_TRUE(settleUntil([&] { return call("GET", "/__control/faults").json.array().isEmpty(); },
        20000, [&] { a.ledger.flush(); }))
        << "the upload never reached the gateway";
    editCustomer(a, "c1", "notes", "Cuma günleri gelir", m_start + 40);
    awaitTask(std::move(uploading));
    ASSERT_TRUE(
        settleUntil([&] { return !a.queue->isProcessing(); }, 20000, [&] { a.ledger.flush(); }));
    // The answer is settled: a's row holds b's latest phone under its own two edits, and still
    // waits with the notes, which alone (with the name) stay a's edit.
    EXPECT_EQ(localText(a,
                  "SELECT name || '|' || phone || '|' || notes || '|' || needs_sync FROM "
                  "customers")
                  .toStdString(),
        "Yeni Ad|05329998877|Cuma günleri gelir|1");
    EXPECT_FALSE(localText(a,
        "SELECT edited_columns FROM sync_edit_versions WHERE record_id = "
        "'c1'")
                     .contains("phone"));
    for (Device *d : { &a, &b, &a, &b })
        syncDevice(*d);

    const QJsonObject onServer = serverRow("customers", "c1");
    const std::string expected = "Yeni Ad|05329998877|Cuma günleri gelir";
    EXPECT_EQ((onServer.value("name").toString() + '|' + onServer.value("phone").toString() + '|'
                  + onServer.value("notes").toString())
                  .toStdString(),
        expected);
    for (Device *d : { &a, &b })
        EXPECT_EQ(localText(*d, "SELECT name || '|' || phone || '|' || notes FROM customers")
                      .toStdString(),
            expected);
    EXPECT_EQ(openConflictsOf(a, "c1"), 0);
    EXPECT_EQ(openConflictsOf(b, "c1"), 0);
}

// Computer a's new customer reached the server but the answer went astray: a still holds it as
// never answered and sends it again after b, having seen it, set the phone. Nothing of a's is
// lost: no conflict (whose "keep mine" would write the whole new row back over b's phone), and
// b's phone stands on every copy.
TEST_F(LostEditsTest, ANewRowSentAgainAfterItsAnswerWentAstrayRaisesNoConflictOverALaterEdit)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    makeCustomer(a, "c1", "Yeni Müşteri", m_start);
    syncDevice(a);
    a.ledger.exec("UPDATE customers SET needs_sync = 1, server_updated_at = NULL WHERE id = 'c1'");
    a.ledger.exec("DELETE FROM sync_edit_versions");
    ASSERT_EQ(a.count("SELECT COUNT(*) FROM customers WHERE needs_sync = 1"), 1);

    syncDevice(b);
    editCustomer(b, "c1", "phone", "05321112233", m_start + 10);
    syncDevice(b);
    syncDevice(a);

    EXPECT_EQ(serverRow("customers", "c1").value("phone").toString(), "05321112233");
    for (Device *d : { &a, &b })
        EXPECT_EQ(localText(*d, "SELECT name || '|' || phone FROM customers"),
            "Yeni Müşteri|05321112233");
    EXPECT_EQ(openConflictsOf(a, "c1"), 0);
    EXPECT_EQ(openConflictsOf(b, "c1"), 0);
}

// b's "keep mine" goes up from the version its lost edit was made from, older than c's taken
// rename, though b's row holds that rename. c still holds the rename as its own edit, so when
// a, who never saw it, writes a later row over it, c is told.
TEST_F(LostEditsTest, AnEditKeptInAKeepMineRowStillStandsAsAConflictWhenAnUnseeingEditWritesOverIt)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    Device &c = *m_devices[2];
    makeCustomer(a, "c1", "Eski Ad", m_start);
    for (Device *d : { &a, &b, &c })
        syncDevice(*d);

    editCustomer(b, "c1", "phone", "05320000001", m_start + 10);
    editCustomer(a, "c1", "phone", "05320000002", m_start + 20);
    syncDevice(a);
    syncDevice(b);
    ASSERT_EQ(openConflictsOf(b, "c1"), 1);
    syncDevice(c);
    editCustomer(c, "c1", "name", "Yeni Ad", m_start + 30);
    syncDevice(c);
    syncDevice(b);
    keepMine(b, "c1");
    syncDevice(b);
    syncDevice(c);
    ASSERT_EQ(localText(c, "SELECT name || '|' || phone FROM customers"), "Yeni Ad|05320000001");
    EXPECT_EQ(openConflictsOf(c, "c1"), 0);

    // a, still on the version before the rename, renames later than everything else.
    editCustomer(a, "c1", "name", "Başka Ad", QDateTime::currentSecsSinceEpoch() + 60);
    syncDevice(a);
    syncDevice(c);
    EXPECT_EQ(serverRow("customers", "c1").value("name").toString(), "Başka Ad");
    EXPECT_EQ(openConflictsOf(c, "c1"), 1);
}

namespace {

/// Computer a deletes customer "c1" and the deletion reaches the server; computer b, which has
/// not seen it, writes a credit sale of 100 and a payment of 30 for the customer offline and
/// comes back; then a syncs. Answers the two sales' ids.
QStringList writeForADeletedCustomer(Device &a, Device &b, qint64 start, const QString &owner,
    const std::function<void(Device &)> &syncDevice)
{
    a.ledger.exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, "
                                 "needs_sync, created_at, updated_at) VALUES ('c1', ?, 'B', "
                                 "'Kaya Market', 1, ?, ?)"),
        { owner, start, start });
    syncDevice(a);
    syncDevice(b);
    // As the customer screen deletes.
    a.ledger.exec(QStringLiteral("UPDATE customers SET is_active = 0, deleted_at = ?, "
                                 "updated_at = ?, needs_sync = 1 WHERE id = 'c1'"),
        { start + 10, start + 10 });
    syncDevice(a);
    FakeClock clockB(QDateTime::fromSecsSinceEpoch(start + 20, Qt::UTC));
    TransactionRepository ledgerB(b.ledger.handle(), clockB, IdSource::system());
    ledgerB.setSignedInUser([owner] { return std::optional<QString>(owner); });
    const auto sale = awaitTask(ledgerB.createCreditSale(CreditSaleInput { .businessId = "B",
        .customerId = "c1",
        .lines = { SaleLineInput {
            .productName = QStringLiteral("Un"), .quantity = 1, .unitPrice = 100 } },
        .userId = owner }));
    EXPECT_TRUE(sale.isSuccess()) << qPrintable(sale.failure().toString());
    const auto payment = awaitTask(ledgerB.createPaymentSale(PaymentInput { .businessId = "B",
        .customerId = "c1",
        .paymentMethod = "cash",
        .userId = owner,
        .amount = 30 }));
    EXPECT_TRUE(payment.isSuccess()) << qPrintable(payment.failure().toString());
    syncDevice(b);
    syncDevice(a);
    return { sale.isSuccess() ? sale.value() : QString(),
        payment.isSuccess() ? payment.value() : QString() };
}

/// The device's open conflicts about records written for a deleted customer, by record id.
QStringList deletedParentRecords(Device &d)
{
    QStringList records;
    const QVector<db::SyncConflictRecord> open
        = d.ledger.sync([](db::SqliteConnection &c) { return openConflicts(c, "B"); });
    for (const db::SyncConflictRecord &c : open) {
        if (isDeletedParentConflict(c.localData))
            records << c.recordId;
    }
    records.sort();
    return records;
}

/// The device's conflicts screen shows `cards` records written for a deleted parent, each with
/// the title, the parent's name in its text and the bring-back's label.
void expectDeletedParentCards(
    Device &d, int cards, const QString &title, const QString &name, const QString &bringBack)
{
    SyncConflictListModel model;
    model.setRows(d.ledger.sync([](db::SqliteConnection &c) { return openConflicts(c, "B"); }));
    int asked = 0;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex at = model.index(i);
        if (!model.data(at, SyncConflictListModel::DeletedParentRole).toBool())
            continue;
        ++asked;
        EXPECT_EQ(model.data(at, SyncConflictListModel::TitleRole).toString(), title);
        EXPECT_TRUE(model.data(at, SyncConflictListModel::ChangesRole).toString().contains(name));
        EXPECT_EQ(model.data(at, SyncConflictListModel::BringBackLabelRole).toString(), bringBack);
    }
    EXPECT_EQ(asked, cards);
}

} // namespace

TEST_F(LostEditsTest, ASaleForADeletedCustomerShowsOnBothComputers)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    QStringList sales
        = writeForADeletedCustomer(a, b, m_start, m_owner, [&](Device &d) { syncDevice(d); });
    ASSERT_FALSE(HasFailure());
    sales.sort();

    // The server kept both records and named the deletion they met.
    for (const QString &id : sales) {
        const QJsonObject row = serverRow("sales", id);
        EXPECT_TRUE(row.value("deleted_at").isNull());
        EXPECT_TRUE(row.value("parent_deleted_at").isString()) << qPrintable(id);
    }
    EXPECT_EQ(serverRow("customers", "c1").value("balance").toDouble(), 70.0);
    // The writing computer and the deleting one each show both, on the conflicts screen's
    // cards, with the customer's name and the two choices; each counts the debt as the server.
    for (Device *d : { &a, &b }) {
        SCOPED_TRACE(d == &a ? "deleting computer" : "writing computer");
        EXPECT_EQ(deletedParentRecords(*d), sales);
        EXPECT_EQ(
            d->ledger.scalar("SELECT balance FROM customers WHERE id = 'c1'").toDouble(), 70.0);
        expectDeletedParentCards(
            *d, 2, "Silinmiş müşteriye yazılan kayıt", "«Kaya Market»", "Müşteriyi geri getir");
    }
    // Asked once: syncing again records nothing more.
    syncDevice(b);
    syncDevice(a);
    for (Device *d : { &a, &b })
        EXPECT_EQ(d->count("SELECT COUNT(*) FROM sync_conflicts WHERE local_data LIKE "
                           "'{\"kind\":\"deleted_parent\"%'"),
            2);
}

TEST_F(LostEditsTest, BringingADeletedCustomerBackPutsItsDebtBackOnEveryCopy)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    const QStringList sales
        = writeForADeletedCustomer(a, b, m_start, m_owner, [&](Device &d) { syncDevice(d); });
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(deletedParentRecords(a).size(), 2);

    // The deleting computer brings the customer back from one of the two cards.
    const QString conflict = a.ledger
                                 .scalar(QStringLiteral("SELECT id FROM sync_conflicts WHERE "
                                                        "record_id = '%1'")
                                             .arg(sales.first()))
                                 .toString();
    a.ledger.sync([&](db::SqliteConnection &c) {
        bringBackDeletedParent(c, conflict, QDateTime::fromSecsSinceEpoch(m_start + 40));
    });
    EXPECT_TRUE(deletedParentRecords(a).isEmpty()) << "both cards of the customer are settled";
    syncDevice(a);
    syncDevice(b);

    const QJsonObject customer = serverRow("customers", "c1");
    EXPECT_TRUE(customer.value("deleted_at").isNull());
    EXPECT_EQ(customer.value("balance").toDouble(), 70.0);
    for (const QString &id : sales)
        EXPECT_TRUE(serverRow("sales", id).value("parent_deleted_at").isNull());
    for (Device *d : { &a, &b }) {
        SCOPED_TRACE(d == &a ? "deleting computer" : "writing computer");
        EXPECT_EQ(localText(*d,
                      "SELECT (deleted_at IS NULL) || '|' || is_active || '|' || balance FROM "
                      "customers WHERE id = 'c1'"),
            "1|1|70.0");
        EXPECT_TRUE(deletedParentRecords(*d).isEmpty());
    }
}

TEST_F(LostEditsTest, CancellingARecordForADeletedCustomerRemovesItEverywhere)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    const QStringList sales
        = writeForADeletedCustomer(a, b, m_start, m_owner, [&](Device &d) { syncDevice(d); });
    ASSERT_FALSE(HasFailure());

    // The writing computer cancels the credit sale; the deleting computer cancels the payment.
    const std::pair<Device *, QString> choices[] = { { &b, sales[0] }, { &a, sales[1] } };
    for (const auto &[d, sale] : choices) {
        const QString conflict
            = d->ledger
                  .scalar(QStringLiteral("SELECT id FROM sync_conflicts WHERE record_id = '%1'")
                              .arg(sale))
                  .toString();
        FakeClock clock(QDateTime::fromSecsSinceEpoch(m_start + 40, Qt::UTC));
        d->ledger.sync([&](db::SqliteConnection &c) {
            cancelDeletedParentRecord(c, conflict, clock, IdSource::system());
        });
        syncDevice(*d);
    }
    syncDevice(a);
    syncDevice(b);

    for (const QString &id : sales) {
        const QJsonObject row = serverRow("sales", id);
        EXPECT_TRUE(row.value("deleted_at").isString()) << qPrintable(id);
        EXPECT_EQ(row.value("status").toString(), "cancelled");
    }
    const QJsonObject customer = serverRow("customers", "c1");
    EXPECT_TRUE(customer.value("deleted_at").isString()) << "the customer stays deleted";
    EXPECT_EQ(customer.value("balance").toDouble(), 0.0);
    for (Device *d : { &a, &b }) {
        SCOPED_TRACE(d == &a ? "deleting computer" : "writing computer");
        EXPECT_EQ(d->count("SELECT COUNT(*) FROM sales WHERE customer_id = 'c1' AND "
                           "deleted_at IS NULL"),
            0);
        EXPECT_EQ(localText(*d,
                      "SELECT (deleted_at IS NOT NULL) || '|' || balance FROM customers WHERE "
                      "id = 'c1'"),
            "1|0.0");
        EXPECT_TRUE(deletedParentRecords(*d).isEmpty());
    }
}

TEST_F(LostEditsTest, AnEditMadeWhileItsUploadMeetsADeletionElsewhereLeavesTheCustomerDeleted)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    makeCustomer(a, "c1", "Kaya Market", m_start);
    syncDevice(a);
    syncDevice(b);

    // b deletes the customer and the deletion reaches the server. a, which has not seen it,
    // renames the customer later by its clock: the server takes the rename into the deleted
    // row. While that upload is on its way, a sets the customer's phone.
    b.ledger.exec(QStringLiteral("UPDATE customers SET is_active = 0, deleted_at = ?, "
                                 "updated_at = ?, needs_sync = 1 WHERE id = 'c1'"),
        { m_start + 10, m_start + 10 });
    syncDevice(b);
    editCustomer(a, "c1", "name", "Kaya Toptan", m_start + 20);
    addFault({ { "target", "table:customers" }, { "delay_ms", 3000 } });
    auto uploading = a.sync->uploadAllExclusive(QStringLiteral("B"));
    ASSERT_TRUE(settleUntil([&] { return call("GET", "/__control/faults").json.array().isEmpty(); },
        20000, [&] { a.ledger.flush(); }))
        << "the upload never reached the gateway";
    editCustomer(a, "c1", "phone", "05321234567", m_start + 25);
    awaitTask(std::move(uploading));
    syncDevice(a);
    syncDevice(b);

    // The phone was set on a row that is gone: the customer stays deleted everywhere, and a
    // is told its edit did not hold.
    EXPECT_TRUE(serverRow("customers", "c1").value("deleted_at").isString());
    for (Device *d : { &a, &b })
        EXPECT_EQ(
            localText(*d, "SELECT deleted_at IS NOT NULL FROM customers WHERE id = 'c1'"), "1");
    EXPECT_GE(openConflictsOf(a, "c1"), 1);
}

TEST_F(LostEditsTest, ABroughtBackCustomerHoldsTheEditsItsDeletionHadNotSeen)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    Device &c = *m_devices[2];
    struct Case
    {
        const char *name;
        /// The deleting computer set the phone too before deleting, and its upload reached
        /// the server while the answer went astray: it reads the deleted row in a download
        /// with its deletion still waiting.
        bool deleterSetThePhone;
    };
    const Case cases[] = {
        { "the deletion alone, later by the clock than the edits it had not seen", false },
        { "a phone of the deleter's own, its answer gone astray", true },
    };
    qint64 at = m_start;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QString id = QStringLiteral("c-%1").arg(k.deleterSetThePhone);
        makeCustomer(a, id, "Kaya Market", at);
        syncDevice(a);
        syncDevice(b);
        syncDevice(c);

        // c sets the phone and b, having seen it, renames; a, which has seen neither, deletes
        // the customer.
        editCustomer(c, id, "phone", "05321112233", at + 5);
        syncDevice(c);
        syncDevice(b);
        editCustomer(b, id, "name", "Kaya Bakkal", at + 6);
        syncDevice(b);
        if (k.deleterSetThePhone)
            editCustomer(a, id, "phone", "05329998877", at + 8);
        a.ledger.exec(QStringLiteral("UPDATE customers SET is_active = 0, deleted_at = ?, "
                                     "updated_at = ?, needs_sync = 1 WHERE id = ?"),
            { at + 10, at + 10, id });
        if (k.deleterSetThePhone) {
            // The upload as a sends it, taken by the server; a never reads the answer.
            const QString base = serverMicrosText(
                a.ledger
                    .scalar(QStringLiteral("SELECT server_updated_at FROM customers WHERE id = ?"),
                        { id })
                    .toLongLong());
            const QString when = toServerTime(QDateTime::fromSecsSinceEpoch(at + 10, Qt::UTC));
            const auto sent = upsert("customers",
                kpb::test::row({ { "id", id }, { "user_id", m_owner }, { "business_id", "B" },
                    { "name", "Kaya Market" }, { "phone", "05329998877" }, { "is_active", false },
                    { "deleted_at", when }, { "updated_at", when }, { "base_version", base },
                    { "device_id", deviceIdOf(a) } }),
                tokenFor(m_owner));
            ASSERT_EQ(sent.status, 201) << sent.body.constData();
            const auto downloaded
                = a.downloadEverything([&] { settleRounds(10, [&] { a.ledger.flush(); }); });
            ASSERT_TRUE(downloaded.isSuccess()) << qPrintable(downloaded.failure().toString());
            // Its phone did not stand in the deleted row: a is told where it looks.
            EXPECT_EQ(openConflictsOf(a, id), 1);
        }
        syncDevice(a);
        syncDevice(b);
        syncDevice(c);

        // The deleted row holds the rename and c's phone on every copy and the server.
        EXPECT_TRUE(serverRow("customers", id).value("deleted_at").isString());
        for (Device *d : { &a, &b, &c })
            EXPECT_EQ(localText(*d,
                          QStringLiteral("SELECT (deleted_at IS NOT NULL) || '|' || name || '|' "
                                         "|| phone FROM customers WHERE id = '%1'")
                              .arg(id)),
                "1|Kaya Bakkal|05321112233");

        // b brings the customer back as the conflicts screen does: every edit comes with it.
        b.ledger.exec(QStringLiteral("UPDATE customers SET deleted_at = NULL, is_active = 1, "
                                     "needs_sync = 1, updated_at = ? WHERE id = ?"),
            { at + 30, id });
        syncDevice(b);
        syncDevice(a);
        syncDevice(c);
        const QJsonObject back = serverRow("customers", id);
        EXPECT_TRUE(back.value("deleted_at").isNull());
        EXPECT_EQ(back.value("name").toString(), "Kaya Bakkal");
        EXPECT_EQ(back.value("phone").toString(), "05321112233");
        for (Device *d : { &a, &b, &c })
            EXPECT_EQ(localText(*d,
                          QStringLiteral("SELECT (deleted_at IS NULL) || '|' || name || '|' || "
                                         "phone FROM customers WHERE id = '%1'")
                              .arg(id)),
                "1|Kaya Bakkal|05321112233");
        at += 100;
    }
}

TEST_F(LostEditsTest, ARenameMergedIntoADeletedCustomerStaysWhenItsDeleterBringsItBackUnseen)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    Device &c = *m_devices[2];
    makeCustomer(a, "c1", "Kaya Market", m_start);
    syncDevice(a);
    syncDevice(b);
    syncDevice(c);

    // c sets the phone and a, having seen it, deletes the customer; b, which has seen neither,
    // renames it. The rename reaches the deleted row and stands in it, b's old phone does not.
    editCustomer(c, "c1", "phone", "05321112233", m_start + 5);
    syncDevice(c);
    syncDevice(a);
    editCustomer(b, "c1", "name", "Kaya Bakkal", m_start + 6);
    a.ledger.exec(QStringLiteral("UPDATE customers SET is_active = 0, deleted_at = ?, "
                                 "updated_at = ?, needs_sync = 1 WHERE id = 'c1'"),
        { m_start + 10, m_start + 10 });
    sendWaiting(a);
    sendWaiting(b);
    ASSERT_EQ(serverRow("customers", "c1").value("name").toString(), "Kaya Bakkal");
    EXPECT_EQ(openConflictsOf(b, "c1"), 0) << "the rename stands";

    // a, which has read only its deletion's answer, brings the customer back as the conflicts
    // screen does: its queue settles, and the rename comes back with the customer.
    a.ledger.exec(QStringLiteral("UPDATE customers SET deleted_at = NULL, is_active = 1, "
                                 "needs_sync = 1, updated_at = ? WHERE id = 'c1'"),
        { m_start + 20 });
    sendWaiting(a);
    for (Device *d : { &a, &b, &c })
        syncDevice(*d);
    const QJsonObject back = serverRow("customers", "c1");
    EXPECT_TRUE(back.value("deleted_at").isNull());
    EXPECT_EQ(back.value("name").toString(), "Kaya Bakkal");
    for (Device *d : { &a, &b, &c }) {
        EXPECT_EQ(localText(*d,
                      "SELECT (deleted_at IS NULL) || '|' || name || '|' || phone FROM customers"),
            "1|Kaya Bakkal|05321112233");
        EXPECT_EQ(openConflictsOf(*d, "c1"), 0);
        EXPECT_EQ(waitingRows(*d), 0);
    }
}

TEST_F(LostEditsTest, ARowMadeHereWhoseAnswerWentAstrayRaisesNoConflictWhenALaterVersionArrives)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    makeCustomer(a, "c1", "Müşteri 1", m_start);
    // The making reaches the server as a sends it; a never reads the answer (it was killed).
    const QString when = toServerTime(QDateTime::fromSecsSinceEpoch(m_start, Qt::UTC));
    const auto sent = upsert("customers",
        kpb::test::row({ { "id", "c1" }, { "user_id", m_owner }, { "business_id", "B" },
            { "name", "Müşteri 1" }, { "created_at", when }, { "updated_at", when },
            { "device_id", deviceIdOf(a) } }),
        tokenFor(m_owner));
    ASSERT_EQ(sent.status, 201) << sent.body.constData();
    syncDevice(b);
    editCustomer(b, "c1", "name", "Kaya Bakkal", m_start + 5);
    editCustomer(b, "c1", "phone", "05321112233", m_start + 5);
    syncDevice(b);

    // a reads b's version in a download: its making is in it, nothing of a's is lost, and
    // "keep mine" is never offered to write it back.
    const auto downloaded
        = a.downloadEverything([&] { settleRounds(10, [&] { a.ledger.flush(); }); });
    ASSERT_TRUE(downloaded.isSuccess()) << qPrintable(downloaded.failure().toString());
    EXPECT_EQ(openConflictsOf(a, "c1"), 0);
    syncDevice(a);
    EXPECT_EQ(openConflictsOf(a, "c1"), 0);
    EXPECT_EQ(
        localText(a, "SELECT name || '|' || phone FROM customers"), "Kaya Bakkal|05321112233");
    EXPECT_EQ(serverRow("customers", "c1").value("name").toString(), "Kaya Bakkal");
}

TEST_F(LostEditsTest, AnEditWrittenOverUnseenAndThenDeletedStandsAsAConflictOnItsComputer)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    Device &c = *m_devices[2];
    makeCustomer(a, "c1", "Kaya Market", m_start);
    syncDevice(a);
    syncDevice(b);
    syncDevice(c);

    // c's phone is taken; b, which has not seen it, sets another phone later by its clock and
    // wins; a deletes the customer after seeing b's. c downloads only the deleted row.
    editCustomer(c, "c1", "phone", "05321112233", m_start + 5);
    syncDevice(c);
    editCustomer(b, "c1", "phone", "05324445566", m_start + 8);
    syncDevice(b);
    syncDevice(a);
    a.ledger.exec(QStringLiteral("UPDATE customers SET is_active = 0, deleted_at = ?, "
                                 "updated_at = ?, needs_sync = 1 WHERE id = 'c1'"),
        { m_start + 10, m_start + 10 });
    syncDevice(a);
    syncDevice(c);

    // The deleted row holds b's phone; c is told its own did not stand, before anyone brings
    // the customer back with b's.
    EXPECT_EQ(localText(c, "SELECT (deleted_at IS NOT NULL) || '|' || phone FROM customers"),
        "1|05324445566");
    EXPECT_EQ(openConflictsOf(c, "c1"), 1);
    EXPECT_EQ(openConflictsOf(a, "c1"), 0);
}

TEST_F(LostEditsTest, KeepMineOnABroughtBackCustomerKeepsItBack)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    makeCustomer(a, "c1", "Kaya Market", m_start);
    syncDevice(a);
    syncDevice(b);

    // a sets the phone offline; b deletes the customer; a downloads the deleted row and is
    // told its phone did not stand.
    editCustomer(a, "c1", "phone", "05321112233", m_start + 5);
    b.ledger.exec(QStringLiteral("UPDATE customers SET is_active = 0, deleted_at = ?, "
                                 "updated_at = ?, needs_sync = 1 WHERE id = 'c1'"),
        { m_start + 10, m_start + 10 });
    syncDevice(b);
    const auto downloaded
        = a.downloadEverything([&] { settleRounds(10, [&] { a.ledger.flush(); }); });
    ASSERT_TRUE(downloaded.isSuccess()) << qPrintable(downloaded.failure().toString());
    ASSERT_EQ(openConflictsOf(a, "c1"), 1);

    // a brings the customer back as the conflicts screen does, then keeps its phone.
    a.ledger.exec(QStringLiteral("UPDATE customers SET deleted_at = NULL, is_active = 1, "
                                 "needs_sync = 1, updated_at = ? WHERE id = 'c1'"),
        { m_start + 20 });
    keepMine(a, "c1");
    syncDevice(a);
    syncDevice(b);

    const QJsonObject back = serverRow("customers", "c1");
    EXPECT_TRUE(back.value("deleted_at").isNull()) << "the bring-back stands";
    EXPECT_EQ(back.value("phone").toString(), "05321112233");
    for (Device *d : { &a, &b })
        EXPECT_EQ(localText(*d, "SELECT (deleted_at IS NULL) || '|' || phone FROM customers"),
            "1|05321112233");
}

TEST_F(LostEditsTest, ASaleThatReachedTheServerBeforeItsCustomersDeletionShowsOnBothComputers)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    struct Case
    {
        const char *name;
        /// The deleting computer downloads the sale after deleting, before its deletion is sent
        /// (its upload refused a while, say): the person who deleted still never saw it.
        bool downloadedBeforeSending;
    };
    const Case cases[] = {
        { "the deletion sent before the sale reached the deleting computer", false },
        { "the sale downloaded while the deletion waited", true },
    };
    qint64 at = m_start;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString customer = QStringLiteral("c-%1").arg(c.downloadedBeforeSending);
        makeCustomer(a, customer, "Kaya Market", at);
        const auto writeSale = [&](Device &d, qint64 when, bool credit, double amount) {
            FakeClock clock(QDateTime::fromSecsSinceEpoch(when, Qt::UTC));
            TransactionRepository ledger(d.ledger.handle(), clock, IdSource::system());
            ledger.setSignedInUser([owner = m_owner] { return std::optional<QString>(owner); });
            const auto written = credit
                ? awaitTask(ledger.createCreditSale(CreditSaleInput { .businessId = "B",
                    .customerId = customer,
                    .lines = { SaleLineInput {
                        .productName = QStringLiteral("Un"), .quantity = 1, .unitPrice = amount } },
                    .userId = m_owner }))
                : awaitTask(ledger.createPaymentSale(PaymentInput { .businessId = "B",
                    .customerId = customer,
                    .paymentMethod = "cash",
                    .userId = m_owner,
                    .amount = amount }));
            EXPECT_TRUE(written.isSuccess()) << qPrintable(written.failure().toString());
            return written.isSuccess() ? written.value() : QString();
        };
        // a's own payment of 30 is on both computers before anything else happens.
        const QString seen = writeSale(a, at + 5, false, 30);
        syncDevice(a);
        syncDevice(b);

        // b's credit sale of 100 reaches the server; a, which has not downloaded it, deletes the
        // customer; then both sync.
        const QString unseen = writeSale(b, at + 10, true, 100);
        syncDevice(b);
        a.ledger.exec(QStringLiteral("UPDATE customers SET is_active = 0, deleted_at = ?, "
                                     "updated_at = ?, needs_sync = 1 WHERE id = ?"),
            { at + 20, at + 20, customer });
        if (c.downloadedBeforeSending) {
            const auto downloaded
                = a.downloadEverything([&] { settleRounds(10, [&] { a.ledger.flush(); }); });
            ASSERT_TRUE(downloaded.isSuccess()) << qPrintable(downloaded.failure().toString());
            ASSERT_EQ(localText(a,
                          QStringLiteral("SELECT COUNT(*) FROM sales WHERE id = '%1'").arg(unseen)),
                "1");
        }
        syncDevice(a);
        syncDevice(b);

        // Only the sale the deletion was made without is asked about, on both computers; the
        // payment the deleting computer held when it deleted is not.
        EXPECT_TRUE(serverRow("sales", unseen).value("parent_deleted_at").isString());
        EXPECT_TRUE(serverRow("sales", seen).value("parent_deleted_at").isNull());
        EXPECT_TRUE(serverRow("customers", customer).value("seen_sales").isNull())
            << "the list is not kept in the row";
        for (Device *d : { &a, &b }) {
            SCOPED_TRACE(d == &a ? "deleting computer" : "writing computer");
            EXPECT_TRUE(deletedParentRecords(*d).contains(unseen));
            EXPECT_FALSE(deletedParentRecords(*d).contains(seen));
            EXPECT_EQ(
                localText(*d,
                    QStringLiteral("SELECT deleted_at IS NOT NULL FROM customers WHERE id = '%1'")
                        .arg(customer)),
                "1");
            EXPECT_EQ(waitingRows(*d), 0) << "the deletion was marked synced";
        }
        at += 100;
    }
}

namespace {

/// What a deleted product's records are: the product, the sale that sold it and the shelf count
/// that counted it, written on a computer that had not seen the deletion.
struct ProductRecords
{
    QString product;
    QString sale;
    QString count;
};

/// A product of stock 10 made on computer a, as the product form makes it.
QString makeProduct(Device &a, qint64 at, const QString &owner)
{
    FakeClock clock(QDateTime::fromSecsSinceEpoch(at, Qt::UTC));
    ProductRepository products(a.ledger.handle(), clock, IdSource::system());
    const auto made = awaitTask(products.createProduct(NewProduct { .businessId = "B",
        .userId = owner,
        .name = QStringLiteral("Çay 1 kg"),
        .salePrice = 150,
        .stockQuantity = 10 }));
    EXPECT_TRUE(made.isSuccess()) << qPrintable(made.failure().toString());
    return made.isSuccess() ? made.value() : QString();
}

/// A cash sale of `quantity` of the product at the till of computer `d`; answers its id.
QString sellProduct(
    Device &d, const QString &product, double quantity, qint64 at, const QString &owner)
{
    FakeClock clock(QDateTime::fromSecsSinceEpoch(at, Qt::UTC));
    TransactionRepository ledger(d.ledger.handle(), clock, IdSource::system());
    ledger.setSignedInUser([owner] { return std::optional<QString>(owner); });
    const auto sold = awaitTask(ledger.createCashSale(CashSaleInput { .businessId = "B",
        .lines = { SaleLineInput { .productId = product,
            .productName = QStringLiteral("Çay 1 kg"),
            .quantity = quantity,
            .unitPrice = 150 } },
        .paymentMethod = QStringLiteral("cash"),
        .userId = owner }));
    EXPECT_TRUE(sold.isSuccess()) << qPrintable(sold.failure().toString());
    return sold.isSuccess() ? sold.value() : QString();
}

/// A shelf count on computer `d` (the stock screen's "Güncelle"); answers the movement it made.
QString countProduct(
    Device &d, const QString &product, double counted, qint64 at, const QString &owner)
{
    FakeClock clock(QDateTime::fromSecsSinceEpoch(at, Qt::UTC));
    ProductRepository products(d.ledger.handle(), clock, IdSource::system());
    const QString before = d.ledger.scalar("SELECT MAX(rowid) FROM stock_movements").toString();
    EXPECT_TRUE(awaitTask(products.updateStockQuantity(product, counted, owner)).isSuccess());
    return d.ledger
        .scalar("SELECT id FROM stock_movements WHERE product_id = ? AND rowid > ?",
            { product, before.toLongLong() })
        .toString();
}

void deleteProduct(Device &d, const QString &product, qint64 at)
{
    FakeClock clock(QDateTime::fromSecsSinceEpoch(at, Qt::UTC));
    ProductRepository products(d.ledger.handle(), clock, IdSource::system());
    EXPECT_TRUE(awaitTask(products.deleteProduct(product)).isSuccess());
}

/// Computer a makes a product of stock 10 and both hold it; a deletes it and the deletion
/// reaches the server; computer b, which has not seen it, sells 2 and counts the shelf at 15
/// offline, and comes back; then a syncs. Its stock is the sum of its movements: 10 - 2 + 7.
ProductRecords writeForADeletedProduct(Device &a, Device &b, qint64 start, const QString &owner,
    const std::function<void(Device &)> &syncDevice)
{
    ProductRecords r;
    r.product = makeProduct(a, start, owner);
    syncDevice(a);
    syncDevice(b);
    deleteProduct(a, r.product, start + 10);
    syncDevice(a);
    r.sale = sellProduct(b, r.product, 2, start + 20, owner);
    r.count = countProduct(b, r.product, 15, start + 25, owner);
    syncDevice(b);
    syncDevice(a);
    return r;
}

/// What a product is on one copy: deleted or live, its stock, and whether the stock is the
/// sum of its live movements there.
QString localProduct(Device &d, const QString &product)
{
    const QString row = d.ledger
                            .scalar("SELECT (deleted_at IS NOT NULL) || '|' || stock_quantity "
                                    "FROM products WHERE id = ?",
                                { product })
                            .toString();
    const QStringList off = d.ledger.sync(
        [](db::SqliteConnection &c) { return productsOffTheirMovements(c, QStringLiteral("B")); });
    return row + (off.isEmpty() ? QString() : QStringLiteral(" off its movements"));
}

} // namespace

TEST_F(LostEditsTest, ASaleForADeletedProductShowsOnBothComputers)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    const ProductRecords r
        = writeForADeletedProduct(a, b, m_start, m_owner, [&](Device &d) { syncDevice(d); });
    ASSERT_FALSE(HasFailure());

    // The server kept the sale line and the count, each naming the deletion they met; the
    // sale's own movement follows its line and names nothing. The deleted product's stock
    // counts both.
    const auto serverRows = [&](const QString &table, const QString &filter) {
        return call(
            "GET", QStringLiteral("/rest/v1/%1?%2").arg(table, filter), {}, tokenFor(m_owner))
            .json.array();
    };
    const QJsonArray lines = serverRows("sale_items", "sale_id=eq." + r.sale);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].toObject().value("parent_deleted_at").isString());
    EXPECT_TRUE(serverRow("stock_movements", r.count).value("parent_deleted_at").isString());
    const QJsonArray saleMovements = serverRows("stock_movements", "reference_id=eq." + r.sale);
    ASSERT_EQ(saleMovements.size(), 1);
    EXPECT_TRUE(saleMovements[0].toObject().value("parent_deleted_at").isNull());
    const QJsonObject product = serverRow("products", r.product);
    EXPECT_TRUE(product.value("deleted_at").isString());
    EXPECT_EQ(product.value("stock_quantity").toDouble(), 15.0);

    // The writing computer and the deleting one each ask about the sale and the count, on the
    // conflicts screen's cards, with the product's name and its own bring-back.
    const QStringList records = [&] {
        QStringList ids { r.sale, r.count };
        ids.sort();
        return ids;
    }();
    for (Device *d : { &a, &b }) {
        SCOPED_TRACE(d == &a ? "deleting computer" : "writing computer");
        EXPECT_EQ(deletedParentRecords(*d), records);
        EXPECT_EQ(localProduct(*d, r.product), "1|15.0");
        expectDeletedParentCards(
            *d, 2, "Silinmiş ürüne yazılan kayıt", "«Çay 1 kg»", "Ürünü geri getir");
    }
    // Asked once: syncing again records nothing more.
    syncDevice(b);
    syncDevice(a);
    for (Device *d : { &a, &b })
        EXPECT_EQ(d->count("SELECT COUNT(*) FROM sync_conflicts WHERE local_data LIKE "
                           "'{\"kind\":\"deleted_parent\"%'"),
            2);
}

TEST_F(LostEditsTest, BringingADeletedProductBackPutsItsStockBackOnEveryCopy)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    const ProductRecords r
        = writeForADeletedProduct(a, b, m_start, m_owner, [&](Device &d) { syncDevice(d); });
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(deletedParentRecords(b).size(), 2);

    // The writing computer brings the product back from the count's card.
    const QString conflict
        = b.ledger.scalar("SELECT id FROM sync_conflicts WHERE record_id = ?", { r.count })
              .toString();
    DeletedParent parent;
    b.ledger.sync([&](db::SqliteConnection &c) {
        parent = bringBackDeletedParent(c, conflict, QDateTime::fromSecsSinceEpoch(m_start + 40));
    });
    EXPECT_EQ(parent.table, "products");
    EXPECT_TRUE(deletedParentRecords(b).isEmpty()) << "both cards of the product are settled";
    syncDevice(b);
    syncDevice(a);

    const QJsonObject product = serverRow("products", r.product);
    EXPECT_TRUE(product.value("deleted_at").isNull());
    EXPECT_TRUE(product.value("is_active").toBool());
    EXPECT_EQ(product.value("stock_quantity").toDouble(), 15.0);
    EXPECT_TRUE(serverRow("stock_movements", r.count).value("parent_deleted_at").isNull());
    for (Device *d : { &a, &b }) {
        SCOPED_TRACE(d == &a ? "deleting computer" : "writing computer");
        EXPECT_EQ(localProduct(*d, r.product), "0|15.0");
        EXPECT_EQ(
            d->ledger.scalar("SELECT is_active FROM products WHERE id = ?", { r.product }).toInt(),
            1);
        EXPECT_TRUE(deletedParentRecords(*d).isEmpty());
        EXPECT_EQ(waitingRows(*d), 0);
    }
}

TEST_F(LostEditsTest, CancellingARecordForADeletedProductTakesItsStockAwayEverywhere)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    const ProductRecords r
        = writeForADeletedProduct(a, b, m_start, m_owner, [&](Device &d) { syncDevice(d); });
    ASSERT_FALSE(HasFailure());

    // The writing computer cancels the sale; the deleting computer cancels the count.
    const std::pair<Device *, QString> choices[] = { { &b, r.sale }, { &a, r.count } };
    for (const auto &[d, record] : choices) {
        const QString conflict
            = d->ledger.scalar("SELECT id FROM sync_conflicts WHERE record_id = ?", { record })
                  .toString();
        ASSERT_FALSE(conflict.isEmpty());
        FakeClock clock(QDateTime::fromSecsSinceEpoch(m_start + 40, Qt::UTC));
        d->ledger.sync([&](db::SqliteConnection &c) {
            cancelDeletedParentRecord(c, conflict, clock, IdSource::system());
        });
        syncDevice(*d);
    }
    syncDevice(a);
    syncDevice(b);

    const QJsonObject sale = serverRow("sales", r.sale);
    EXPECT_TRUE(sale.value("deleted_at").isString());
    EXPECT_EQ(sale.value("status").toString(), "cancelled");
    EXPECT_TRUE(serverRow("stock_movements", r.count).value("deleted_at").isString());
    // What the two records moved left with them: the first stock of 10 stays, the product
    // stays deleted.
    const QJsonObject product = serverRow("products", r.product);
    EXPECT_TRUE(product.value("deleted_at").isString());
    EXPECT_EQ(product.value("stock_quantity").toDouble(), 10.0);
    for (Device *d : { &a, &b }) {
        SCOPED_TRACE(d == &a ? "deleting computer" : "writing computer");
        EXPECT_EQ(localProduct(*d, r.product), "1|10.0");
        EXPECT_EQ(d->ledger
                      .scalar("SELECT (deleted_at IS NOT NULL) || status FROM sales WHERE "
                              "id = ?",
                          { r.sale })
                      .toString(),
            "1cancelled");
        EXPECT_TRUE(deletedParentRecords(*d).isEmpty());
    }
}

TEST_F(LostEditsTest, ASaleThatReachedTheServerBeforeItsProductsDeletionShowsOnBothComputers)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    struct Case
    {
        const char *name;
        /// The deleting computer downloads the sale after deleting, before its deletion is sent
        /// (its upload refused a while, say): the person who deleted still never saw it.
        bool downloadedBeforeSending;
    };
    const Case cases[] = {
        { "the deletion sent before the sale reached the deleting computer", false },
        { "the sale downloaded while the deletion waited", true },
    };
    qint64 at = m_start;
    // The cards of every case so far: each product's question stays open.
    QStringList asked;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QString product = makeProduct(a, at, m_owner);
        // a's own shelf count is on both computers before anything else happens.
        const QString seen = countProduct(a, product, 12, at + 5, m_owner);
        syncDevice(a);
        syncDevice(b);

        // b's sale of 2 reaches the server; a, which has not downloaded it, deletes the
        // product; then both sync.
        const QString unseen = sellProduct(b, product, 2, at + 10, m_owner);
        syncDevice(b);
        deleteProduct(a, product, at + 20);
        if (k.downloadedBeforeSending) {
            const auto downloaded
                = a.downloadEverything([&] { settleRounds(10, [&] { a.ledger.flush(); }); });
            ASSERT_TRUE(downloaded.isSuccess()) << qPrintable(downloaded.failure().toString());
            ASSERT_EQ(
                a.count(QStringLiteral("SELECT COUNT(*) FROM sales WHERE id = '%1'").arg(unseen)),
                1);
        }
        syncDevice(a);
        syncDevice(b);
        asked << unseen;
        asked.sort();

        // Only the sale the deletion was made without is asked about, on both computers; the
        // count the deleting computer held when it deleted, and the first stock, are not.
        EXPECT_TRUE(serverRow("stock_movements", seen).value("parent_deleted_at").isNull());
        EXPECT_TRUE(serverRow("products", product).value("seen_records").isNull())
            << "the list is not kept in the row";
        EXPECT_EQ(serverRow("products", product).value("stock_quantity").toDouble(), 10.0);
        for (Device *d : { &a, &b }) {
            SCOPED_TRACE(d == &a ? "deleting computer" : "writing computer");
            EXPECT_EQ(deletedParentRecords(*d), asked);
            EXPECT_EQ(localProduct(*d, product), "1|10.0");
            EXPECT_EQ(waitingRows(*d), 0) << "the deletion was marked synced";
        }
        at += 100;
    }
}

TEST_F(LostEditsTest, AnOrderLineForADeletedProductShowsOnBothComputersTillTheOrderIsCancelled)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    makeCustomer(a, "c1", "Kaya Market", m_start);
    const QString product = makeProduct(a, m_start, m_owner);
    syncDevice(a);
    syncDevice(b);
    deleteProduct(a, product, m_start + 10);
    syncDevice(a);

    // b, which has not seen the deletion, takes an order of 3 of the product offline.
    FakeClock clock(QDateTime::fromSecsSinceEpoch(m_start + 20, Qt::UTC));
    OrderRepository orders(b.ledger.handle(), clock, IdSource::system());
    const auto taken = awaitTask(orders.createOrder(NewOrder { .businessId = "B",
        .customerId = "c1",
        .items = { OrderLineInput { .productId = product,
            .productName = QStringLiteral("Çay 1 kg"),
            .quantity = 3,
            .unitPrice = 150 } },
        .userId = m_owner }));
    ASSERT_TRUE(taken.isSuccess()) << qPrintable(taken.failure().toString());
    const QString order = taken.value();
    syncDevice(b);
    syncDevice(a);

    for (Device *d : { &a, &b }) {
        SCOPED_TRACE(d == &a ? "deleting computer" : "writing computer");
        EXPECT_EQ(deletedParentRecords(*d), QStringList { order });
        expectDeletedParentCards(
            *d, 1, "Silinmiş ürüne yazılan kayıt", "«Çay 1 kg»", "Ürünü geri getir");
    }

    // b changes the order's quantity: an edit writes the order's lines anew, and the new line
    // is still one for the deleted product, so both computers still ask about the order.
    const auto changed = awaitTask(orders.updateOrder(std::nullopt,
        { OrderLineInput { .productId = product,
            .productName = QStringLiteral("Çay 1 kg"),
            .quantity = 4,
            .unitPrice = 150 } },
        std::nullopt, order));
    ASSERT_TRUE(changed.isSuccess()) << qPrintable(changed.failure().toString());
    syncDevice(b);
    syncDevice(a);
    syncDevice(b);
    for (Device *d : { &a, &b }) {
        SCOPED_TRACE(d == &a ? "deleting computer, the order changed"
                             : "writing computer, the order changed");
        EXPECT_EQ(deletedParentRecords(*d), QStringList { order });
        expectDeletedParentCards(
            *d, 1, "Silinmiş ürüne yazılan kayıt", "«Çay 1 kg»", "Ürünü geri getir");
    }

    // The deleting computer cancels the order: it is cancelled everywhere, the product stays
    // deleted with its stock, and the writing computer's card closes by itself.
    const QString conflict
        = a.ledger.scalar("SELECT id FROM sync_conflicts WHERE record_id = ?", { order })
              .toString();
    a.ledger.sync([&](db::SqliteConnection &c) {
        cancelDeletedParentRecord(c, conflict, clock, IdSource::system());
    });
    syncDevice(a);
    syncDevice(b);
    EXPECT_EQ(serverRow("orders", order).value("status").toString(), "cancelled");
    EXPECT_TRUE(serverRow("products", product).value("deleted_at").isString());
    for (Device *d : { &a, &b }) {
        SCOPED_TRACE(d == &a ? "deleting computer" : "writing computer");
        EXPECT_EQ(d->ledger.scalar("SELECT status FROM orders WHERE id = ?", { order }).toString(),
            "cancelled");
        EXPECT_EQ(localProduct(*d, product), "1|10.0");
        EXPECT_TRUE(deletedParentRecords(*d).isEmpty());
        EXPECT_EQ(waitingRows(*d), 0);
    }
}

// b, which has not seen a's deletion of the product, reprices it and sells 2 offline. Its price
// is taken into the deleted row (b is now the row's last writer); its sale is still one the
// deleting computer never knew of, and is asked about on both computers.
TEST_F(LostEditsTest, ASaleFromAComputerWhoseEditReachedTheDeletedProductShowsOnBothComputers)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    const QString product = makeProduct(a, m_start, m_owner);
    syncDevice(a);
    syncDevice(b);
    deleteProduct(a, product, m_start + 10);
    syncDevice(a);

    b.ledger.exec(QStringLiteral("UPDATE products SET sale_price = 175, updated_at = ?, needs_sync "
                                 "= 1 WHERE id = ?"),
        { m_start + 20, product });
    const QString sale = sellProduct(b, product, 2, m_start + 30, m_owner);
    syncDevice(b);
    syncDevice(a);

    EXPECT_TRUE(serverRow("products", product).value("deleted_at").isString());
    for (Device *d : { &a, &b }) {
        SCOPED_TRACE(d == &a ? "deleting computer" : "writing computer");
        EXPECT_EQ(deletedParentRecords(*d), QStringList { sale });
        EXPECT_EQ(localProduct(*d, product), "1|8.0");
    }
}

TEST_F(LostEditsTest, ASaleMadeBeforeItsOwnComputerDeletedTheProductAsksNothing)
{
    Device &a = *m_devices[0];
    Device &b = *m_devices[1];
    const QString product = makeProduct(a, m_start, m_owner);
    syncDevice(a);
    syncDevice(b);

    // a sells the last 2 and then deletes the product, both waiting; the deletion goes up before
    // the sale (products go first), yet a knew of its own sale.
    const QString sale = sellProduct(a, product, 2, m_start + 10, m_owner);
    deleteProduct(a, product, m_start + 20);
    syncDevice(a);
    syncDevice(b);

    for (Device *d : { &a, &b }) {
        SCOPED_TRACE(d == &a ? "deleting computer" : "other computer");
        EXPECT_TRUE(deletedParentRecords(*d).isEmpty());
        EXPECT_EQ(localProduct(*d, product), "1|8.0");
        EXPECT_EQ(d->count(QStringLiteral("SELECT COUNT(*) FROM sales WHERE id = '%1' AND "
                                          "deleted_at IS NULL")
                               .arg(sale)),
            1);
    }
}
