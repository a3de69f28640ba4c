// The intro slides: the page state without a window, and the screen offscreen.

#include "core/preferences.h"
#include "core/translation_service.h"
#include "features/home/onboarding_slides.h"
#include "shell/routes/router.h"
#include "support/qml_harness.h"

#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

// Checks the intro slides first as a plain OnboardingSlides object and then as the loaded screen.
// The object tests move the page index and read back labels, signals and the stored flag, with
// local preferences where a flag is written. The screen test clicks through the same pages with
// the global Router and Preferences in place, and checks that finishing leaves the welcome route
// current. The last test looks up the English texts of the desktop pages.
TEST(OnboardingSlidesState, EachPageTellsItsButtonAndWhetherSkipActs)
{
    struct Case
    {
        int index;
        const char *button;
        bool skip;
    };
    // Skip is offered exactly where the page is not the last, which is why the loop can expect
    // onLastPage() to be the opposite of skip.
    const Case cases[] = {
        { 0, "Devam", true },
        { 1, "Devam", true },
        { 2, "Devam", true },
        { 3, "Başlayalım", false },
    };
    OnboardingSlides slides;
    ASSERT_EQ(slides.pages()->count(), 4);
    EXPECT_EQ(slides.currentIndex(), 0);
    for (const Case &c : cases) {
        slides.setCurrentIndex(c.index);
        EXPECT_EQ(slides.buttonLabel(), QString::fromUtf8(c.button)) << c.index;
        EXPECT_EQ(slides.skipAvailable(), c.skip) << c.index;
        EXPECT_EQ(slides.onLastPage(), !c.skip) << c.index;
    }
    // Indexes outside 0 to 3 are pulled to the nearest end: 9 becomes 3 and -2 becomes 0.
    slides.setCurrentIndex(9);
    EXPECT_EQ(slides.currentIndex(), 3) << "clamped to the last page";
    slides.setCurrentIndex(-2);
    EXPECT_EQ(slides.currentIndex(), 0);
}

TEST(OnboardingSlidesState, TheSecondPageFitsThePlatform)
{
    const auto desktop = onboardingPages(true);
    const auto phone = onboardingPages(false);
    ASSERT_EQ(desktop.size(), 4);
    ASSERT_EQ(phone.size(), 4);
    EXPECT_EQ(desktop[1].title, u"Kasadan yönetin");
    EXPECT_EQ(desktop[1].pointLabels,
        QStringList({ QStringLiteral("Kasa"), QStringLiteral("Hızlı ürün"),
            QStringLiteral("Ortak hesap") }));
    EXPECT_EQ(phone[1].title, u"Konuşun, kaydetsin");
    // The titles differ between the platforms on the second page, index 1; the other three have to
    // stay the same.
    for (int i : { 0, 2, 3 })
        EXPECT_EQ(desktop[i].title, phone[i].title) << i;
    for (const OnboardingPage &page : desktop) {
        EXPECT_EQ(page.pointLabels.size(), 3) << page.title.toStdString();
        EXPECT_EQ(page.pointIcons.size(), 3) << page.title.toStdString();
        // Ignoring case also catches the word at the start of a sentence, and a substring match
        // catches it with Turkish suffixes.
        EXPECT_FALSE(page.text.contains(QStringLiteral("telefon"), Qt::CaseInsensitive))
            << "the desktop pages speak of this computer and other devices: "
            << page.text.toStdString();
    }
    OnboardingSlides slides; // this program runs on the desktop
    EXPECT_EQ(slides.pages()->row(1).title, u"Kasadan yönetin");
}

TEST(OnboardingSlidesState, ThePageChangesOnlyWhenItMovesAndSwipingBackIsAChange)
{
    OnboardingSlides slides;
    QSignalSpy changed(&slides, &OnboardingSlides::currentIndexChanged);
    slides.advance();
    slides.advance();
    EXPECT_EQ(slides.currentIndex(), 2);
    slides.setCurrentIndex(2); // the view settling on the same page
    // Two advances gave two signals, and setting page 2 again added none. A repeated signal here
    // would mean that the view's own settling counts as a page change.
    EXPECT_EQ(changed.size(), 2);
    slides.setCurrentIndex(1); // a swipe back from page 3 to page 2
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(slides.currentIndex(), 1);
}

TEST(OnboardingSlidesState, FinishingOrSkippingStoresTheFlagOnceAndAsksForTheWelcome)
{
    struct Case
    {
        const char *how;
        std::function<void(OnboardingSlides &)> act;
        // The expected number of welcome requests. It also decides the flag check: above zero the
        // flag must be stored as true, at zero its key must be absent.
        int welcomes;
    };
    const Case cases[] = {
        { "skip on the first page", [](OnboardingSlides &s) { s.skip(); }, 1 },
        { "button on the last page",
            [](OnboardingSlides &s) {
                // Three calls move from page 0 to page 3, and the fourth, made on the last page,
                // finishes.
                for (int i = 0; i < 4; ++i)
                    s.advance();
            },
            1 },
        { "skip on the last page",
            [](OnboardingSlides &s) {
                // Skip does not act on the last page, so this case expects neither a signal nor a
                // stored flag.
                s.setCurrentIndex(3);
                s.skip();
            },
            0 },
        { "button pressed twice at the end",
            [](OnboardingSlides &s) {
                s.setCurrentIndex(3);
                // The first call finishes the intro; the second must not ask for the welcome
                // again.
                s.advance();
                s.advance();
            },
            1 },
    };
    for (const Case &c : cases) {
        // A new store for each case keeps a flag written by an earlier one from satisfying the
        // check.
        MemoryPreferences preferences;
        OnboardingSlides slides;
        slides.setPreferences([&]() -> Preferences & { return preferences; });
        QSignalSpy welcome(&slides, &OnboardingSlides::welcomeRequested);
        c.act(slides);
        EXPECT_EQ(welcome.size(), c.welcomes) << c.how;
        // This checks that the key exists at all, so a stored false would also fail the case that
        // expects nothing.
        EXPECT_EQ(preferences.contains(OnboardingSlides::seenKey), c.welcomes > 0) << c.how;
        if (c.welcomes > 0) {
            EXPECT_TRUE(preferences.value(OnboardingSlides::seenKey).toBool()) << c.how;
        }
    }
}

TEST(OnboardingScreenView, TheButtonWalksThePagesAndTheEndReplacesTheSlidesByTheWelcome)
{
    auto preferences = std::make_shared<MemoryPreferences>();
    // The screen is given no preferences of its own here, so the flag is expected in the global
    // store, which has to be in place before loading.
    Preferences::setInstance(preferences);
    const auto cleanUp = qScopeGuard([] { Preferences::setInstance(nullptr); });
    Router &router = Router::instance();
    // The router is shared by the whole program, so its stack is set first: the welcome at the
    // bottom and the intro on top. When the intro goes, "/" is what must remain.
    router.resetTo(QStringLiteral("/"));
    router.push(QStringLiteral("/onboarding"));

    QmlHarness harness(QSize(1280, 720));
    ASSERT_TRUE(harness.load(QStringLiteral("OnboardingScreen { anchors.fill: parent }")))
        << harness.errors().toStdString();
    harness.settle();
    QQuickItem *next = harness.findByObjectName(QStringLiteral("nextButton"));
    QQuickItem *skip = harness.findByObjectName(QStringLiteral("skipButton"));
    QQuickItem *pager = harness.findByObjectName(QStringLiteral("pager"));
    ASSERT_TRUE(next && skip && pager);
    const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
    const auto dotWidth = [&](int i) {
        return harness.findByObjectName(QStringLiteral("pageDot%1").arg(i))->width();
    };

    for (int page = 0; page < 4; ++page) {
        harness.settle(); // the page move and the dots
        if (!dir.isEmpty())
            harness.grab().save(
                QDir(dir).filePath(QStringLiteral("onboarding_%1.png").arg(page + 1)));
        // The pager scrolls by one full width per page, so a pager 1280 wide stands at 2560 on
        // page index 2. One pixel of tolerance absorbs rounding.
        EXPECT_NEAR(pager->property("contentX").toReal(), page * pager->width(), 1.0) << page;
        // The current page's dot is 24 wide and the others 12, so exactly one wide dot shows, at
        // the page's own position.
        for (int dot = 0; dot < 4; ++dot)
            EXPECT_EQ(dotWidth(dot), dot == page ? 24 : 12) << page << " " << dot;
        EXPECT_EQ(skip->isVisible(), page < 3) << page;
        EXPECT_EQ(next->property("text").toString(), page < 3 ? u"Devam" : u"Başlayalım");
        if (page < 3)
            harness.click(next);
    }
    harness.click(skip); // hidden on the last page: nothing happens
    EXPECT_TRUE(router.hasRoute(QStringLiteral("/onboarding")));
    // Checking that the flag is still absent proves that the next click, not the walk through the
    // pages, is what stores it.
    EXPECT_FALSE(preferences->contains(QStringLiteral("has_seen_onboarding")));

    harness.click(next);
    EXPECT_FALSE(router.hasRoute(QStringLiteral("/onboarding")));
    EXPECT_EQ(router.currentName(), u"/");
    EXPECT_TRUE(preferences->value(QStringLiteral("has_seen_onboarding")).toBool());
}

TEST(OnboardingTexts, TheFeaturesOwnEnglishTablesAreRead)
{
    // Tables named after their feature and round ("en20_onboarding.json", "en_...") are read
    // along with the four shared ones.
    const TranslationService &texts = TranslationService::instance();
    EXPECT_EQ(texts.lookupText(QStringLiteral("Başlayalım"), QStringLiteral("en")), u"Let's start");
    EXPECT_EQ(texts.lookupText(QStringLiteral("Kasadan yönetin"), QStringLiteral("en")),
        u"Run it from the till");
    // The Turkish text is itself the lookup key, so asking for Turkish gives it back unchanged.
    EXPECT_EQ(texts.lookupText(QStringLiteral("Başlayalım"), QStringLiteral("tr")), u"Başlayalım");
    for (const OnboardingPage &page : onboardingPages(true)) {
        // A result equal to the key counts as untranslated. With three labels per page this covers
        // five texts on each of the four desktop pages.
        for (const QString &key : QStringList { page.title, page.text } + page.pointLabels)
            EXPECT_NE(texts.lookupText(key, QStringLiteral("en")), key) << key.toStdString();
    }
}
