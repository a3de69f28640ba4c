/*
 * Checks which language the program starts in and what a change of language touches.
 * LocaleProvider takes the saved preference and a function that returns the platform language,
 * then applies its choice to the shared TranslationService and to Qt's default locale. Both are
 * global, so a test's last language outlives it.
 */
#include "core/preferences.h"
#include "core/translation_service.h"
#include "shell/locale_provider.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace kp;

TEST(LocaleProvider, LoadsTheSavedThenThePlatformLanguageElseEnglish)
{
    struct Case
    {
        const char *saved;
        const char *platform;
        const char *expected;
    };
    // An unsupported saved language is passed over as if none were saved: "de" with platform "tr"
    // gives "tr". English is left when neither is supported.
    const Case cases[] = {
        { "en", "tr", "en" },
        { "tr", "de", "tr" },
        { "", "tr", "tr" },
        { "de", "tr", "tr" },
        { "", "de", "en" },
        { "", "", "en" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.saved) + "/" + c.platform);
        MemoryPreferences prefs;
        // An empty saved text means the key is not written at all, as on a first start.
        if (*c.saved)
            prefs.setValue(QStringLiteral("language_code"), QString::fromLatin1(c.saved));
        LocaleProvider locale(prefs, [&] { return QString::fromLatin1(c.platform); });
        EXPECT_EQ(locale.languageCode(), QString::fromLatin1(c.expected));
        EXPECT_EQ(
            TranslationService::instance().currentLanguage(), QString::fromLatin1(c.expected));
    }
}

TEST(LocaleProvider, ApplySetsTranslationAndFormattingLocale)
{
    MemoryPreferences prefs;
    LocaleProvider locale(prefs, [] { return QStringLiteral("tr"); });
    EXPECT_EQ(QLocale().name(), QStringLiteral("tr_TR"));
    // The Turkish text is itself the lookup key, so Turkish returns it unchanged.
    EXPECT_EQ(
        translate(QStringLiteral("Geçersiz müşteri ID")), QStringLiteral("Geçersiz müşteri ID"));
    locale.setLanguage(QStringLiteral("en"));
    EXPECT_EQ(prefs.string(QStringLiteral("language_code")), QStringLiteral("en"));
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
    EXPECT_EQ(
        translate(QStringLiteral("Geçersiz müşteri ID")), QStringLiteral("Invalid customer ID"));
    locale.setLanguage(QStringLiteral("fr")); // not supported: nothing changes
    EXPECT_EQ(locale.languageCode(), QStringLiteral("en"));
    EXPECT_TRUE(LocaleProvider::isSupported(QStringLiteral("tr")));
    // Codes are matched with their case.
    EXPECT_FALSE(LocaleProvider::isSupported(QStringLiteral("TR")));
    EXPECT_EQ(locale.supportedLanguages().first().code, QStringLiteral("tr"));
    // The language choice reads the same languages, in order, through named roles.
    const LanguageListModel *languages = locale.languageList();
    const QHash<int, QByteArray> roles = languages->roleNames();
    ASSERT_EQ(languages->rowCount(), 2);
    // Role numbers are looked up by name, since QML binds to the names.
    EXPECT_EQ(languages->data(languages->index(0), roles.key("code")).toString(), u"tr");
    EXPECT_EQ(languages->data(languages->index(0), roles.key("nativeName")).toString(), u"Türkçe");
    EXPECT_EQ(languages->data(languages->index(1), roles.key("name")).toString(), u"English");
    // Puts the global translation and locale back to Turkish for the tests that follow.
    locale.setLanguage(QStringLiteral("tr"));
}
