#pragma once

// Orders on the shared ledger fixture: a business with a dealer, a repository on the test's
// ledger with a fixed clock and readable ids, and short ways to write and read orders.

#include "features/ledger/ledger_fixture.h"
#include "features/orders/order_reminder_service.h"
#include "features/orders/order_repository.h"

#include <memory>

namespace kp::test {

/// Records what the reminders would have scheduled and cancelled.
class FakeReminderNotifier : public OrderReminderNotifier
{
public:
    bool schedule(
        const QString &, const QString &, qint64 id, const QString &, const QDateTime &) override
    {
        if (!accept)
            return false;
        scheduled << id;
        return true;
    }
    void cancel(qint64 id) override { cancelled << id; }
    bool accept = true;
    QList<qint64> scheduled;
    QList<qint64> cancelled;
};

class OrderFixture : public LedgerFixture
{
protected:
    OrderFixture()
    {
        addBusiness(QStringLiteral("b1"));
        addCustomer(QStringLiteral("d1"), QStringLiteral("b1"), 0, QStringLiteral("Yıldız Market"));
        repo.setSignedInUser([] { return std::optional<QString>(); });
        repo.setReminders(reminders);
    }

    static OrderLineInput line(
        const QString &name, double qty, double price, const QString &unit = QStringLiteral("adet"))
    {
        return { std::nullopt, name, qty, price, unit };
    }

    /// A new order of the dealer d1; fails the test when it cannot be written.
    QString createOrder(QVector<OrderLineInput> lines, std::optional<QString> id = std::nullopt)
    {
        NewOrder order;
        order.businessId = QStringLiteral("b1");
        order.customerId = QStringLiteral("d1");
        order.id = std::move(id);
        order.items = std::move(lines);
        order.userId = QStringLiteral("u1");
        auto result = awaitTask(repo.createOrder(order));
        EXPECT_TRUE(result.isSuccess())
            << (result.isFailure() ? result.failure().message() : QString());
        return result.isSuccess() ? result.value() : QString();
    }

    QString statusOf(const QString &orderId)
    {
        return scalar(QStringLiteral("SELECT status FROM orders WHERE id = ?"), { orderId })
            .toString();
    }

    std::shared_ptr<FakeReminderNotifier> notifier = std::make_shared<FakeReminderNotifier>();
    std::shared_ptr<OrderReminderService> reminders
        = std::make_shared<OrderReminderService>(accessor(), clock, ids, notifier);
    OrderRepository repo { accessor(), clock, ids };
};

} // namespace kp::test
