// The entry-method screen as a window shows it. With KP_SCREENSHOT_DIR set it also writes
// pictures of the screen (retail and wholesale, Turkish and English, at 1280x720 and at the
// program's smallest window, 800x600); run under Xvfb with QT_QPA_PLATFORM=xcb for the real look.

#include "core/translation_service.h"
#include "features/ledger/credit_options_state.h"
#include "features/ledger/new_entry_options.h"
#include "features/ledger_screens/screen_fixture.h"
#include "shell/routes/route_table.h"
#include "shell/routes/router.h"
#include "support/qml_harness.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;
using kp::test::ScreenFixture;

namespace {

/// Sets the language for one test and restores Turkish afterwards.
struct Language
{
    // The translation service is one shared instance, so the change reaches whatever asks it for
    // text while this object lives.
    explicit Language(const QString &code)
    {
        TranslationService::instance().setCurrentLanguage(code);
    }
    // Goes back to a fixed "tr", not to the language found on entry. As a destructor it also runs
    // when a failed ASSERT leaves the test early, so later tests still find their Turkish texts.
    ~Language() { TranslationService::instance().setCurrentLanguage(QStringLiteral("tr")); }
};

QStringList shownTexts(const QmlHarness &h)
{
    return h.visibleTexts();
}

} // namespace

TEST(CreditOptionsScreenQml, TheRouteShowsTheScreenOfTheBusinessesMode)
{
    const RoutePlan plan
        = routeTable(QStringLiteral("/transactions/credit-options"), QStringLiteral("c1"));
    EXPECT_EQ(plan.screen, "CreditOptionsScreen");
    EXPECT_EQ(plan.inputs.value("customerId"), "c1");
    EXPECT_FALSE(Router::instance().screenUrl(plan.screen).isEmpty()) << "the screen is built";

    // The texts are compared as whole list entries: "Yaz" must be an entry of its own and is not
    // satisfied by "Tutarı yaz".
    struct Case
    {
        bool wholesale;
        QStringList shown;
        QStringList hidden;
    };
    const Case cases[] = {
        { false,
            { "Veresiye Ekle", "Nasıl yazmak istersiniz?", "Tutarı yaz",
                "Müşteriyi seç, tutarı yaz; ürün isteğe bağlı", "Yaz",
                "Ürünleri listeden seçerek yaz", "Fiş çek", "Barkod" },
            { "Sipariş Ekle", "Sesli veresiye", "Sesli nakit" } },
        { true,
            { "Sipariş Ekle", "Nasıl yazmak istersiniz?", "Yaz",
                "Ürünleri listeden seçerek sipariş yaz", "Fiş çek" },
            { "Tutarı yaz", "Barkod", "Sesli sipariş", "Sesli nakit" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wholesale ? "wholesale" : "retail");
        ScreenFixture f;
        // The mode is set before the screen loads, so each case checks a screen built in that
        // mode, not one switched while shown.
        f.session.setWholesale(c.wholesale);
        QmlHarness h;
        ASSERT_TRUE(h.load("CreditOptionsScreen { anchors.fill: parent }"));
        // "Fiş çek" is in the shown list of both cases, so it can signal readiness for either.
        // Without this wait the hidden checks could pass simply because nothing was there yet.
        ASSERT_TRUE(h.waitFor([&] { return h.findText("Fiş çek") != nullptr; }));
        const QStringList texts = shownTexts(h);
        for (const QString &t : c.shown)
            EXPECT_TRUE(texts.contains(t)) << t.toStdString();
        for (const QString &t : c.hidden)
            EXPECT_FALSE(texts.contains(t)) << t.toStdString();
    }
}

TEST(CreditOptionsScreenQml, CardsOpenTheirScreensAndTheReceiptAsksForTheSource)
{
    ScreenFixture f;
    Router &router = Router::instance();
    // Leaves the options as the only entry, which the depth of 2 after the first card relies on.
    router.resetTo(QStringLiteral("/transactions/credit-options"));
    QmlHarness h;
    ASSERT_TRUE(h.load("CreditOptionsScreen { anchors.fill: parent }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Tutarı yaz") != nullptr; }));
    auto *options = h.root()->findChild<CreditOptionsState *>();
    ASSERT_NE(options, nullptr);
    // The spy counts over the whole test: index 0 is the quick amount, 1 belongs to the receipt
    // steps and 2 is the manual card.
    QSignalSpy opened(options, &ScreenStateBase::navigate);

    h.click(h.findByObjectName("quickAmountTile"));
    EXPECT_EQ(router.currentName(), "/transactions/quick");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_FALSE(opened[0].at(1).isValid()) << "no customer: no argument";
    EXPECT_EQ(router.depth(), 2) << "the options stay underneath";
    router.back();

    h.click(h.findByObjectName("entryMethod_ocr"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Fotoğraf nereden gelsin?") != nullptr; }));
    EXPECT_EQ(router.currentName(), "/transactions/credit-options") << "no route before the choice";
    for (const char *source : { "Bilgisayardan seç", "Toplu fotoğraf" })
        EXPECT_NE(h.findText(QString::fromUtf8(source)), nullptr) << source;
    // The camera item exists even when it is not offered, so the check is on its visibility; it
    // must be found first because the next line dereferences it.
    ASSERT_NE(h.findByObjectName("photoSourceCamera"), nullptr);
    EXPECT_FALSE(h.findByObjectName("photoSourceCamera")->isVisible()) << "no camera on a desktop";
    h.settle(); // the sheet slides in
    h.click(h.findByObjectName("photoSourceBatch"));
    // The route is waited for here, while the plain cards are checked right after their click.
    ASSERT_TRUE(h.waitFor([&] { return router.currentName() == "/batch-upload"; }));
    router.back();
    h.settle(); // the sheet slides out

    h.click(h.findByObjectName("entryMethod_manual"));
    EXPECT_EQ(router.currentName(), "/transactions/add");
    ASSERT_EQ(opened.size(), 3);
    const QVariantMap argument = opened[2].at(1).toMap();
    // The key is checked first because value() on a missing key also gives a null QVariant, and
    // the next check would pass without it.
    EXPECT_TRUE(argument.contains("customerId"));
    EXPECT_TRUE(argument.value("customerId").isNull()) << "the manual way carries a null customer";
    EXPECT_EQ(argument.value("asOrder"), false);
    // The router outlives this test, so it is not left on the entry route.
    router.resetTo(QStringLiteral("/home"));
}

TEST(CreditOptionsScreenQml, Screenshots)
{
    const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "KP_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    for (const QString &language : { QStringLiteral("tr"), QStringLiteral("en") }) {
        // Declared outside the inner loops, so the language is set before each screen loads and
        // holds until its harness is gone.
        Language chosen(language);
        for (bool wholesale : { false, true }) {
            for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
                ScreenFixture f;
                f.session.setWholesale(wholesale);
                QmlHarness h(size);
                ASSERT_TRUE(h.load("CreditOptionsScreen { anchors.fill: parent }"));
                h.settle();
                // For example credit_options_retail_tr_1280x720.png; two languages, two modes and
                // two sizes give eight such pictures.
                const QString name = QStringLiteral("%1/credit_options_%2_%3_%4x%5.png")
                                         .arg(dir, wholesale ? "wholesale" : "retail", language)
                                         .arg(size.width())
                                         .arg(size.height());
                ASSERT_TRUE(h.grab().save(name));
                // The sheet's file name carries only the language, so one mode and size is chosen;
                // more would overwrite the same file. It comes after the plain picture because the
                // click changes the screen.
                if (!wholesale && size.width() == 1280) {
                    h.click(h.findByObjectName("entryMethod_ocr"));
                    h.settle();
                    ASSERT_TRUE(
                        h.grab().save(QStringLiteral("%1/credit_options_photo_source_%2.png")
                                          .arg(dir, language)));
                }
            }
        }
    }
}
