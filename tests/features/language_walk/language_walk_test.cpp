// A switch of language as the program runs: AppRoot with the real start-up, a real encrypted
// ledger in a private folder, no account. The shop owner picks English in the settings; the
// screen made before the switch reads in English when the owner goes back to it, the kit's
// components (the empty notes list's title, message and button) included. Run at the usual window
// size and at the smallest one.
//
// When KP_SCREENSHOT_DIR names a folder, a picture of every step is saved there; run under
// Xvfb with QT_QPA_PLATFORM=xcb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/lang QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_language_walk

#include "core/translation_service.h"
#include "support/qstring_printing.h"
#include "support/window_walk.h"

using namespace kp;

namespace {

using test::kStartMs;
using test::kStepMs;

class LanguageWalk : public test::WindowWalk
{
protected:
    void TearDown() override
    {
        TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    }
    QString textOf(const QString &objectName)
    {
        QQuickItem *item = shown(objectName);
        return item ? item->property("text").toString() : QString();
    }
};

} // namespace

TEST_P(LanguageWalk, ChoosingEnglishInTheSettingsTurnsTheKitTextsOfAnOpenScreenToEnglish)
{
    ASSERT_NO_FATAL_FAILURE(openGuestShop(QStringLiteral("Ayşe’nin Bakkalı")));

    // The notes list, empty, in Turkish first; it stays made under the settings.
    Router::instance().push(QStringLiteral("/notes"));
    ASSERT_TRUE(atRoute(QStringLiteral("/notes")));
    settled();
    ASSERT_TRUE(shows(QStringLiteral("Henüz not yok")));
    EXPECT_TRUE(shows(QStringLiteral("İlk notunuzu ekleyerek başlayın")));
    shot(QStringLiteral("01_notes_turkish"));

    // English, chosen in the settings' own dialog.
    Router::instance().push(QStringLiteral("/settings"));
    ASSERT_TRUE(atRoute(QStringLiteral("/settings")));
    settled();
    clickNamed(QStringLiteral("settingsLanguage"));
    ASSERT_TRUE(popupShown(QStringLiteral("languageDialog")));
    QQuickItem *english = nullptr;
    ASSERT_TRUE(h->waitFor([&] { return (english = h->findText(QStringLiteral("English"))); }));
    h->click(english);
    ASSERT_TRUE(popupClosed(QStringLiteral("languageDialog")));
    ASSERT_TRUE(shows(QStringLiteral("Language"))) << h->visibleTexts().join(u" | ").toStdString();
    EXPECT_EQ(TranslationService::instance().currentLanguage(), u"en");
    shot(QStringLiteral("02_settings_english"));

    // Back on the notes list made in Turkish: the empty state's texts and its button now read
    // in English.
    Router::instance().back();
    ASSERT_TRUE(atRoute(QStringLiteral("/notes")));
    settled();
    EXPECT_TRUE(h->waitFor([&] { return textOf(QStringLiteral("emptyTitle")) == u"No notes yet"; }))
        << textOf(QStringLiteral("emptyTitle")).toStdString();
    EXPECT_EQ(textOf(QStringLiteral("emptyMessage")), u"Start by adding your first note");
    EXPECT_TRUE(shows(QStringLiteral("Add note"))) << h->visibleTexts().join(u" | ").toStdString();
    EXPECT_EQ(h->findText(QStringLiteral("Henüz not yok")), nullptr);
    shot(QStringLiteral("03_notes_english"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LanguageWalk, test::walkSizes(), test::sizeName);
