// The sync conflicts screen: which conflicts it lists and in which order, the texts of a card,
// acknowledging one or all of them, and the screen itself offscreen (and as screenshots under
// Xvfb when KP_SCREENSHOT_DIR names a folder).

#include "features/ledger_screens/screen_fixture.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"

#include "core/translation_service.h"
#include "sync/sync_conflicts_controller.h"
#include "ui/snack_bars.h"

#include <QDir>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::sync;
using kp::test::QmlHarness;
using kp::test::ScreenFixture;

namespace {

// Rows are written straight into a test ledger, and the sync conflicts list is then driven either
// through a controller held by the fixture or through the real QML screen. The controller tests
// insert rows first, then call load(), act on a conflict by its id, and wait for the ledger to
// settle before reading the model, the snack bar and the table. The QML tests leave the fixture's
// controller unloaded and look at items and texts instead. Both kinds share the ledger, session
// and clock in the screen fixture, so times can be compared exactly.
class ConflictsTest : public ::testing::Test
{
protected:
    /// One conflict row; created `minutesAgo` before the fixture's clock.
    void addConflict(const QString &id, const QString &table, int minutesAgo,
        const QString &serverData = QStringLiteral(R"({"updated_at":"2025-01-31T09:15:02.000Z"})"),
        const QString &business = QStringLiteral("b1"), const QVariant &resolution = {})
    {
        // The default resolution is an invalid QVariant, which is bound as NULL and leaves the
        // conflict open. created_at is in whole seconds, so minutesAgo 30 stores the clock's time
        // minus 1800. The empty local_data object marks an ordinary conflict with no deleted
        // parent.
        f.ledger.exec(
            QStringLiteral("INSERT INTO sync_conflicts (id, business_id, table_name, record_id, "
                           "local_data, server_data, local_version, server_version, resolution, "
                           "created_at) VALUES (?, ?, ?, ?, '{}', ?, 1, 2, ?, ?)"),
            { id, business, table, QStringLiteral("rec-") + id, serverData, resolution,
                f.clock.now().addSecs(-60 * minutesAgo).toSecsSinceEpoch() });
    }

    // Loading finishes asynchronously, so this spins the ledger until the state is no longer
    // Loading. A failed ASSERT here returns from this helper only; the calling test carries on
    // with its own checks.
    void load()
    {
        controller.load();
        ASSERT_TRUE(f.ledger.settleUntil(
            [&] { return controller.state() != SyncConflictsController::ScreenState::Loading; }));
    }

    // Reads one role of each row, top to bottom, through the model's public interface, so a test
    // can compare both content and order in one expectation. Without an argument it gives the
    // conflict ids.
    QStringList listed(int role = SyncConflictListModel::IdRole) const
    {
        QStringList out;
        for (int i = 0; i < controller.conflicts()->rowCount(); ++i)
            out << controller.conflicts()->data(controller.conflicts()->index(i), role).toString();
        return out;
    }

    // Must stay declared before the controller: members are built in order and destroyed in
    // reverse, so the ledger, session and clock exist for the controller's whole life.
    ScreenFixture f;
    SyncConflictsController controller;
};

} // namespace

TEST_F(ConflictsTest, WithoutABusinessTheScreenIsEmptyWithoutTheAcknowledgeAllButton)
{
    // This open conflict belongs to b1, so an empty list below comes from the missing business and
    // not from an empty table.
    addConflict("x1", "customers", 1);
    // The business has to be cleared before load(), because the state checked below is the result
    // of that load.
    f.session.setBusinessId({});
    load();
    EXPECT_EQ(controller.state(), SyncConflictsController::ScreenState::Empty);
    EXPECT_FALSE(controller.showsAcknowledgeAll());
}

TEST_F(ConflictsTest, ListsOnlyOpenConflictsOfTheCurrentBusinessNewestFirst)
{
    // Inserted as old, new, mid, while the expected order is new, mid, old. Neither insertion
    // order nor alphabetical order of the ids would give that, so the check really depends on
    // created_at.
    addConflict("old", "customers", 30);
    addConflict("new", "sales", 1);
    addConflict("mid", "products", 10);
    // This row and the next are the newest of all. If the business filter or the open-only filter
    // were lost, one of them would turn up in the list.
    addConflict("other", "customers", 0, {}, QStringLiteral("b2"));
    addConflict("closed", "customers", 0, {}, QStringLiteral("b1"), QStringLiteral("server"));
    load();
    EXPECT_EQ(controller.state(), SyncConflictsController::ScreenState::Listed);
    EXPECT_TRUE(controller.showsAcknowledgeAll());
    EXPECT_EQ(listed(), QStringList({ "new", "mid", "old" }));
    // The titles follow the same newest-first order and are built from the table name: sales gives
    // "Satış", products gives "Ürün", customers gives "Müşteri".
    EXPECT_EQ(listed(SyncConflictListModel::TitleRole),
        QStringList({ "Satış güncellendi", "Ürün güncellendi", "Müşteri güncellendi" }));
    // With neither a name nor a number in the stored data, the card falls back to the record id,
    // which addConflict builds as "rec-" plus the conflict id.
    EXPECT_EQ(listed(SyncConflictListModel::RecordRole).first(), "Kayıt No: rec-new");
}

TEST(ConflictTexts, TitlesAndServerDates)
{
    struct LabelCase
    {
        const char *table;
        const char *label;
    };
    // The last pair is the fallback: a table without a label of its own is shown by its raw name,
    // which is why cards for orders read "orders güncellendi" further down.
    const LabelCase labels[]
        = { { "products", "Ürün" }, { "customers", "Müşteri" }, { "sales", "Satış" },
              { "credits", "Veresiye" }, { "payments", "Ödeme" }, { "orders", "orders" } };
    for (const auto &c : labels)
        EXPECT_EQ(conflictTableLabel(c.table), c.label) << c.table;

    const QLocale tr(QStringLiteral("tr_TR"));
    // The same instant as the first date case, given in UTC. The expected text is converted with
    // toLocalTime(), so the test holds in any time zone: on a machine at UTC+3 it is "31.01.2025
    // 12:15", with the seconds dropped.
    const QDateTime instant(QDate(2025, 1, 31), QTime(9, 15, 2), Qt::UTC);
    struct DateCase
    {
        const char *data;
        QString expected;
    };
    // After the one good date come the ways to have none: the key is missing, it holds a number,
    // its text is not a date, the root is an array, or the text is not JSON. Each must give "-"
    // rather than an error or an empty string.
    const DateCase dates[] = {
        { R"({"updated_at":"2025-01-31T09:15:02.000Z"})",
            instant.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")) },
        { R"({"name":"x"})", QStringLiteral("-") },
        { R"({"updated_at":12})", QStringLiteral("-") },
        { R"({"updated_at":"dün"})", QStringLiteral("-") },
        { "[1,2]", QStringLiteral("-") },
        { "not json", QStringLiteral("-") },
    };
    // The data goes through fromUtf8 because one case contains a non-ASCII letter. The raw text is
    // streamed so that a failure names its case.
    for (const auto &c : dates)
        EXPECT_EQ(serverVersionDateText(QString::fromUtf8(c.data), tr), c.expected) << c.data;
}

TEST_F(ConflictsTest, AcknowledgingOneClosesOnlyThatRecord)
{
    addConflict("a", "customers", 2);
    addConflict("b", "orders", 1);
    load();
    controller.acknowledge("b");
    // The acknowledgement is written asynchronously, so the test waits for the model to shrink to
    // one row before it reads the ledger.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return controller.conflicts()->count() == 1; }));
    EXPECT_EQ(listed(), QStringList { "a" });
    EXPECT_EQ(SnackBars::instance().message(), "Çakışma onaylandı");
    // Acknowledging means accepting the server's version, recorded as the resolution "server".
    EXPECT_EQ(f.ledger.scalar("SELECT resolution FROM sync_conflicts WHERE id = 'b'").toString(),
        "server");
    // The fixture's clock stands still until it is advanced, so the time of resolving can be
    // compared for equality, in seconds.
    EXPECT_EQ(f.ledger.scalar("SELECT resolved_at FROM sync_conflicts WHERE id = 'b'").toLongLong(),
        f.clock.now().toSecsSinceEpoch());
    EXPECT_TRUE(f.ledger.scalar("SELECT resolution FROM sync_conflicts WHERE id = 'a'").isNull());
    // Both rows are still in the table: a closed conflict is marked and drops out of the list, but
    // is not deleted.
    EXPECT_EQ(f.ledger.count("SELECT COUNT(*) FROM sync_conflicts"), 2);

    // A second tap on the same conflict writes it again and changes nothing else.
    f.clock.advance(60'000);
    controller.acknowledge("b");
    // The list looks the same before and after this second write, so there is no visible change to
    // wait for; settle() lets the pending work finish instead.
    f.ledger.settle();
    // The clock was moved on beforehand, so a match with the new time proves that the row was
    // written again and not skipped as already closed.
    EXPECT_EQ(f.ledger.scalar("SELECT resolved_at FROM sync_conflicts WHERE id = 'b'").toLongLong(),
        f.clock.now().toSecsSinceEpoch());
    EXPECT_EQ(listed(), QStringList { "a" });
}

TEST_F(ConflictsTest, AcknowledgingAllClosesEveryListedConflictThenShowsTheEmptyState)
{
    addConflict("a", "customers", 3);
    addConflict("b", "sales", 2);
    addConflict("c", "credits", 1);
    load();
    controller.acknowledgeAll();
    // Waiting for the Empty state covers both the writes and the reload after them, so the count
    // below sees the finished result.
    ASSERT_TRUE(f.ledger.settleUntil(
        [&] { return controller.state() == SyncConflictsController::ScreenState::Empty; }));
    // All three rows must carry both the resolution and a time of resolving; one left without
    // either would bring the count down to 2.
    EXPECT_EQ(f.ledger.count("SELECT COUNT(*) FROM sync_conflicts WHERE resolution = 'server' "
                             "AND resolved_at IS NOT NULL"),
        3);
    EXPECT_EQ(SnackBars::instance().message(), "Tüm çakışmalar onaylandı");
    EXPECT_FALSE(controller.showsAcknowledgeAll());
}

TEST_F(ConflictsTest, TheScreenShowsTheCardsAndAcknowledgesFromTheButtons)
{
    addConflict("a", "customers", 2);
    // The server data here is not JSON, so this card has no date to show and must display "-",
    // which is checked below. A damaged row still gets a card.
    addConflict("b", "orders", 1, QStringLiteral("bozuk"));
    QmlHarness h;
    ASSERT_TRUE(h.load("SyncConflictsScreen { anchors.fill: parent }"));
    // The list fills after the screen has loaded. Once this card's title is there, the checks that
    // follow can look at the items without waiting.
    ASSERT_TRUE(h.waitFor([&] { return h.findText("orders güncellendi") != nullptr; }));
    EXPECT_NE(h.findText("Müşteri güncellendi"), nullptr);
    EXPECT_NE(h.findText("Sunucu sürümü tarihi: -"), nullptr);
    EXPECT_NE(h.findText("Senkron Çakışmaları"), nullptr);
    EXPECT_TRUE(h.findByObjectName("acknowledgeAll")->isVisible());

    // The card's buttons carry the conflict id in their object name, so the click reaches exactly
    // conflict b whatever its place in the list.
    h.click(h.findByObjectName("acknowledge_b"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("orders güncellendi") == nullptr; }));
    EXPECT_NE(h.findText("Müşteri güncellendi"), nullptr);

    h.click(h.findByObjectName("acknowledgeAll"));
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("conflictsEmpty")->isVisible(); }));
    EXPECT_NE(h.findText("Çakışma yok"), nullptr);
    EXPECT_FALSE(h.findByObjectName("acknowledgeAll")->isVisible());
    // One conflict was closed by its own button and the other by the button for all; both paths
    // store the same resolution.
    EXPECT_EQ(f.ledger.count("SELECT COUNT(*) FROM sync_conflicts WHERE resolution = 'server'"), 2);
}

TEST_F(ConflictsTest, ACardNamesTheDealerShowsWhatWasReplacedAndKeepMineWritesItBack)
{
    // The customer already holds the server's version: the name "Kaya Toptan" and updated_at 2000,
    // with nothing waiting for upload.
    f.ledger.exec("INSERT INTO customers (id, user_id, business_id, name, phone, updated_at, "
                  "needs_sync) VALUES ('d1', 'U', 'b1', 'Kaya Toptan', '111', 2000, 0)");
    // The replaced local row sits under "row" in local_data. Its time 00:16:40 is second 1000 and
    // the server's 00:33:20 is second 2000, matching the two version columns. Only the name
    // differs in content; the phone is the same on both sides.
    f.ledger.exec(
        QStringLiteral("INSERT INTO sync_conflicts (id, business_id, table_name, record_id, "
                       "local_data, server_data, local_version, server_version, created_at) "
                       "VALUES ('k', 'b1', 'customers', 'd1', ?, ?, 1000, 2000, ?)"),
        { QStringLiteral(R"({"updated_at":"x","note":"n","row":{"id":"d1","name":"Kaya Market",)"
                         R"("phone":"111","updated_at":"1970-01-01T00:16:40.000Z"}})"),
            QStringLiteral(R"({"id":"d1","name":"Kaya Toptan","phone":"111",)"
                           R"("updated_at":"1970-01-01T00:33:20.000Z"})"),
            f.clock.now().toSecsSinceEpoch() });
    QmlHarness h;
    ASSERT_TRUE(h.load("SyncConflictsScreen { anchors.fill: parent }"));
    // The dealer's name, not the record's number, and what the server's version replaced.
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Kaya Toptan") != nullptr; }));
    EXPECT_EQ(h.findText("Kayıt No: d1"), nullptr);
    // The changed field is shown as old value, arrow, new value. The old value comes from the row
    // kept in local_data and the new one from server_data.
    EXPECT_NE(h.findText(QStringLiteral("Ad: «Kaya Market» → «Kaya Toptan»")), nullptr);

    h.click(h.findByObjectName("keepMine_k"));
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("conflictsEmpty")->isVisible(); }));
    // Keeping the local version puts the old name back into the customer's row and flags it for
    // upload, so that the choice reaches the server as well.
    EXPECT_EQ(f.ledger.scalar("SELECT name || '|' || needs_sync FROM customers WHERE id = 'd1'")
                  .toString(),
        "Kaya Market|1");
    // The restored row gets a time later than the server's 2000. Reusing its old time of 1000
    // would leave it looking older than the version it is meant to replace.
    EXPECT_GT(
        f.ledger.scalar("SELECT updated_at FROM customers WHERE id = 'd1'").toLongLong(), 2000);
    // The resolution "local" tells this outcome apart from an acknowledgement, which stores
    // "server".
    EXPECT_EQ(f.ledger.scalar("SELECT resolution FROM sync_conflicts WHERE id = 'k'").toString(),
        "local");
}

namespace {

/// Customer "d1" deleted here, with two live credit sales "s1" and "s2" written for it on
/// another computer, each standing as a deleted-parent conflict ("k1", "k2"), and a rename
/// conflict "r" of another customer.
void addRecordsForADeletedCustomer(ScreenFixture &f)
{
    // The balance of 170 is the sum of the two sales added below, 100 and 70, so cancelling one of
    // them has a predictable effect. The deletion at 1500 comes before the sales' 1600.
    f.ledger.exec("INSERT INTO customers (id, user_id, business_id, name, balance, is_active, "
                  "deleted_at, updated_at, needs_sync) VALUES ('d1', 'U', 'b1', 'Kaya Market', "
                  "170, 0, 1500, 1500, 0)");
    for (const auto &[sale, amount] : { std::pair { "s1", 100 }, std::pair { "s2", 70 } }) {
        f.ledger.exec(QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                                     "sale_number, sale_type, total_amount, status, updated_at, "
                                     "needs_sync) VALUES (?, 'U', 'b1', 'd1', ?, 'credit', ?, "
                                     "'pending', 1600, 0)"),
            { sale, QStringLiteral("VRS-%1").arg(sale), amount });
        // The conflict id takes its digit from the sale: "s1" without its first character gives
        // "k1". The "kind" in local_data is what makes this a deleted-parent conflict, and both
        // versions are the sale's time 1600 in milliseconds.
        f.ledger.exec(
            QStringLiteral("INSERT INTO sync_conflicts (id, business_id, table_name, record_id, "
                           "local_data, server_data, local_version, server_version, created_at) "
                           "VALUES (?, 'b1', 'sales', ?, ?, ?, 1600000, 1600000, ?)"),
            { QStringLiteral("k") + QString::fromLatin1(sale).mid(1), sale,
                QStringLiteral(R"({"kind":"deleted_parent","parent_id":"d1",)"
                               R"("parent_name":"Kaya Market","parent_table":"customers"})"),
                QStringLiteral(R"({"id":"%1","sale_number":"VRS-%1",)"
                               R"("updated_at":"1970-01-01T00:26:40.000Z"})")
                    .arg(sale),
                f.clock.now().toSecsSinceEpoch() });
    }
    // With '{}' as local_data this conflict names no deleted parent, so it is treated as an
    // ordinary one and can be acknowledged.
    f.ledger.exec("INSERT INTO sync_conflicts (id, business_id, table_name, record_id, "
                  "local_data, server_data, local_version, server_version) VALUES ('r', 'b1', "
                  "'customers', 'c9', '{}', '{}', 1, 2)");
}

} // namespace

TEST_F(ConflictsTest, ARecordForADeletedCustomerOffersItsTwoChoicesAndWaitsForOne)
{
    addRecordsForADeletedCustomer(f);
    QmlHarness h;
    ASSERT_TRUE(h.load("SyncConflictsScreen { anchors.fill: parent }"));
    // The card shows the sale number from server_data in place of the record id.
    ASSERT_TRUE(h.waitFor([&] { return h.findText("VRS-s1") != nullptr; }));
    EXPECT_NE(h.findText("Silinmiş müşteriye yazılan kayıt"), nullptr);
    EXPECT_NE(h.findText(QStringLiteral("«Kaya Market» başka bir cihazda silinmişti; bu kayıt "
                                        "onun için yazıldı. Müşteriyi geri getirin ya da kaydı "
                                        "iptal edin.")),
        nullptr);
    // A deleted-parent card offers its own two choices: bring the customer back or cancel the
    // record.
    for (const char *button : { "bringBack_k1", "cancelRecord_k1" })
        EXPECT_TRUE(h.findByObjectName(button)->isVisible()) << button;
    // The two kinds of card exclude each other's buttons: k1 can be neither acknowledged nor kept,
    // and r has no parent to restore. The hidden buttons still have to exist as items, since the
    // lookup result is used directly.
    for (const char *button : { "acknowledge_k1", "keepMine_k1", "bringBack_r", "cancelRecord_r" })
        EXPECT_FALSE(h.findByObjectName(button)->isVisible()) << button;

    // "Tümünü Onayla" closes the other conflict only: the two records wait for their choice.
    h.click(h.findByObjectName("acknowledgeAll"));
    // Conflict r is closed, which leaves k1 and k2 with a NULL resolution.
    ASSERT_TRUE(h.waitFor([&] {
        return f.ledger.count("SELECT COUNT(*) FROM sync_conflicts WHERE resolution IS NULL") == 2;
    }));
    // The button for all goes away although two cards are still listed, because none of those left
    // can be acknowledged.
    ASSERT_TRUE(h.waitFor([&] { return !h.findByObjectName("acknowledgeAll")->isVisible(); }));
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("cancelRecord_k2") != nullptr; }));
    EXPECT_NE(h.findText("VRS-s2"), nullptr);

    // Cancelling one record: that sale is cancelled and deleted, the balance drops by it, the
    // customer stays deleted, the other record still waits.
    h.click(h.findByObjectName("cancelRecord_k2"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("VRS-s2") == nullptr; }));
    // The three parts are the status, whether the sale is deleted, and whether it waits for
    // upload; SQLite turns the comparison into 1 or 0.
    EXPECT_EQ(f.ledger
                  .scalar("SELECT status || '|' || (deleted_at IS NOT NULL) || '|' || "
                          "needs_sync FROM sales WHERE id = 's2'")
                  .toString(),
        "cancelled|1|1");
    // The balance was 170 and the cancelled sale was worth 70, so 100 is left, the amount of the
    // sale that still waits.
    EXPECT_EQ(f.ledger.scalar("SELECT balance FROM customers WHERE id = 'd1'").toDouble(), 100.0);
    EXPECT_EQ(f.ledger.scalar("SELECT resolution FROM sync_conflicts WHERE id = 'k2'").toString(),
        "cancelled");
    EXPECT_NE(h.findText("VRS-s1"), nullptr);
}

TEST_F(ConflictsTest, BringingTheCustomerBackSettlesEveryRecordOfIt)
{
    addRecordsForADeletedCustomer(f);
    load();
    controller.bringBack("k1");
    // Only k1 was named, yet k2 must leave the list too: with the customer restored, neither sale
    // has a deleted parent any more. Conflict r is unrelated and stays.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return listed() == QStringList { "r" }; }));
    EXPECT_EQ(SnackBars::instance().message(), "Müşteri geri getirildi");
    // Live again and waiting for upload, as an edit of the deleted version it was made from.
    EXPECT_EQ(f.ledger
                  .scalar("SELECT (deleted_at IS NULL) || '|' || is_active || '|' || "
                          "needs_sync || '|' || balance FROM customers WHERE id = 'd1'")
                  .toString(),
        "1|1|1|170.0");
    // Both deleted-parent conflicts are closed as "restored", including the one that was not
    // chosen directly.
    EXPECT_EQ(
        f.ledger.count("SELECT COUNT(*) FROM sync_conflicts WHERE resolution = 'restored'"), 2);
    // Bringing the customer back keeps both sales live, which is also why the balance remains 170.
    EXPECT_EQ(f.ledger.count("SELECT COUNT(*) FROM sales WHERE deleted_at IS NULL"), 2);

    // A conflict of another kind has neither choice: nothing is written.
    controller.cancelRecord("r");
    // A refused choice leaves the list as it was, so the test waits for the message instead. The
    // snack bar last held the text about the restored customer, so the old message cannot end the
    // wait early.
    ASSERT_TRUE(f.ledger.settleUntil(
        [&] { return SnackBars::instance().message() == "Değişiklik geri yazılamadı"; }));
    EXPECT_EQ(listed(), QStringList { "r" });
}

namespace {

/// Product "p1" deleted here, with two shelf counts of it written on another computer ("m1" IN
/// 5, "m2" IN 3), each standing as a deleted-parent conflict ("q1", "q2"); its stock is their
/// sum.
void addRecordsForADeletedProduct(ScreenFixture &f)
{
    // The stock of 8 is the sum of the two counts added below, 5 and 3.
    f.ledger.exec("INSERT INTO products (id, user_id, business_id, name, sale_price, "
                  "stock_quantity, is_active, deleted_at, updated_at, needs_sync) VALUES ('p1', "
                  "'U', 'b1', 'Çay 1 kg', 150, 8, 0, 1500, 1500, 0)");
    for (const auto &[movement, quantity] : { std::pair { "m1", 5 }, std::pair { "m2", 3 } }) {
        f.ledger.exec(QStringLiteral("INSERT INTO stock_movements (id, user_id, business_id, "
                                     "product_id, movement_type, quantity, converted_quantity, "
                                     "reference_type, notes, movement_date, updated_at, "
                                     "needs_sync) VALUES (?, 'U', 'b1', 'p1', 'IN', ?, ?, "
                                     "'manual', ?, 1600, 1600, 0)"),
            { movement, quantity, quantity, QStringLiteral("Sayım %1").arg(movement) });
        // A stock movement has no number like a sale's, so "record_name" in local_data supplies
        // the text for the card. The id is built as for sales: "m2" gives "q2".
        f.ledger.exec(
            QStringLiteral("INSERT INTO sync_conflicts (id, business_id, table_name, record_id, "
                           "local_data, server_data, local_version, server_version, created_at) "
                           "VALUES (?, 'b1', 'stock_movements', ?, ?, ?, 1600000, 1600000, ?)"),
            { QStringLiteral("q") + QString::fromLatin1(movement).mid(1), movement,
                QStringLiteral(R"({"kind":"deleted_parent","parent_id":"p1",)"
                               R"("parent_name":"Çay 1 kg","parent_table":"products",)"
                               R"("record_name":"Sayım %1"})")
                    .arg(movement),
                QStringLiteral(R"({"id":"%1","updated_at":"1970-01-01T00:26:40.000Z"})")
                    .arg(movement),
                f.clock.now().toSecsSinceEpoch() });
    }
}

} // namespace

TEST_F(ConflictsTest, ARecordForADeletedProductOffersTheProductBackOrTheRecordCancelled)
{
    addRecordsForADeletedProduct(f);
    load();
    // The title and the button label below follow the kind of parent: for a product both speak of
    // the product, not of a customer.
    EXPECT_EQ(listed(SyncConflictListModel::TitleRole),
        QStringList(2, QStringLiteral("Silinmiş ürüne yazılan kayıt")));
    EXPECT_EQ(listed(SyncConflictListModel::BringBackLabelRole),
        QStringList(2, QStringLiteral("Ürünü geri getir")));
    QStringList records = listed(SyncConflictListModel::RecordRole);
    // Both conflicts were created at the same second, so the newest-first rule does not decide
    // between them; sorting keeps the check independent of their order.
    records.sort();
    EXPECT_EQ(records, (QStringList { "Sayım m1", "Sayım m2" }));
    EXPECT_TRUE(listed(SyncConflictListModel::ChangesRole)
                    .first()
                    .startsWith("«Çay 1 kg» başka bir cihazda silinmişti; bu kayıt onun için "
                                "yazıldı. Ürünü geri getirin"));

    // Cancelling one count: the movement is deleted, waiting for upload, and the stock is the
    // sum of what is left.
    controller.cancelRecord("q2");
    // Cancelling settles the named record only, so q1 has to remain, unlike bringing the parent
    // back, which settles all of its records.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return listed() == QStringList { "q1" }; }));
    EXPECT_EQ(f.ledger
                  .scalar("SELECT (deleted_at IS NOT NULL) || '|' || needs_sync FROM "
                          "stock_movements WHERE id = 'm2'")
                  .toString(),
        "1|1");
    // The movement of 3 no longer counts: 8 becomes 5.
    EXPECT_EQ(
        f.ledger.scalar("SELECT stock_quantity FROM products WHERE id = 'p1'").toDouble(), 5.0);

    // Bringing the product back: live, waiting for upload, its stock the one count left.
    controller.bringBack("q1");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return listed().isEmpty(); }));
    EXPECT_EQ(SnackBars::instance().message(), "Ürün geri getirildi");
    // The stock stays at 5 and does not return to 8, because restoring the product does not revive
    // the movement cancelled before it.
    EXPECT_EQ(f.ledger
                  .scalar("SELECT (deleted_at IS NULL) || '|' || is_active || '|' || "
                          "needs_sync || '|' || stock_quantity FROM products WHERE id = 'p1'")
                  .toString(),
        "1|1|1|5.0");
    EXPECT_EQ(f.ledger.scalar("SELECT resolution FROM sync_conflicts WHERE id = 'q1'").toString(),
        "restored");
}

// "Kaydı iptal et" on an order is the order screen's own cancel: an open order (a status word
// the rule does not know reads as a draft) is cancelled over the status read, its version
// raised, waiting for upload, its open reminder closed; an order delivered meanwhile stays
// delivered. Either way the card closes.
TEST_F(ConflictsTest, CancellingAnOrdersRecordIsTheOrderScreensCancel)
{
    f.ledger.exec("INSERT INTO customers (id, user_id, business_id, name) VALUES ('d1', 'U', "
                  "'b1', 'Kaya Toptan')");
    // The deleted parent here is the product on the order's line; the customer above stays live.
    f.ledger.exec("INSERT INTO products (id, user_id, business_id, name, sale_price, "
                  "is_active, deleted_at, updated_at, needs_sync) VALUES ('p1', 'U', 'b1', "
                  "'Çay 1 kg', 150, 0, 1500, 1500, 0)");
    struct Case
    {
        const char *order;
        const char *status;
        // Expected order status, version, upload flag, and 1 if the reminder is both deleted and
        // done, joined with "|".
        const char *after;
    };
    // Every order starts at version 3 with nothing to upload. The two open ones end at version 4,
    // flagged, with the reminder closed; the delivered one keeps 3|0|0, meaning that neither the
    // order nor its reminder was touched.
    const Case cases[] { { "o1", "ready", "cancelled|4|1|1" },
        { "o2", "pending", "cancelled|4|1|1" }, { "o3", "delivered", "delivered|3|0|0" } };
    for (const Case &c : cases) {
        f.ledger.exec(QStringLiteral("INSERT INTO orders (id, user_id, business_id, customer_id, "
                                     "order_number, status, version, updated_at, needs_sync) "
                                     "VALUES (?, 'U', 'b1', 'd1', ?, ?, 3, 1600, 0)"),
            { c.order, QStringLiteral("SIP-%1").arg(c.order), c.status });
        f.ledger.exec(QStringLiteral("INSERT INTO order_items (id, user_id, business_id, order_id, "
                                     "product_id, product_name, quantity, unit_price, "
                                     "total_amount, updated_at) VALUES (?, 'U', 'b1', ?, 'p1', "
                                     "'Çay 1 kg', 2, 150, 300, 1600)"),
            { QStringLiteral("i-%1").arg(c.order), c.order });
        f.ledger.exec(QStringLiteral("INSERT INTO reminders (id, user_id, business_id, order_id, "
                                     "title, remind_at, notification_id, updated_at) VALUES (?, "
                                     "'U', 'b1', ?, 'Hazırla', 99999999, 7, 1600)"),
            { QStringLiteral("r-%1").arg(c.order), c.order });
        f.ledger.exec(
            QStringLiteral("INSERT INTO sync_conflicts (id, business_id, table_name, record_id, "
                           "local_data, server_data, local_version, server_version, created_at) "
                           "VALUES (?, 'b1', 'orders', ?, ?, '{}', 1600000, 1600000, ?)"),
            { QStringLiteral("k-%1").arg(c.order), c.order,
                QStringLiteral(R"({"kind":"deleted_parent","parent_id":"p1",)"
                               R"("parent_name":"Çay 1 kg","parent_table":"products",)"
                               R"("record_name":"SIP-%1"})")
                    .arg(c.order),
                f.clock.now().toSecsSinceEpoch() });
    }
    load();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order);
        const QString card = QStringLiteral("k-%1").arg(c.order);
        controller.cancelRecord(card);
        // Waits for this order's card to go. It must disappear for the delivered order too,
        // although nothing in that order changes.
        ASSERT_TRUE(f.ledger.settleUntil([&] { return !listed().contains(card); }));
        // Each order has exactly one reminder, so the join yields a single row and the result can
        // be read as one text.
        EXPECT_EQ(f.ledger
                      .scalar("SELECT o.status || '|' || o.version || '|' || o.needs_sync || '|' "
                              "|| (r.deleted_at IS NOT NULL AND r.is_done = 1) FROM orders o "
                              "JOIN reminders r ON r.order_id = o.id WHERE o.id = ?",
                          { c.order })
                      .toString(),
            c.after);
        // The conflict is recorded as "cancelled" in all three cases, so for the delivered order
        // this tells of the choice made, not of the order's own status.
        EXPECT_EQ(f.ledger.scalar("SELECT resolution FROM sync_conflicts WHERE id = ?", { card })
                      .toString(),
            "cancelled");
    }
}

// Takes pictures of the screen for each pair of window size and language. The first part of the
// parameter is the size, the second the language code.
class ConflictScreenshots : public ::testing::TestWithParam<std::tuple<QSize, const char *>>
{
protected:
    // Without the folder the test is skipped here and its body does not run. The language is set
    // before the body loads the screen, so the texts appear in it from the start.
    void SetUp() override
    {
        dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
        if (dir.isEmpty())
            GTEST_SKIP() << "KP_SCREENSHOT_DIR not set";
        QDir().mkpath(dir);
        TranslationService::instance().setCurrentLanguage(std::get<1>(GetParam()));
    }
    // The translation service is one shared instance, and the other tests in this program expect
    // Turkish texts, so the language is put back after every run; googletest calls this after a
    // skip as well.
    void TearDown() override { TranslationService::instance().setCurrentLanguage("tr"); }

    // Lets the screen come to rest before grabbing it, so that a half-drawn state is not saved.
    // The language and size in the name keep the runs from overwriting each other, for example
    // "sync-conflicts-tr-1280x720.png".
    void save(QmlHarness &h, const QString &name)
    {
        h.settle();
        const QSize size = std::get<0>(GetParam());
        const QString file = QStringLiteral("%1/%2-%3-%4x%5.png")
                                 .arg(dir, name, QString::fromLatin1(std::get<1>(GetParam())))
                                 .arg(size.width())
                                 .arg(size.height());
        ASSERT_TRUE(h.grab().save(file));
    }
    QString dir;
    ScreenFixture f;
};

TEST_P(ConflictScreenshots, ListAndEmptyState)
{
    const char *tables[] = { "customers", "sales", "products", "orders", "credits" };
    int i = 0;
    for (const char *t : tables) {
        // Each row is one second newer than the one before, so the last table, credits, is listed
        // first. The index also goes into the record id and the minutes of the server date, from
        // 09:10 to 09:14 UTC, so the cards can be told apart.
        f.ledger.exec(
            QStringLiteral("INSERT INTO sync_conflicts (id, business_id, table_name, record_id, "
                           "local_data, server_data, local_version, server_version, created_at) "
                           "VALUES (?, 'b1', ?, ?, '{}', ?, 1, 2, ?)"),
            { QStringLiteral("c%1").arg(i), QString::fromLatin1(t),
                QStringLiteral("6f1c2a4e-0b7d-4c1e-9a52-00000000000%1").arg(i),
                QStringLiteral(R"({"updated_at":"2025-01-31T09:1%1:02.000Z"})").arg(i),
                f.clock.now().addSecs(i).toSecsSinceEpoch() });
        ++i;
    }
    QmlHarness h(std::get<0>(GetParam()));
    ASSERT_TRUE(h.load("SyncConflictsScreen { anchors.fill: parent }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("conflictList")->isVisible(); }));
    save(h, "sync-conflicts");
    // All five rows are ordinary conflicts with an empty local_data, so this one click is enough
    // to reach the empty state for the second picture.
    h.click(h.findByObjectName("acknowledgeAll"));
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("conflictsEmpty")->isVisible(); }));
    save(h, "sync-conflicts-empty");
}

// Two sizes times two languages give four runs, and with two pictures each a full run writes eight
// files.
INSTANTIATE_TEST_SUITE_P(Sizes, ConflictScreenshots,
    ::testing::Combine(
        ::testing::Values(QSize(1280, 720), QSize(800, 600)), ::testing::Values("tr", "en")));
