/*
 * Sets, replaces, refuses and closes an order's reminder through the fixture's service, then
 * checks the open reminder, the reminders table and the notifier's record of what was scheduled
 * and cancelled. Two helpers wrap the asynchronous calls, so the tests read as plain steps. A
 * second reminder takes over from the first, whose row stays in the table as done. Notification
 * ids are derived from the reminder's id, which lets the tests work out the expected one
 * themselves.
 */
#include "features/orders/order_fixture.h"

using namespace kp;
using kp::test::awaitTask;

namespace {

class OrderReminderTest : public test::OrderFixture
{
protected:
    Result<QString> remind(const QString &orderId, QDateTime at)
    {
        // Designated initializers must follow the struct's declaration order, so a new field goes
        // in at its own place. Only the order and the time vary between tests.
        return awaitTask(reminders->scheduleReminder({ .body = QStringLiteral("Teslim: Cuma"),
            .businessId = QStringLiteral("b1"),
            .customerId = QStringLiteral("d1"),
            .orderId = orderId,
            .remindAt = at,
            .title = QStringLiteral("Yıldız Market siparişini hazırla"),
            .userId = QStringLiteral("u1") }));
    }
    std::optional<db::Reminder> openReminder(const QString &orderId)
    {
        return awaitTask(reminders->fetchReminder(orderId)).value();
    }
};

} // namespace

TEST_F(OrderReminderTest, ASecondReminderReplacesTheFirst)
{
    const QString order = createOrder({ line(QStringLiteral("Çay"), 1, 1) });
    auto first = remind(order, clock.now().addSecs(3600));
    auto second = remind(order, clock.now().addSecs(7200));
    ASSERT_TRUE(first.isSuccess() && second.isSuccess());
    EXPECT_EQ(openReminder(order)->id, second.value());
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT is_done FROM reminders WHERE id = ?"), { first.value() }), 1);
    // Exactly one entry: the replaced reminder's notification is withdrawn once and the new one's
    // is left alone.
    EXPECT_EQ(notifier->cancelled,
        QList<qint64> { OrderReminderService::notificationIdFor(first.value()) });
    EXPECT_EQ(openReminder(order)->notificationId,
        OrderReminderService::notificationIdFor(second.value()));
}

TEST_F(OrderReminderTest, ARefusedScheduleKeepsTheOldReminder)
{
    const QString order = createOrder({ line(QStringLiteral("Çay"), 1, 1) });
    auto first = remind(order, clock.now().addSecs(3600));
    ASSERT_TRUE(first.isSuccess());
    notifier->accept = false;
    auto refused = remind(order, clock.now().addSecs(7200));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.failure().code(), QStringLiteral("notification_not_scheduled"));
    ASSERT_TRUE(openReminder(order));
    EXPECT_EQ(openReminder(order)->id, first.value());
    // The old notification may go only after the new one is accepted; cancelling first would leave
    // the order without an alarm when the platform refuses.
    EXPECT_TRUE(notifier->cancelled.isEmpty());
}

TEST_F(OrderReminderTest, PastTimesAndUnknownIds)
{
    const QString order = createOrder({ line(QStringLiteral("Çay"), 1, 1) });
    // The exact current moment is refused too, so a reminder has to lie after the clock's time.
    auto now = remind(order, clock.now());
    ASSERT_TRUE(now.isFailure());
    EXPECT_EQ(now.failure().message(), QStringLiteral("Hatırlatıcı geçmiş bir zamana kurulamaz"));
    EXPECT_TRUE(notifier->scheduled.isEmpty());
    EXPECT_TRUE(awaitTask(reminders->cancelReminder(QStringLiteral("yok"))).isSuccess());
    EXPECT_EQ(count(QStringLiteral("reminders")), 0);
}

TEST_F(OrderReminderTest, CancellingTheOrderClosesItsReminder)
{
    const QString order = createOrder({ line(QStringLiteral("Çay"), 1, 1) });
    auto set = remind(order, clock.now().addSecs(3600));
    // Nothing here calls the reminder service to cancel; the status change closes the reminder by
    // itself.
    ASSERT_TRUE(awaitTask(repo.changeStatus(order, OrderStatus::cancelled)).isSuccess());
    EXPECT_FALSE(openReminder(order));
    EXPECT_EQ(notifier->cancelled,
        QList<qint64> { OrderReminderService::notificationIdFor(set.value()) });
}

TEST(OrderReminderIds, NotificationIdIsTheStringHashInThirtyOneBits)
{
    // h = h*31 + c over "ab": 97*31 + 98 = 3105.
    EXPECT_EQ(OrderReminderService::notificationIdFor(QStringLiteral("ab")), 3105);
    // With no characters to add, the hash stays at its starting value of 0.
    EXPECT_EQ(OrderReminderService::notificationIdFor(QString()), 0);
    const QString uuid = QStringLiteral("f47ac10b-58cc-4372-a567-0e02b2c3d479");
    const qint64 id = OrderReminderService::notificationIdFor(uuid);
    EXPECT_GE(id, 0);
    // A hash over 36 characters outgrows 31 bits many times over, so the two range checks show
    // that it is cut down and not negative.
    EXPECT_LT(id, qint64(1) << 31);
    EXPECT_EQ(OrderReminderService::notificationIdFor(uuid), id);
    // The desktop's notifier schedules nothing, so no reminder row is ever stored there.
    EXPECT_FALSE(OrderReminderNotifier::platform()->schedule(QStringLiteral("t"),
        QStringLiteral("b"), 1, QStringLiteral("p"), QDateTime::currentDateTime()));
}
