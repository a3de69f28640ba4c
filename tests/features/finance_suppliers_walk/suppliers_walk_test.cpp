// A shop's supplier debt end to end, as the program runs: AppRoot with the real start-up, a real
// encrypted ledger in a private folder, no account. Goods arrive on credit from a wholesaler
// (the goods receipt writes the debt), the shop pays part of it on the suppliers screen, and the
// supplier's statement lists both; the ledger holds exactly those rows. Run at the usual window
// size and at the smallest one the program allows.
//
// When KP_SCREENSHOT_DIR names a folder, a picture of every step is saved there; run under
// Xvfb with QT_QPA_PLATFORM=xcb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/suppliers QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_finance_suppliers_walk

#include "core/preferences.h"
#include "database/db_open_gate.h"
#include "database/sqlite_connection.h"
#include "shell/routes/router.h"
#include "support/qml_harness.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

namespace {

constexpr int kStartMs = 30000;
constexpr int kStepMs = 10000;

class SuppliersWalk : public ::testing::TestWithParam<QSize>
{
protected:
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
        h = std::make_unique<QmlHarness>(GetParam());
    }

    bool shows(const QString &text, int timeoutMs = kStepMs)
    {
        return h->waitFor([&] { return h->findText(text) != nullptr; }, timeoutMs);
    }
    bool atRoute(const QString &name)
    {
        return h->waitFor([&] { return Router::instance().currentName() == name; }, kStepMs);
    }
    void settled()
    {
        QQuickItem *stack = nullptr;
        for (QQuickItem *item : h->root()->findChildren<QQuickItem *>())
            if (item->inherits("QQuickStackView"))
                stack = item;
        ASSERT_NE(stack, nullptr);
        EXPECT_TRUE(h->waitFor([&] { return !stack->property("busy").toBool(); }));
        h->settle();
    }
    /// The last item of that name that is shown (a sheet's copy over the page's).
    QQuickItem *shown(const QString &name)
    {
        QQuickItem *found = nullptr;
        QList<QQuickItem *> pending { h->root()->window()->contentItem() };
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (item->objectName() == name && item->isVisible())
                found = item;
            pending << item->childItems();
        }
        return found;
    }
    void clickNamed(const QString &name)
    {
        QQuickItem *item = nullptr;
        ASSERT_TRUE(h->waitFor([&] { return (item = shown(name)) != nullptr; }, kStepMs))
            << name.toStdString();
        reveal(item);
        inView(item);
        h->click(item);
    }
    void inView(QQuickItem *item)
    {
        EXPECT_TRUE(h->waitFor([&] {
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
        h->settle();
    }
    /// Clicks the field, empties it and types the text key by key, as a user would.
    void type(QQuickItem *field, const QString &text)
    {
        ASSERT_NE(field, nullptr);
        reveal(field);
        h->click(field);
        ASSERT_TRUE(h->waitFor([&] { return field->hasActiveFocus(); }));
        field->setProperty("text", QString());
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(field->window(), &press);
            QCoreApplication::sendEvent(field->window(), &release);
        }
        h->settle();
    }
    bool focusIn(const QString &objectName) const
    {
        for (QQuickItem *item = h->root()->window()->activeFocusItem(); item;
             item = item->parentItem())
            if (item->objectName() == objectName)
                return true;
        return false;
    }
    /// Types into the focused field, key by key.
    void typeKeys(const QString &text)
    {
        for (const QChar c : text) {
            QTest::sendKeyEvent(
                QTest::Press, h->root()->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(
                QTest::Release, h->root()->window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        h->settle();
    }
    QQuickItem *input(const QString &name)
    {
        QQuickItem *field = shown(name);
        if (field && field->property("input").isValid())
            return field->property("input").value<QQuickItem *>();
        return field;
    }
    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        h->settle();
        const QSize size = GetParam();
        EXPECT_TRUE(h->grab().save(
            QStringLiteral("%1/%2-%3x%4.png").arg(dir, name).arg(size.width()).arg(size.height())));
    }
    QVector<db::Row> ledgerRows(const QString &sql, const QVariantList &args = {})
    {
        return db::requireDatabase().runSync(
            [sql, args](db::SqliteConnection &c) { return c.query(sql, args); });
    }
    QObject *popup(const QString &objectName) const
    {
        QQuickWindow *window = h->root()->window();
        for (QObject *from : { static_cast<QObject *>(h->root()),
                 static_cast<QObject *>(window->contentItem()), static_cast<QObject *>(window) }) {
            const auto found = from->findChildren<QObject *>(objectName);
            if (!found.isEmpty())
                return found.last();
        }
        return nullptr;
    }
    bool popupShown(const QString &objectName)
    {
        return h->waitFor(
            [&] {
                QObject *p = popup(objectName);
                return p && p->property("opened").toBool();
            },
            kStepMs);
    }
    bool popupClosed(const QString &objectName)
    {
        return h->waitFor(
            [&] {
                QObject *p = popup(objectName);
                return !p || !p->property("visible").toBool();
            },
            kStepMs);
    }

    kp::test::TempDir home;
    std::unique_ptr<QmlHarness> h;
};

} // namespace

TEST_P(SuppliersWalk, GoodsOnCreditThenAPartPaymentThenTheStatement)
{
    ASSERT_TRUE(h->load(QStringLiteral("AppRoot { anchors.fill: parent }")))
        << h->errors().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("Hemen Başla"), kStartMs));
    settled();
    clickNamed(QStringLiteral("startButton"));
    ASSERT_TRUE(shows(QStringLiteral("Dükkânınızın adı ne?")));
    ASSERT_TRUE(h->waitFor([&] { return focusIn(QStringLiteral("shopNameField")); }, kStepMs));
    typeKeys(QStringLiteral("Ayşe’nin Bakkalı"));
    clickNamed(QStringLiteral("shopSaveButton"));
    ASSERT_TRUE(atRoute(QStringLiteral("/settings/home-features")));
    settled();
    clickNamed(QStringLiteral("preset_all"));
    clickNamed(QStringLiteral("presetSaveButton"));
    ASSERT_TRUE(atRoute(QStringLiteral("/home")));
    settled();

    // A product on the shelf, then the goods receipt for it, from a wholesaler, on credit.
    const auto businesses = ledgerRows(QStringLiteral("SELECT id FROM businesses LIMIT 1"));
    ASSERT_EQ(businesses.size(), 1);
    const QString business = businesses.first().at(0).toString();
    ASSERT_FALSE(business.isEmpty());
    ledgerRows(QStringLiteral("INSERT INTO products (id, user_id, business_id, name, sale_price, "
                              "purchase_price, stock_quantity) VALUES ('tea', 'guest-local-user', "
                              "?, 'Çay Filiz 1 kg', 180, 150, 4)"),
        { business });
    Router::instance().push(QStringLiteral("/stock/quick-entry"), QStringLiteral("tea"));
    ASSERT_TRUE(atRoute(QStringLiteral("/stock/quick-entry")));
    settled();
    ASSERT_TRUE(
        h->waitFor([&] { return shown(QStringLiteral("lineQuantity")) != nullptr; }, kStepMs));
    shot(QStringLiteral("00_receipt_opened"));
    type(shown(QStringLiteral("lineQuantity")), QStringLiteral("10"));
    type(shown(QStringLiteral("linePrice")), QStringLiteral("142,50"));
    type(input(QStringLiteral("newSupplierField")), QStringLiteral("Merkez Toptan Gıda"));
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("debtCheck")) != nullptr; }, kStepMs));
    clickNamed(QStringLiteral("debtCheck"));
    ASSERT_TRUE(h->waitFor(
        [&] { return shown(QStringLiteral("debtCheck"))->property("checked").toBool(); }));
    shot(QStringLiteral("01_goods_receipt_on_credit"));
    clickNamed(QStringLiteral("saveEntry"));
    ASSERT_TRUE(popupShown(QStringLiteral("stockEntryResultSheet")));
    shot(QStringLiteral("02_receipt_booked"));
    clickNamed(QStringLiteral("resultSupplier"));
    ASSERT_TRUE(atRoute(QStringLiteral("/suppliers")));
    settled();

    // The supplier's card and the total: ₺1.425,00 owed.
    ASSERT_TRUE(shows(QStringLiteral("Merkez Toptan Gıda")));
    ASSERT_TRUE(h->waitFor([&] {
        QQuickItem *amount = shown(QStringLiteral("supplierTotalAmount"));
        return amount && amount->property("text").toString() == QStringLiteral("₺1.425,00");
    })) << "the goods receipt's debt is on the suppliers screen";
    EXPECT_TRUE(shows(QStringLiteral("Toplam mal: ₺1.425,00  ·  Ödenen: ₺0,00")));
    shot(QStringLiteral("03_suppliers_debt"));

    // A part payment; a wrong amount first.
    clickNamed(QStringLiteral("addPayment"));
    ASSERT_TRUE(popupShown(QStringLiteral("supplierEntrySheet")));
    type(input(QStringLiteral("supplierAmountField")), QStringLiteral("0"));
    clickNamed(QStringLiteral("saveSupplierEntry"));
    ASSERT_TRUE(shows(QStringLiteral("Bir tutar yazın")));
    shot(QStringLiteral("04_payment_refused"));
    type(input(QStringLiteral("supplierAmountField")), QStringLiteral("425"));
    type(input(QStringLiteral("supplierEntryNote")), QStringLiteral("elden nakit"));
    shot(QStringLiteral("05_payment_typed"));
    clickNamed(QStringLiteral("saveSupplierEntry"));
    ASSERT_TRUE(shows(QStringLiteral("Borçtan düşüldü")));
    ASSERT_TRUE(popupClosed(QStringLiteral("supplierEntrySheet")));
    ASSERT_TRUE(h->waitFor([&] {
        QQuickItem *amount = shown(QStringLiteral("supplierTotalAmount"));
        return amount && amount->property("text").toString() == QStringLiteral("₺1.000,00");
    }));
    EXPECT_TRUE(shows(QStringLiteral("Toplam mal: ₺1.425,00  ·  Ödenen: ₺425,00")));
    shot(QStringLiteral("06_after_part_payment"));

    // The statement: the payment, then the debt.
    clickNamed(QStringLiteral("showStatement"));
    ASSERT_TRUE(popupShown(QStringLiteral("supplierStatementSheet")));
    ASSERT_TRUE(shows(QStringLiteral("Merkez Toptan Gıda — hesap dökümü")));
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("statementRow1")) != nullptr; }));
    EXPECT_TRUE(shows(QStringLiteral("-₺425,00")));
    EXPECT_TRUE(shows(QStringLiteral("+₺1.425,00")));
    shot(QStringLiteral("07_statement"));

    // Escape closes the statement and leaves the screen as it was.
    QTest::keyClick(h->root()->window(), Qt::Key_Escape);
    ASSERT_TRUE(popupClosed(QStringLiteral("supplierStatementSheet")));
    EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/suppliers"));

    const auto entries = ledgerRows(
        QStringLiteral("SELECT entry_type, amount, needs_sync, notes FROM supplier_payments "
                       "WHERE deleted_at IS NULL ORDER BY entry_type"));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].value("entry_type").toString(), QStringLiteral("debt"));
    EXPECT_DOUBLE_EQ(entries[0].value("amount").toDouble(), 1425);
    EXPECT_EQ(entries[1].value("entry_type").toString(), QStringLiteral("payment"));
    EXPECT_DOUBLE_EQ(entries[1].value("amount").toDouble(), 425);
    EXPECT_EQ(entries[1].value("notes").toString(), QStringLiteral("elden nakit"));
    for (const auto &e : entries)
        EXPECT_EQ(e.value("needs_sync").toInt(), 0) << "the account-less shop's rows stay here";
    EXPECT_EQ(
        ledgerRows(QStringLiteral("SELECT COUNT(*) FROM suppliers")).first().at(0).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SuppliersWalk, ::testing::Values(QSize(1280, 720), QSize(800, 600)),
    [](const ::testing::TestParamInfo<QSize> &info) {
        return QStringLiteral("w%1x%2")
            .arg(info.param.width())
            .arg(info.param.height())
            .toStdString();
    });
