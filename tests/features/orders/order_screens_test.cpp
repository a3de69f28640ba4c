/*
 * Drives the order screens' state objects, and one real QML screen, against the fixture's ledger:
 * counting by barcode, delivering, order detail with reminders, the order form and the lists. A
 * test gives a state its repository and ids, calls start() and waits with eventually, because
 * loading and saving finish later. Outcomes are read from the state's texts, its signals, the
 * snack bar message and the stored rows. The session, snack bar, language and repository instances
 * are process-wide, so tests have to set or reset them.
 */
#include "features/orders/order_fixture.h"

#include "core/number_format.h"
#include "core/translation_service.h"
#include "core/utils/money_input_cases.h"
#include "features/orders/barcode_counter.h"
#include "features/orders/dealer_open_orders_state.h"
#include "features/orders/delivery_sheet_state.h"
#include "features/orders/order_detail_state.h"
#include "features/orders/order_form_state.h"
#include "features/orders/orders_list_state.h"
#include "support/qml_harness.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include <QQuickItem>
#include <QScopeGuard>

#include <gmock/gmock.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

// Prices are left at their defaults, as counting works on products and quantities.
db::OrderItem countItem(const QString &id, const QString &product, double qty)
{
    db::OrderItem i;
    i.id = id;
    i.productId = product;
    i.productName = QStringLiteral("Ürün ") + product;
    i.quantity = qty;
    i.unit = QStringLiteral("kg");
    return i;
}

/// The screens' session on the test ledger: business b1, signed in as u1, the fixture's clock.
class OrderScreenTest : public test::OrderFixture
{
protected:
    // The session has to be complete before a test creates its first state object, so all of it is
    // set here. Desktop is the default; a test about the phone switches it off.
    OrderScreenTest()
    {
        exec(QStringLiteral("UPDATE businesses SET name = 'Ege Toptan' WHERE id = 'b1'"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setBusinessName(QStringLiteral("Ege Toptan"));
        session.setSignedInUserId(QStringLiteral("u1"));
        session.setWholesale(true);
        session.setDesktop(true);
        session.setClock(&clock);
        session.setIds(&ids);
        session.setDatabase(&ledger.database());
        // Published once the fields above are filled in, so no reader sees a half-set session.
        LedgerScreenSession::setInstance(&session);
        // The snack bar outlives a test, and an old message could satisfy a later wait for the
        // same text.
        SnackBars::instance().dismiss();
        // The deleter does nothing because repo belongs to the fixture base; a normal one would
        // delete a member. The base is destroyed after this class's own members, so repo outlives
        // this pointer.
        sharedRepo = std::shared_ptr<OrderRepository>(&repo, [](OrderRepository *) {});
    }
    // Runs before the session member is destroyed, so the static instance is not left pointing at
    // it.
    ~OrderScreenTest() override { LedgerScreenSession::setInstance(nullptr); }

    QString snack() const { return SnackBars::instance().message(); }

    LedgerScreenSession session { nullptr };
    std::shared_ptr<OrderRepository> sharedRepo;
};

} // namespace

TEST(BarcodeCounting, RepeatsWithinTheWindowCountOnce)
{
    BarcodeCounter counter({ countItem(QStringLiteral("a"), QStringLiteral("p1"), 5) }, {});
    EXPECT_TRUE(counter.accept(QStringLiteral("869"), 0));
    EXPECT_FALSE(counter.accept(QStringLiteral("869"), 1499));
    // The window runs from the last accepted read. Had the refused one at 1499 restarted it, this
    // read would be refused as well.
    EXPECT_TRUE(counter.accept(QStringLiteral("869"), 1500));
    EXPECT_TRUE(counter.accept(QStringLiteral("123"), 1600)); // another code at once
    // Only 200 ms after 869 was last accepted, but 123 came between: a read is compared with the
    // latest accepted code, not with each code's own time.
    EXPECT_TRUE(counter.accept(QStringLiteral("869"), 1700));
    // Refused for being empty, as the time is far outside the window.
    EXPECT_FALSE(counter.accept(QString(), 5000));
}

TEST(BarcodeCounting, FillsTheFirstIncompleteLineAndNeverOvershoots)
{
    // Two lines of one product, the first of 1.5 kg: 1, then 0.5 (not 2), then the second line.
    BarcodeCounter counter({ countItem(QStringLiteral("a"), QStringLiteral("p1"), 1.5),
                               countItem(QStringLiteral("b"), QStringLiteral("p1"), 2),
                               countItem(QStringLiteral("c"), QStringLiteral("p2"), 1) },
        {});
    // Each pair is the line that should take the next read and its count afterwards.
    const QList<std::pair<QString, double>> expected { { QStringLiteral("a"), 1 },
        { QStringLiteral("a"), 1.5 }, { QStringLiteral("b"), 1 }, { QStringLiteral("b"), 2 } };
    for (const auto &[item, count] : expected) {
        const auto read = counter.count(QStringLiteral("p1"));
        ASSERT_EQ(read.outcome, BarcodeCounter::Outcome::counted);
        EXPECT_EQ(read.item->id, item);
        EXPECT_DOUBLE_EQ(read.count, count);
    }
    // Line c still lacks its 1, but it holds another product, so p1 as a whole is complete.
    const auto full = counter.count(QStringLiteral("p1"));
    EXPECT_EQ(full.outcome, BarcodeCounter::Outcome::alreadyComplete);
    // With nothing left to fill, the product's first line is the one named.
    EXPECT_EQ(full.item->id, QStringLiteral("a"));
    EXPECT_EQ(counter.count(QStringLiteral("p9")).outcome, BarcodeCounter::Outcome::notInOrder);
    // Having no product at all ends the same way as a product that is not in the order.
    EXPECT_EQ(counter.count(std::nullopt).outcome, BarcodeCounter::Outcome::notInOrder);
    // The surplus read left the count at the ordered quantity.
    EXPECT_DOUBLE_EQ(counter.counted().value(QStringLiteral("a")), 1.5);
}

TEST_F(OrderScreenTest, DeliveryPageCountsByBarcodeAndDeliversHalfOnCredit)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("b1"), 100, QStringLiteral("adet"), 12);
    exec(QStringLiteral("UPDATE products SET barcode = '8690001' WHERE id = 'p1'"));
    // 4 koli × 25 + 2 × 10 = 120, the amount that is later split between the delivery and the
    // order for the rest.
    NewOrder order { .businessId = QStringLiteral("b1"),
        .customerId = QStringLiteral("d1"),
        .items
        = { { QStringLiteral("p1"), QStringLiteral("Ürün p1"), 4, 25, QStringLiteral("koli") },
            line(QStringLiteral("Şeker"), 2, 10) },
        .userId = QStringLiteral("u1") };
    const QString id = awaitTask(repo.createOrder(order)).value();

    DeliverySheetState sheet;
    sheet.setRepository(sharedRepo);
    sheet.setOrderId(id);
    sheet.setDealerName(QStringLiteral("Yıldız Market"));
    // Comes after the setters, since it loads the order they name.
    sheet.start();
    ASSERT_TRUE(eventually([&] { return !sheet.loading(); }));
    // A fresh sheet assumes that everything is delivered, so both items count at first.
    EXPECT_EQ(sheet.countText(), QStringLiteral("2 / 2 kalem"));
    EXPECT_FALSE(sheet.showPartialNotice());

    // Counting starts from nothing after "Hiçbirini vermedim"; two reads 1.5 s apart count two.
    sheet.markNone();
    sheet.startCounting();
    // The spaces around the code have to be dropped before it is looked up.
    sheet.submitCode(QStringLiteral(" 8690001 "));
    // The read is handled asynchronously, so its banner is awaited before the next code is sent.
    ASSERT_TRUE(eventually([&] { return sheet.bannerText().contains(QStringLiteral("1/4")); }));
    // If this repeat were counted, the summary further down would say 3 / 6.
    sheet.submitCode(QStringLiteral("8690001")); // the reader's repeat: ignored
    // Moves the clock exactly to the edge of the window, where the same code counts again.
    clock.advance(1500);
    sheet.submitCode(QStringLiteral("8690001"));
    ASSERT_TRUE(eventually([&] { return sheet.bannerText().contains(QStringLiteral("2/4")); }));
    sheet.submitCode(QStringLiteral("000"));
    ASSERT_TRUE(eventually(
        [&] { return sheet.bannerText() == QStringLiteral("Bu barkod siparişte yok"); }));
    // The ordered quantities add up to 4 + 2 = 6, and the unknown code added nothing.
    EXPECT_EQ(sheet.countSummary(), QStringLiteral("2 / 6 okutuldu"));
    // The banner's age is measured on the test clock, so no real time has to pass for it to
    // vanish.
    clock.advance(2000);
    EXPECT_TRUE(sheet.bannerText().isEmpty());
    sheet.finishCounting();
    EXPECT_FALSE(sheet.counting());
    EXPECT_FALSE(sheet.showCountButton());
    EXPECT_EQ(snack(), QStringLiteral("1 kalem okutularak sayıldı"));
    // An item counts as soon as part of it is delivered: p1 with 2 of 4 does, Şeker with 0 does
    // not.
    EXPECT_EQ(sheet.countText(), QStringLiteral("1 / 2 kalem"));
    EXPECT_TRUE(sheet.showPartialNotice());
    // 2 koli × 25; the uncounted Şeker adds nothing.
    EXPECT_DOUBLE_EQ(sheet.deliveredTotal(), 50);

    // Stays invalid until closeRequested brings a value, which makes isValid() the sign that the
    // sheet has closed.
    QVariant closed;
    QObject::connect(
        &sheet, &ScreenStateBase::closeRequested, [&](const QVariant &r) { closed = r; });
    // On credit the whole 50 becomes the dealer's debt, as the balance below shows.
    sheet.deliver(DeliverySheetState::Veresiye);
    ASSERT_TRUE(eventually([&] { return closed.isValid(); })) << snack();
    EXPECT_EQ(closed, QVariant(true));
    EXPECT_EQ(snack(), QStringLiteral("Teslim edildi — borca yazıldı"));
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("d1")), 50);
    EXPECT_EQ(statusOf(id), QStringLiteral("delivered"));
    auto open = awaitTask(repo.queryOrders(QStringLiteral("b1"), openOrderStatuses()));
    // The delivered order is closed, so the one open order left must be the new one holding the
    // rest.
    ASSERT_EQ(open.value().size(), 1);
    // 2 × 25 + 2 × 10 = 70, which together with the delivered 50 gives back the original 120.
    EXPECT_DOUBLE_EQ(open.value().first().totalAmount, 70); // 2 koli and 2 Şeker still owed
    // No van day is open: the two koli of 12 left the shop's stock.
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("SELECT stock_quantity FROM products WHERE id = 'p1'")).toDouble(),
        76);

    // The delivered order shows what was handed over, and leads to the order with the rest.
    OrderDetailState detail;
    detail.setRepository(sharedRepo);
    detail.setReminders(reminders);
    detail.setOrderId(id);
    detail.start();
    ASSERT_TRUE(eventually([&] { return detail.hasOrder() && !detail.loading(); }));
    EXPECT_TRUE(detail.isDelivered());
    EXPECT_EQ(detail.itemsCaption(), QStringLiteral("Teslim edilenler"));
    // Şeker was ordered but not handed over, so it is absent from a delivered order's list.
    ASSERT_EQ(detail.items()->rows().size(), 1);
    EXPECT_EQ(detail.items()->row(0).name, QStringLiteral("Ürün p1"));
    EXPECT_EQ(detail.items()->row(0).quantityLine, QStringLiteral("2 koli × ₺25,00"));
    EXPECT_EQ(detail.totalText(), QStringLiteral("₺50,00"));
    ASSERT_TRUE(detail.hasRestOrder());
    const db::Order rest = open.value().first();
    EXPECT_EQ(
        detail.restOrderText(), QStringLiteral("Kalan mal yeni siparişte: ") + rest.orderNumber);
    // Navigation is just a signal to the outside, so recording its route and argument is enough to
    // check it.
    QString routed;
    QVariant argument;
    QObject::connect(&detail, &ScreenStateBase::navigate, [&](const QString &r, const QVariant &a) {
        routed = r;
        argument = a;
    });
    detail.openRestOrder();
    EXPECT_EQ(routed, QStringLiteral("/orders/detail"));
    EXPECT_EQ(argument.toString(), rest.id);

    // The rest order itself lists what is still owed, and has no rest of its own.
    OrderDetailState restDetail;
    restDetail.setRepository(sharedRepo);
    restDetail.setReminders(reminders);
    restDetail.setOrderId(rest.id);
    restDetail.start();
    ASSERT_TRUE(eventually([&] { return restDetail.hasOrder() && !restDetail.loading(); }));
    EXPECT_EQ(restDetail.itemsCaption(), QStringLiteral("Kalemler"));
    EXPECT_EQ(restDetail.items()->rows().size(), 2);
    EXPECT_EQ(restDetail.totalText(), QStringLiteral("₺70,00"));
    EXPECT_FALSE(restDetail.hasRestOrder());
}

TEST_F(OrderScreenTest, DeliveryPageRefusesAnEmptyDeliveryAndKeepsPartialWithinTheTotal)
{
    // 2.5 × 10 = 25, the delivered total that limits a partial payment below. The fraction also
    // shows whether raising a line stops at the ordered quantity.
    const QString id = createOrder({ line(QStringLiteral("Çay"), 2.5, 10) });
    DeliverySheetState sheet;
    sheet.setRepository(sharedRepo);
    sheet.setOrderId(id);
    sheet.start();
    ASSERT_TRUE(eventually([&] { return !sheet.loading(); }));
    sheet.lowerLine(0);
    sheet.raiseLine(0); // back to 2.5, not 3
    EXPECT_DOUBLE_EQ(sheet.delivered().value(rows<db::OrderItem>().first().id), 2.5);
    // Paying exactly the total is accepted; one hundredth more gives −1, the answer for an amount
    // that is not accepted.
    EXPECT_DOUBLE_EQ(sheet.acceptedPartial(QStringLiteral("25")), 25);
    EXPECT_EQ(sheet.acceptedPartial(QStringLiteral("25,01")), -1);
    // An empty text is refused too, rather than read as 0.
    EXPECT_EQ(sheet.acceptedPartial(QString()), -1);
    // The partial amount reads as every money field does: the table's amount up to the
    // delivered ₺25, and a refused text is never guessed into one.
    for (const test::MoneyInputCase &c : test::kMoneyInputCases) {
        // How a text is read can depend on the language, so each case sets its own.
        TranslationService::instance().setCurrentLanguage(QString::fromLatin1(c.language));
        const double expected = c.amount && *c.amount <= 25 ? *c.amount : -1;
        EXPECT_DOUBLE_EQ(sheet.acceptedPartial(QString::fromUtf8(c.typed)), expected)
            << c.language << " " << c.typed;
    }
    // Back to Turkish whatever the last case used, because the snack bar text below is compared in
    // it.
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    sheet.markNone();
    bool asked = false;
    QObject::connect(&sheet, &DeliverySheetState::paymentWayRequested, [&] { asked = true; });
    // With nothing marked, the sheet must stop before it asks how the dealer pays.
    sheet.requestDelivery();
    EXPECT_FALSE(asked);
    EXPECT_EQ(snack(), QStringLiteral("Hiçbir ürün işaretlenmedi. Teslim edilecek bir şey yok."));
}

TEST_F(OrderScreenTest, TheDesktopSaysItHasNoRemindersAndNeverTriesToSetOne)
{
    const QString id = createOrder({ line(QStringLiteral("Çay"), 1, 10) });
    // Both turns share one order and one table, so a row stored by the desktop as well would make
    // the final count 2.
    for (const bool desktop : { true, false }) {
        SCOPED_TRACE(desktop ? "desktop" : "phone");
        session.setDesktop(desktop);
        // Clears the previous turn's message so that it cannot pass for this one's.
        SnackBars::instance().dismiss();
        OrderDetailState detail;
        detail.setRepository(sharedRepo);
        detail.setReminders(reminders);
        detail.setOrderId(id);
        detail.start();
        ASSERT_TRUE(eventually([&] { return detail.hasOrder() && !detail.loading(); }));
        EXPECT_TRUE(detail.showReminderBox());
        EXPECT_EQ(detail.canSetReminder(), !desktop);
        EXPECT_EQ(detail.reminderHint(),
            desktop ? QStringLiteral("Bu bilgisayar hatırlatıcı bildirimi göstermez")
                    : QStringLiteral("Hazırlık için alarm kurabilirsiniz"));
        // Called on the desktop as well, where canSetReminder() is false: the state itself has to
        // refuse, not just the screen.
        detail.setReminder(detail.reminderDefaultDay(), detail.reminderDefaultHour(), 0);
        if (desktop) {
            // Nothing is asked of the notifications: no permission text, no row.
            EXPECT_EQ(snack(), QStringLiteral("Bu bilgisayar hatırlatıcı bildirimi göstermez"));
            EXPECT_EQ(notifier->scheduled.size(), 0);
        } else {
            // Storing the reminder finishes later, so the message is read after the reminder has
            // appeared.
            ASSERT_TRUE(eventually([&] { return detail.hasReminder(); }));
            EXPECT_EQ(snack(), QStringLiteral("Hatırlatıcı kuruldu"));
        }
    }
    EXPECT_EQ(count(QStringLiteral("reminders")), 1) << "the phone's one";
}

TEST_F(OrderScreenTest, TheDesktopsDetailScreenSaysItHasNoRemindersAndOffersNoButton)
{
    const QString id = createOrder({ line(QStringLiteral("Çay"), 1, 10) });
    // The screen is created from QML text and is given just an order id, so the repository and the
    // service are supplied through their static instances instead of setters.
    OrderRepository::setInstance(sharedRepo);
    OrderReminderService::setInstance(reminders);
    // The guard also runs when an ASSERT leaves the test early. The harness is declared after it
    // and so destroyed first, while both instances are still set.
    const auto reset = qScopeGuard([] {
        OrderRepository::setInstance(nullptr);
        OrderReminderService::setInstance(nullptr);
    });
    test::QmlHarness h(QSize(1000, 700));
    ASSERT_TRUE(h.load(
        QStringLiteral("OrderDetailScreen { anchors.fill: parent; orderId: \"%1\" }").arg(id)));
    QQuickItem *hint = nullptr;
    // The item is looked up anew on each try, since it may not exist or not be visible yet.
    ASSERT_TRUE(h.waitFor([&] {
        hint = h.findByObjectName(QStringLiteral("reminderHint"));
        return hint && hint->isVisible();
    }));
    EXPECT_EQ(hint->property("text").toString(),
        QStringLiteral("Bu bilgisayar hatırlatıcı bildirimi göstermez"));
    QQuickItem *action = h.findByObjectName(QStringLiteral("reminderAction"));
    // Hidden and missing are different: the button must exist, and the visibility check below
    // needs a valid pointer.
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->isVisible()) << "no \"Kur\" where it could only fail";
    // Without the variable no picture is taken, and the checks above do not depend on it.
    const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        h.wait(300);
        EXPECT_TRUE(h.grab().save(dir + QStringLiteral("/order-detail-desktop-reminder.png")));
    }
}

// The thirty extra customers have names starting with A, which sort ahead of Yıldız Market, so a
// search in a short list by name would miss the dealer.
TEST_F(OrderScreenTest, DetailNamesTheDealerByIdAndOffersTheStatusMoves)
{
    // The dealer is found by id however many customers the business has.
    for (int i = 0; i < 30; ++i)
        addCustomer(
            QStringLiteral("c%1").arg(i), QStringLiteral("b1"), 0, QStringLiteral("A%1").arg(i));
    const QString id = createOrder({ line(QStringLiteral("Çay"), 1, 10) });
    OrderDetailState detail;
    detail.setRepository(sharedRepo);
    detail.setReminders(reminders);
    detail.setOrderId(id);
    detail.start();
    ASSERT_TRUE(eventually([&] { return detail.hasOrder() && !detail.loading(); }));
    EXPECT_EQ(detail.dealerName(), QStringLiteral("Yıldız Market"));
    // The status rule also lets a draft be cancelled, but that move is not among these labels.
    EXPECT_EQ(detail.nextStatusLabels(), QStringList { QStringLiteral("▣ Hazır") });
    EXPECT_TRUE(detail.showReminderBox());
    EXPECT_FALSE(detail.canSetReminder()) << "the desktop has no local reminders";
    EXPECT_EQ(
        detail.whatsappSubtitle(), QStringLiteral("Bayinin numarası yok — uygulama seçtirilecek"));

    detail.moveToNext(0);
    // The stored row can change before the screen has loaded it again, so each gets a wait of its
    // own.
    ASSERT_TRUE(eventually([&] { return statusOf(id) == QStringLiteral("ready"); }));
    // From ready the rule allows shipped, draft and cancelled; two labels fit that with cancelling
    // left out again.
    ASSERT_TRUE(eventually([&] { return detail.nextStatusLabels().size() == 2; }));
    QVariant result;
    QObject::connect(
        &detail, &ScreenStateBase::closeRequested, [&](const QVariant &r) { result = r; });
    // Leaving after a status change closes the screen with true, the same value the delivery sheet
    // gives after a delivery.
    detail.leave();
    EXPECT_EQ(result, QVariant(true));
}

TEST(OrderReminderDefaults, DefaultMomentAndPickerRange)
{
    // Builds full local hours in 2025, so the cases read as month, day and hour.
    const auto local = [](int m, int d, int h) {
        return QDateTime(QDate(2025, m, d), QTime(h, 0), Qt::LocalTime);
    };
    struct Case
    {
        std::optional<QDateTime> delivery;
        QDateTime now;
        QDateTime expected;
    };
    // The first expects 09:00 two days before the delivery on 10 June. In the second that moment
    // has passed, at 10:00 on 8 June, so it is one hour from now. The third has no delivery day
    // and takes the same hour tomorrow.
    const Case cases[] = {
        { local(6, 10, 0), local(6, 7, 8), local(6, 8, 9) },
        { local(6, 10, 0), local(6, 8, 10), local(6, 8, 11) },
        { std::nullopt, local(6, 8, 10), local(6, 9, 10) },
    };
    for (const Case &c : cases)
        EXPECT_EQ(OrderDetailState::defaultReminderMoment(c.delivery, c.now), c.expected);
    // A delivery day more than a year ahead opens the picker on its last day, not beyond it.
    const QDate today(2025, 6, 8);
    // today plus 365 days is 8 June 2026, so 1 December 2026 is pulled back to it, while a day
    // inside the range comes through unchanged.
    EXPECT_EQ(OrderDetailState::clampToPickerRange(QDate(2026, 12, 1), today), today.addDays(365));
    EXPECT_EQ(OrderDetailState::clampToPickerRange(QDate(2025, 7, 1), today), QDate(2025, 7, 1));
}

TEST_F(OrderScreenTest, EditingKeepsTheDealerAndASaveRetryKeepsItsId)
{
    addCustomer(QStringLiteral("d2"), QStringLiteral("b1"), 0, QStringLiteral("Başka Bayi"));
    const QString id = createOrder({ line(QStringLiteral("Çay"), 1, 10) });
    OrderFormState edit;
    edit.setRepository(sharedRepo);
    edit.setOrderId(id);
    edit.start();
    // Waits for the dealer as well, or the title could be compared before it is loaded.
    ASSERT_TRUE(eventually([&] { return !edit.loading() && !edit.dealerMissing(); }));
    EXPECT_TRUE(edit.dealerLocked());
    // A locked dealer ignores the choice, although d2 is a real customer of the same business.
    edit.chooseDealer(QVariantMap { { QStringLiteral("id"), QStringLiteral("d2") } });
    // Lets pending work finish; without it a wrong change that arrived late would go unseen.
    ledger.settle();
    EXPECT_EQ(edit.dealerTitle(), QStringLiteral("Yıldız Market"));

    OrderFormState form;
    form.setRepository(sharedRepo);
    form.setCustomerId(QStringLiteral("d1"));
    form.start();
    // The order edited above is this dealer's last one, so the new form has something to show.
    ASSERT_TRUE(eventually([&] { return !form.loading() && form.showLastOrder(); }));
    EXPECT_EQ(form.lastOrderText(), QStringLiteral("1 adet Çay"));
    // A price alone makes the row count as used, so the save asks for its name instead of skipping
    // it.
    form.setRowPrice(0, QStringLiteral("5"));
    form.save();
    ASSERT_TRUE(eventually([&] { return snack() == QStringLiteral("Ürün adı boş olamaz"); }));
    form.setRowName(0, QStringLiteral("Un"));
    // Two decimal points make no number. The save stops with the message for a quantity of 0
    // rather than taking part of the text.
    form.setRowQuantity(0, QStringLiteral("1.2.3"));
    form.save();
    ASSERT_TRUE(eventually([&] { return snack() == QStringLiteral("Un: miktar 0 olamaz"); }));
    form.setRowQuantity(0, QStringLiteral("2,5"));
    // Makes SQLite abort the insert, so a valid form fails at the database and not at its own
    // checks.
    exec(QStringLiteral(
        "CREATE TRIGGER no_orders BEFORE INSERT ON orders BEGIN SELECT RAISE(ABORT, 'dolu'); END"));
    form.save();
    // The id is kept after the failed save so that a retry can reuse it. Had the first attempt
    // been stored after all, the repository would recognise the id and write nothing twice.
    ASSERT_TRUE(eventually([&] { return !form.saving() && form.saveId(); }));
    // Copied before the retry, so the stored row can be looked for under the first attempt's id.
    const QString firstId = *form.saveId();
    exec(QStringLiteral("DROP TRIGGER no_orders"));
    form.save();
    ASSERT_TRUE(eventually([&] { return snack() == QStringLiteral("Sipariş kaydedildi"); }));
    // Finding the item under the first id shows that the retry did not take a new one, and that
    // 2,5 was read as 2.5.
    EXPECT_EQ(scalar(QStringLiteral("SELECT quantity FROM order_items i JOIN orders o ON o.id = "
                                    "i.order_id WHERE o.id = ?"),
                  { firstId })
                  .toDouble(),
        2.5);
}

TEST_F(OrderScreenTest, ListAndDealerCardShowOpenOrders)
{
    // Totals of 10, 20, 30 and 40 make the 100 expected below, and the clock step gives each order
    // a time of its own.
    for (int i = 0; i < 4; ++i) {
        clock.advance(1000);
        createOrder({ line(QStringLiteral("Çay"), 1, 10 * (i + 1)) });
    }
    // Its 500 would stand out in the totals if a delivered order were taken for an open one.
    const QString delivered = createOrder({ line(QStringLiteral("Un"), 1, 500) });
    exec(QStringLiteral("UPDATE orders SET status = 'delivered' WHERE id = ?"), { delivered });

    DealerOpenOrdersState card;
    card.setRepository(sharedRepo);
    card.setCustomerId(QStringLiteral("d1"));
    card.start();
    // The card lists 3 of the 4 open orders, while its header still speaks for all of them.
    ASSERT_TRUE(eventually([&] { return card.orders()->count() == 3; }));
    EXPECT_TRUE(card.showAll());
    EXPECT_EQ(card.headerText(), QStringLiteral("4 açık sipariş · ") + formatMoney(100));

    // Handed to the list but kept here too, so that the loading flag and the filter can be read
    // directly.
    auto provider = std::make_shared<OrdersProvider>(sharedRepo);
    OrdersListState list;
    list.setRepository(sharedRepo);
    list.setProvider(provider);
    list.start();
    ASSERT_TRUE(eventually([&] { return list.orders()->count() == 4; }));
    // Rows can appear before their dealer's name is known, so the name has a wait of its own.
    ASSERT_TRUE(eventually([&] {
        return list.orders()->data(list.orders()->index(0), OrderCardListModel::DealerNameRole)
            == QStringLiteral("Yıldız Market");
    }));
    EXPECT_EQ(list.countText(), QStringLiteral("4 sipariş"));
    EXPECT_EQ(list.totalText(), formatMoney(100));
    // Deselecting the three open statuses one by one brings all three back.
    for (int row : { 0, 1, 2 })
        list.toggleStatus(row);
    ASSERT_TRUE(eventually([&] { return !provider->loading(); }));
    // The filter falls back to the open statuses rather than staying empty, because an empty list
    // asks the repository for every status.
    EXPECT_EQ(provider->statusFilter(), openOrderStatuses());
    list.toggleStatus(3); // delivered too
    // The 4 open orders and the delivered one.
    ASSERT_TRUE(eventually([&] { return list.orders()->count() == 5; }));
}
