// The credit form's due date, on screen: the "Vade" card opens the due-date picker with its
// title and range, a picked day becomes the credit's due date, and on an injected clock that
// credit becomes overdue the day after.

#include "features/ledger/add_credit_form.h"
#include "features/ledger/receivables_repository.h"
#include "features/ledger/repository_ledger_postings.h"
#include "features/ledger/transaction_repository.h"
#include "features/ledger_screens/screen_fixture.h"
#include "support/await_task.h"
#include "support/qml_harness.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;
using kp::test::ScreenFixture;

// Loads the real QML screen over the fixture's database and works it with clicks on items found by
// text or object name, while the form object behind it is read for exact values. Credits go
// through the repository engine, so the overdue query at the end reads rows the screen itself
// wrote. The engine has to be set on the session before the screen loads, and the clock moves
// after the save, because both the picker's range and the overdue query depend on it.
TEST(CreditDueDate, TheVadeCardOpensThePickerAndThePickedDayFallsOverdue)
{
    ScreenFixture f;
    // Shares the fixture's ledger, clock and ids, so advancing the clock later affects the same
    // data the screen wrote.
    RepositoryLedgerPostings engine { std::make_shared<TransactionRepository>(
        f.ledger.handle(), f.clock, f.ids) };
    f.session.setServices(f.customers.get(), &engine, &engine, f.products.get());
    f.addCustomer("c1", "Ayşe Kaya", 0);
    f.addProduct("p1", "Çay", 100, 3);
    const QDate today = f.clock.now().date();

    QmlHarness h(QSize(900, 1600));
    ASSERT_TRUE(h.load("AddCreditScreen { anchors.fill: parent; customerId: \"c1\" }"));
    ASSERT_TRUE(h.waitFor(
        [&] { return h.findText("Çay") != nullptr && h.findText("Ayşe Kaya") != nullptr; }));
    // Ticks the product, as the save further down needs at least one line.
    h.click(h.findText("Çay"));
    auto *credit = h.root()->findChild<AddCreditForm *>();
    ASSERT_NE(credit, nullptr);
    EXPECT_EQ(credit->dueDateFirstDay().date(), today.addDays(-1));
    EXPECT_EQ(credit->dueDateLastDay().date(), today.addDays(730));

    QObject *picker = h.root()->findChild<QObject *>(QStringLiteral("dueDatePicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->property("visible").toBool());
    h.click(h.findByObjectName("dueDateCard"));
    ASSERT_TRUE(h.waitFor([&] { return picker->property("opened").toBool(); }))
        << "tapping the card opens the picker";
    EXPECT_EQ(picker->property("title").toString(), "Ne zaman tahsil edilecek?");
    EXPECT_NE(h.findText("Ne zaman tahsil edilecek?"), nullptr);
    const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        h.wait(300);
        h.grab().save(QDir(dir).filePath(QStringLiteral("due_date_picker.png")));
    }

    // A day outside the range changes nothing; a day inside becomes the due date.
    const QDate due = today.addDays(3);
    const QDateTime before = credit->dueDate();
    // The picker's function is written in QML, where untyped parameters are QVariant, so the date
    // has to be wrapped in one for the call to match. 731 days is one past the last allowed day.
    QMetaObject::invokeMethod(
        picker, "choose", Q_ARG(QVariant, QVariant(QDateTime(today.addDays(731), QTime(0, 0)))));
    EXPECT_EQ(credit->dueDate(), before) << "a day past the range is not taken";
    // Goes to the form directly, past the picker, to show that the form keeps the range itself.
    credit->pickDueDate(QDateTime(today.addDays(-2), QTime(0, 0)));
    EXPECT_EQ(credit->dueDate(), before) << "nor one before yesterday";
    QMetaObject::invokeMethod(
        picker, "choose", Q_ARG(QVariant, QVariant(QDateTime(due, QTime(0, 0)))));
    ASSERT_TRUE(h.waitFor([&] { return credit->dueDate() == QDateTime(due, QTime(0, 0)); }))
        << credit->dueDate().toString().toStdString();
    ASSERT_TRUE(h.waitFor([&] { return !picker->property("visible").toBool(); }))
        << "a picked day closes the picker";
    // Day and month are shown without leading zeros, so the text is put together from plain
    // numbers.
    EXPECT_NE(
        h.findText(QStringLiteral("%1.%2.%3").arg(due.day()).arg(due.month()).arg(due.year())),
        nullptr);

    h.click(h.findByObjectName("saveCredit"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Veresiye kaydedildi") != nullptr; }));

    ReceivablesRepository receivables(f.ledger.handle(), f.clock);
    // A failed query gives -1, which matches neither expected count and so cannot pass for an
    // empty list.
    auto overdue = [&] {
        const auto rows = kp::test::awaitTask(receivables.overdueCredits(QStringLiteral("b1")));
        EXPECT_TRUE(rows.isSuccess());
        return rows.isSuccess() ? rows.value().size() : -1;
    };
    EXPECT_EQ(overdue(), 0) << "not due yet";
    // Four days of 24 hours in milliseconds. The credit is due on day three, so this is the first
    // day on which it is late.
    f.clock.advance(qint64(4) * 24 * 3600 * 1000);
    EXPECT_EQ(overdue(), 1) << "the day after its due date the credit is overdue";
}
