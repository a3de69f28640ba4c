// The e-Arşiv trial in the program's own window: AppRoot with the real start-up and a real
// ledger. While e-invoicing answers no (as it does in this program) the order detail shows no
// e-Arşiv opener; answering yes, the opener appears on a delivered order and opens the e-Arşiv
// screen over it, whose draft goes to the stand-in portal and whose approved invoice is shared as
// a PDF on the Desktop. Run at the usual window size and at the smallest one.
//
// When KP_SCREENSHOT_DIR names a folder, a picture of every step is saved there; run under
// Xvfb with QT_QPA_PLATFORM=xcb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/earsiv QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_einvoice_walk

#include "features/einvoice/einvoice_availability.h"
#include "features/einvoice/portal_bridge.h"
#include "features/einvoice/stand_in_portal.h"
#include "support/window_walk.h"

#include <QDirIterator>

using namespace kp;

namespace {

using test::kStartMs;
using test::kStepMs;

class EArsivWalk : public test::WindowWalk
{
protected:
    void SetUp() override
    {
        test::allowWebEngineAsRootInTests();
        webEngineBefore = webEngineLoaded();
        WindowWalk::SetUp();
    }
    static bool webEngineLoaded()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngine");
    }
    /// An earlier walk of this process showed the e-Arşiv screen (its library stays loaded).
    bool webEngineBefore = false;
    void TearDown() override
    {
        setEInvoiceAvailableQuery({});
        WindowWalk::TearDown();
    }

    /// The program started, a shop made, and a delivered order of a dealer in the ledger.
    void openDeliveredOrder()
    {
        ASSERT_NO_FATAL_FAILURE(openGuestShop(QStringLiteral("Ayşe’nin Toptan Gıda")));

        const auto businesses = ledgerRows(QStringLiteral("SELECT id FROM businesses LIMIT 1"));
        ASSERT_EQ(businesses.size(), 1);
        const QString business = businesses.first().at(0).toString();
        ledgerRows(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, address) "
                                  "VALUES ('c1', 'guest-local-user', ?, 'Bakkal Ali Yılmaz', "
                                  "'Çarşı Cad. 12')"),
            { business });
        ledgerRows(QStringLiteral("INSERT INTO orders (id, user_id, business_id, customer_id, "
                                  "order_number, status, total_amount) VALUES ('o1', "
                                  "'guest-local-user', ?, 'c1', 'SIP-1042', 'delivered', 480)"),
            { business });
        ledgerRows(
            QStringLiteral("INSERT INTO order_items (id, user_id, business_id, order_id, "
                           "product_name, quantity, unit, unit_price, total_amount) VALUES "
                           "('i1', 'guest-local-user', ?, 'o1', 'Un 25 kg', 2, 'çuval', "
                           "180, 360), ('i2', 'guest-local-user', ?, 'o1', 'Çay Filiz 1 kg', "
                           "1, 'paket', 120, 120)"),
            { business, business });
        Router::instance().push(QStringLiteral("/orders/detail"), QStringLiteral("o1"));
        ASSERT_TRUE(atRoute(QStringLiteral("/orders/detail")));
        settled();
        ASSERT_TRUE(shows(QStringLiteral("Un 25 kg")));
    }
};

} // namespace

TEST_P(EArsivWalk, TheOpenerStaysHiddenWhileEInvoicingAnswersNo)
{
    openDeliveredOrder();
    // The answer has come (the share action beside it is laid out) and it was no.
    QQuickItem *opener = nullptr;
    ASSERT_TRUE(h->waitFor([&] {
        for (QQuickItem *item :
            h->root()->findChildren<QQuickItem *>(QStringLiteral("eArsivOpener")))
            opener = item;
        return opener != nullptr;
    }));
    h->settle();
    EXPECT_FALSE(opener->isVisible());
    shot(QStringLiteral("00_order_without_opener"));
    // Holding the opener loads no Qt WebEngine; only the e-Arşiv screen does (told only
    // where no earlier walk of the process showed that screen).
    ASSERT_TRUE(QFile::exists(QStringLiteral("/proc/self/maps")));
    if (!webEngineBefore) {
        EXPECT_FALSE(webEngineLoaded());
    }
}

TEST_P(EArsivWalk, ADeliveredOrderIsDraftedOnThePortalAndSharedAsPdf)
{
    test::StandInPortal portal;
    ASSERT_TRUE(portal.isRunning()) << qPrintable(portal.errors());
    Preferences::instance().setValue(
        QString::fromLatin1(kPortalTestAddressKey), portal.url().toString());
    setEInvoiceAvailableQuery([]() -> QCoro::Task<bool> { co_return true; });
    openDeliveredOrder();
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("eArsivOpener")) != nullptr; }));
    shot(QStringLiteral("01_order_with_opener"));
    clickNamed(QStringLiteral("eArsivOpener"));
    ASSERT_TRUE(popupShown(QStringLiteral("eArsivScreenPopup")));
    ASSERT_TRUE(shows(QStringLiteral("e-Arşiv fatura (deneme)")));
    ASSERT_TRUE(shows(QStringLiteral("Ad soyad")));
    ASSERT_TRUE(shows(QStringLiteral("GİB'e giriş yap, 1 taslak oluştur")));
    shot(QStringLiteral("02_single_order_form"));

    // Ten digits make the buyer a company: the title and the tax office follow the typing.
    type(input(QStringLiteral("taxNumberField")), QStringLiteral("1234567890"));
    ASSERT_TRUE(shows(QStringLiteral("Firma unvanı")));
    ASSERT_TRUE(shown(QStringLiteral("taxOfficeField")) != nullptr);
    ASSERT_TRUE(shows(QStringLiteral("⚠ Vergi dairesi boş")));
    EXPECT_FALSE(shown(QStringLiteral("signInButton"))->isEnabled());
    shot(QStringLiteral("03_company_without_tax_office"));
    type(input(QStringLiteral("taxOfficeField")), QStringLiteral("Kadıköy"));
    type(input(QStringLiteral("titleField")), QStringLiteral("Ali Yılmaz Gıda Ltd. Şti."));
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("signInButton"))->isEnabled(); }));
    shot(QStringLiteral("04_company_complete"));

    // Signing in opens the portal; once it is ready the draft is created there.
    clickNamed(QStringLiteral("signInButton"));
    ASSERT_TRUE(shows(QStringLiteral("GİB e-Arşiv")));
    ASSERT_TRUE(h->waitFor(
        [&] {
            QQuickItem *banner = shown(QStringLiteral("bannerText"));
            return banner
                && banner->property("text").toString().startsWith(
                    QStringLiteral("1 taslak hazır."));
        },
        30000));
    const QJsonArray drafts = portal.control(QStringLiteral("/control/state"))[u"drafts"].toArray();
    ASSERT_EQ(drafts.size(), 1);
    const QString uuid = drafts.first().toString();
    EXPECT_EQ(Preferences::instance().string(QStringLiteral("gib_fatura_ettn_o1")), uuid);
    shot(QStringLiteral("05_draft_created"));

    // The user approves it on the portal; "PDF paylaş" puts the invoice on the Desktop.
    portal.control(QStringLiteral("/control/approve?ettn=") + uuid);
    clickNamed(QStringLiteral("sharePdfButton"));
    ASSERT_TRUE(shows(QStringLiteral("1 fatura hazır."), 30000));
    QString saved;
    ASSERT_TRUE(h->waitFor(
        [&] {
            QDirIterator it(home.file(QStringLiteral("HOME")),
                { QStringLiteral("faturalar_*.pdf") }, QDir::Files, QDirIterator::Subdirectories);
            if (it.hasNext())
                saved = it.next();
            return !saved.isEmpty();
        },
        30000));
    EXPECT_TRUE(QFileInfo(saved).fileName().contains(
        QRegularExpression(QStringLiteral("^faturalar_\\d{13}\\.pdf$"))))
        << qPrintable(saved);
    shot(QStringLiteral("06_invoice_shared"));

    // Escape closes the screen; the order stays open below it.
    QTest::keyClick(h->root()->window(), Qt::Key_Escape);
    ASSERT_TRUE(popupClosed(QStringLiteral("eArsivScreenPopup")));
    EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/orders/detail"));
}

TEST_P(EArsivWalk, TheRouteDayOpensTheOpenOrdersOfItsStops)
{
    setEInvoiceAvailableQuery([]() -> QCoro::Task<bool> { co_return true; });
    openDeliveredOrder();
    const auto businesses = ledgerRows(QStringLiteral("SELECT id FROM businesses LIMIT 1"));
    const QString business = businesses.first().at(0).toString();
    const QString today = QString::number(QDate::currentDate().dayOfWeek());
    // Two dealers due today, each with an open order; the third order is delivered already.
    ledgerRows(
        QStringLiteral("UPDATE customers SET visit_days = ?, route_order = 1 WHERE id = 'c1'"),
        { today });
    ledgerRows(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, tax_number, "
                              "visit_days, route_order) VALUES ('c2', 'guest-local-user', ?, "
                              "'Güneş Gıda Pazarlama', '1234567890', ?, 2)"),
        { business, today });
    ledgerRows(QStringLiteral("INSERT INTO orders (id, user_id, business_id, customer_id, "
                              "order_number, status, total_amount) VALUES "
                              "('o2', 'guest-local-user', ?, 'c1', 'SIP-1043', 'ready', 90), "
                              "('o3', 'guest-local-user', ?, 'c2', 'SIP-1044', 'draft', 300)"),
        { business, business });
    ledgerRows(
        QStringLiteral("INSERT INTO order_items (id, user_id, business_id, order_id, "
                       "product_name, quantity, unit, unit_price, total_amount) VALUES "
                       "('i3', 'guest-local-user', ?, 'o2', 'Şeker 5 kg', 1, 'paket', 90, 90), "
                       "('i4', 'guest-local-user', ?, 'o3', 'Pirinç 1 kg', 10, 'paket', 30, 300)"),
        { business, business });
    Router::instance().push(QStringLiteral("/orders/route-day"));
    ASSERT_TRUE(atRoute(QStringLiteral("/orders/route-day")));
    settled();
    ASSERT_TRUE(shows(QStringLiteral("Güneş Gıda Pazarlama")));
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("eArsivOpener")) != nullptr; }));
    shot(QStringLiteral("10_route_day_with_opener"));
    clickNamed(QStringLiteral("eArsivOpener"));
    ASSERT_TRUE(popupShown(QStringLiteral("eArsivScreenPopup")));
    ASSERT_TRUE(shows(QStringLiteral("Faturaları hazırla (deneme)")));
    // The two open orders; the delivered one is not among them. The company without a tax
    // office cannot be chosen.
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("listHeader")) != nullptr; }));
    EXPECT_TRUE(shown(QStringLiteral("listHeader"))
                    ->property("text")
                    .toString()
                    .startsWith(QStringLiteral("2 sipariş · seçili toplam ")));
    ASSERT_TRUE(shows(QStringLiteral("Güneş Gıda Pazarlama")));
    EXPECT_FALSE(shown(QStringLiteral("rowCheck1"))->isEnabled());
    EXPECT_TRUE(shown(QStringLiteral("rowSubtitle1"))
                    ->property("text")
                    .toString()
                    .endsWith(QStringLiteral("Bayi kartında eksik: Vergi dairesi boş")));
    EXPECT_TRUE(shows(QStringLiteral("GİB'e giriş yap, 1 taslak oluştur")));
    clickNamed(QStringLiteral("rowExpand0"));
    ASSERT_TRUE(shows(QStringLiteral("Şeker 5 kg")));
    shot(QStringLiteral("11_route_day_orders"));
    QTest::keyClick(h->root()->window(), Qt::Key_Escape);
    ASSERT_TRUE(popupClosed(QStringLiteral("eArsivScreenPopup")));
    EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/orders/route-day"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, EArsivWalk, test::walkSizes(), test::sizeName);
