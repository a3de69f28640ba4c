// The credit ledger end to end, as the program runs: AppRoot with the real start-up, a real
// encrypted ledger in a private folder, no account. The user starts without an account, adds a
// customer, writes a credit of 150, takes a payment of 50 and sees a balance of ₺100,00 in the
// customer list; the ledger holds exactly those rows.
//
// When KP_SCREENSHOT_DIR names a folder, a picture of every step is saved there; run under
// Xvfb with QT_QPA_PLATFORM=xcb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/walk QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_ledger_walk

#include "database/db_open_gate.h"
#include "database/sqlite_connection.h"
#include "shared/routes/router.h"
#include "shared/services/preferences.h"
#include "support/qml_harness.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

namespace {

/// Start-up opens a new encrypted ledger and makes its key; that takes longer than a click.
constexpr int kStartMs = 30000;
constexpr int kStepMs = 10000;

class LedgerWalk : public ::testing::Test
{
protected:
    /// Everything the program keeps (ledger, key, secure store, settings) lands in the test's
    /// own folder, and the screens speak Turkish.
    void SetUp() override
    {
        for (const char *name :
            { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
            const QString path = home.file(QString::fromLatin1(name));
            QDir().mkpath(path);
            qputenv(name, path.toLocal8Bit());
        }
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        Preferences::instance().setValue(QStringLiteral("language_code"), QStringLiteral("tr"));
    }

    bool shows(const QString &text, int timeoutMs = kStepMs)
    {
        return h.waitFor([&] { return h.findText(text) != nullptr; }, timeoutMs);
    }
    bool atRoute(const QString &name)
    {
        return h.waitFor([&] { return Router::instance().currentName() == name; }, kStepMs);
    }
    /// Waits until the navigator's page transition has ended, so a click lands where the
    /// control stays.
    void settled()
    {
        QQuickItem *stack = nullptr;
        for (QQuickItem *item : h.root()->findChildren<QQuickItem *>())
            if (item->inherits("QQuickStackView"))
                stack = item;
        ASSERT_NE(stack, nullptr);
        EXPECT_TRUE(h.waitFor([&] { return !stack->property("busy").toBool(); }));
        h.wait(50);
    }
    void clickText(const QString &text)
    {
        QQuickItem *item = h.findText(text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        inView(item);
        h.click(item);
    }
    void clickNamed(const QString &name)
    {
        QQuickItem *item = h.findByObjectName(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        reveal(item);
        inView(item);
        h.click(item);
    }
    /// Waits until the item lies inside the window (a sheet has slid in), so a click reaches
    /// what a user would see there.
    void inView(QQuickItem *item)
    {
        EXPECT_TRUE(h.waitFor([&] {
            const QRectF inScene = item->mapRectToScene(item->boundingRect());
            return QRectF(QPointF(0, 0), item->window()->size()).contains(inScene);
        })) << "not in view: "
            << item->objectName().toStdString();
    }
    /// Scrolls the page that holds the item until the item is in view, as a user would.
    void reveal(QQuickItem *item)
    {
        QQuickItem *flickable = item->parentItem();
        while (flickable && !flickable->inherits("QQuickFlickable"))
            flickable = flickable->parentItem();
        if (!flickable)
            return;
        auto *content = flickable->property("contentItem").value<QQuickItem *>();
        const qreal bottom = item->mapToItem(content, QPointF(0, item->height())).y();
        const qreal overflow = bottom - flickable->height();
        if (overflow > flickable->property("contentY").toReal())
            flickable->setProperty("contentY", overflow + 8);
        h.wait(50);
    }
    /// Clicks the field and types the text key by key, as a user would.
    void type(QQuickItem *field, const QString &text)
    {
        ASSERT_NE(field, nullptr);
        h.click(field);
        ASSERT_TRUE(h.waitFor([&] { return field->hasActiveFocus(); }));
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(field->window(), &press);
            QCoreApplication::sendEvent(field->window(), &release);
        }
    }
    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        h.wait(400);
        EXPECT_TRUE(h.grab().save(dir + u'/' + name + QStringLiteral(".png")));
    }
    /// One row of the ledger as the program wrote it.
    QVector<db::Row> ledgerRows(const QString &sql)
    {
        return db::requireDatabase().runSync(
            [sql](db::SqliteConnection &c) { return c.query(sql); });
    }

    kp::test::TempDir home;
    QmlHarness h { QSize(1280, 720) };
};

} // namespace

TEST_F(LedgerWalk, WithoutAnAccountACustomerTakesCreditAndPaysPartOfIt)
{
    ASSERT_TRUE(h.load(QStringLiteral("AppRoot { anchors.fill: parent }")))
        << h.errors().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("Hemen Başla"), kStartMs));
    settled();
    shot(QStringLiteral("01_welcome"));

    // Without an account: the guest business opens on the home page and its ledger links.
    clickNamed(QStringLiteral("startButton"));
    ASSERT_TRUE(atRoute(QStringLiteral("/home")));
    ASSERT_TRUE(shows(QStringLiteral("Müşteriler")));
    settled();
    shot(QStringLiteral("02_home"));

    clickText(QStringLiteral("Müşteriler"));
    ASSERT_TRUE(atRoute(QStringLiteral("/customers")));
    ASSERT_TRUE(shows(QStringLiteral("Henüz müşteri yok")));
    EXPECT_TRUE(shows(QStringLiteral("TOPLAM ALACAK"))) << "the account-less user owns the books";
    settled();
    shot(QStringLiteral("03_customers_empty"));

    // A customer.
    clickNamed(QStringLiteral("addCustomerButton"));
    ASSERT_TRUE(atRoute(QStringLiteral("/customers/add")));
    settled();
    QQuickItem *name = h.findByObjectName(QStringLiteral("nameField"));
    ASSERT_NE(name, nullptr);
    type(name->property("input").value<QQuickItem *>(), QStringLiteral("Ayşe Yılmaz"));
    shot(QStringLiteral("04_customer_form"));
    clickNamed(QStringLiteral("saveCustomer"));
    ASSERT_TRUE(shows(QStringLiteral("Müşteri eklendi")));
    shot(QStringLiteral("05_customer_added"));

    // "Veresiye Yaz": without products the full form hands over to the quick entry, with the
    // new customer chosen.
    clickText(QStringLiteral("Veresiye Yaz"));
    ASSERT_TRUE(atRoute(QStringLiteral("/transactions/quick")));
    ASSERT_TRUE(shows(QStringLiteral("Ayşe Yılmaz")));
    settled();

    QQuickItem *amount = h.findByObjectName(QStringLiteral("amountField"));
    type(amount, QStringLiteral("150"));
    shot(QStringLiteral("06_quick_entry_150"));
    clickNamed(QStringLiteral("saveDebt"));
    ASSERT_TRUE(shows(QStringLiteral("₺150,00 borç yazıldı — Ayşe Yılmaz: toplam borç ₺150,00")));
    shot(QStringLiteral("07_credit_written"));

    type(amount, QStringLiteral("50"));
    clickNamed(QStringLiteral("savePayment"));
    ASSERT_TRUE(shows(QStringLiteral("Nakit")));
    h.wait(300); // the sheet slides in
    shot(QStringLiteral("08_payment_method"));
    clickText(QStringLiteral("Nakit"));
    ASSERT_TRUE(
        shows(QStringLiteral("Nakit · ₺50,00 ödeme alındı — Ayşe Yılmaz: kalan borç ₺100,00")));
    shot(QStringLiteral("09_payment_taken"));

    // Back in the list: the balance and the receivable total follow the ledger.
    Router::instance().back();
    ASSERT_TRUE(atRoute(QStringLiteral("/customers")));
    ASSERT_TRUE(h.waitFor([&] {
        QQuickItem *tile = h.findByObjectName(QStringLiteral("tileAmount"));
        return tile && tile->property("text").toString() == QStringLiteral("₺100,00");
    }));
    EXPECT_TRUE(shows(QStringLiteral("Ayşe Yılmaz")));
    QQuickItem *receivable = h.findByObjectName(QStringLiteral("receivableCard"));
    ASSERT_NE(receivable, nullptr);
    EXPECT_TRUE(h.waitFor([&] {
        QQuickItem *value = receivable->findChild<QQuickItem *>(QStringLiteral("summaryValue"));
        return value && value->property("text").toString() == QStringLiteral("₺100,00");
    }));
    settled();
    shot(QStringLiteral("10_customers_balance"));

    // The ledger holds one credit and one payment of the account-less user, and the balance.
    const auto sales = ledgerRows(QStringLiteral(
        "SELECT sale_type, total_amount, user_id, needs_sync FROM sales WHERE deleted_at IS NULL "
        "ORDER BY sale_type"));
    ASSERT_EQ(sales.size(), 2);
    EXPECT_EQ(sales[0].value("sale_type").toString(), QStringLiteral("credit"));
    EXPECT_DOUBLE_EQ(sales[0].value("total_amount").toDouble(), 150.0);
    EXPECT_EQ(sales[1].value("sale_type").toString(), QStringLiteral("payment"));
    EXPECT_DOUBLE_EQ(sales[1].value("total_amount").toDouble(), 50.0);
    for (const auto &sale : sales) {
        EXPECT_EQ(sale.value("user_id").toString(), QStringLiteral("guest-local-user"));
        EXPECT_EQ(sale.value("needs_sync").toInt(), 0) << "guest sales stay on this computer";
    }
    const auto customers
        = ledgerRows(QStringLiteral("SELECT name, balance, user_id FROM customers"));
    ASSERT_EQ(customers.size(), 1);
    EXPECT_EQ(customers[0].value("name").toString(), QStringLiteral("Ayşe Yılmaz"));
    EXPECT_DOUBLE_EQ(customers[0].value("balance").toDouble(), 100.0);
    EXPECT_EQ(customers[0].value("user_id").toString(), QStringLiteral("guest-local-user"));
}
