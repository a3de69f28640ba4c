// The look and the language: what a stored choice gives, what the platform decides when
// nothing is stored, and that an unchanged choice is not written again.

#include "core/preferences.h"
#include "core/translation_service.h"
#include "shell/locale_provider.h"
#include "ui/theme_data.h"
#include "ui/theme_provider.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace kp;

namespace {

/// Memory preferences that count the writes of each key.
class CountingPreferences : public MemoryPreferences
{
public:
    // Counts each call made through the virtual function, even when the value is the same as
    // before, so a needless write shows up. Tests seed with the qualified
    // MemoryPreferences::setValue, which bypasses this override and leaves the counts at zero.
    void setValue(const QString &key, const QVariant &value) override
    {
        writes[key] += 1;
        MemoryPreferences::setValue(key, value);
    }
    QHash<QString, int> writes;
};

// The translation language, the default QLocale and the theme brightness are shared by the whole
// process, and the providers under test change them. The destructor puts them back even when a
// test returns early. Declare it first in a test, so that it is destroyed last, after the
// provider.
struct TurkishAfterwards
{
    ~TurkishAfterwards()
    {
        TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
        QLocale::setDefault(QLocale(QStringLiteral("tr_TR")));
        setCurrentThemeBrightness(Brightness::Light);
    }
};

} // namespace

TEST(ThemeChoice, StoredTextsAndThePlatformDecideTheLook)
{
    TurkishAfterwards restore;
    struct Case
    {
        std::optional<QString> stored;
        Brightness platform;
        ThemeProvider::Mode mode;
        bool dark;
    };
    // Nothing stored means system, but an empty or unknown text means light. The last two rows use
    // a dark platform to show that such a text does not follow it, and "Dark" shows that the match
    // is case-sensitive.
    const Case cases[] = {
        { std::nullopt, Brightness::Dark, ThemeProvider::Mode::system, true },
        { std::nullopt, Brightness::Light, ThemeProvider::Mode::system, false },
        { QStringLiteral("light"), Brightness::Dark, ThemeProvider::Mode::light, false },
        { QStringLiteral("dark"), Brightness::Light, ThemeProvider::Mode::dark, true },
        { QString(), Brightness::Dark, ThemeProvider::Mode::light, false },
        { QStringLiteral("Dark"), Brightness::Dark, ThemeProvider::Mode::light, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.value_or("<none>").toStdString());
        CountingPreferences prefs;
        if (c.stored)
            prefs.MemoryPreferences::setValue(QStringLiteral("theme_mode"), *c.stored);
        // The stored text is loaded during construction, so it has to be seeded before this line.
        ThemeProvider theme(prefs, c.platform);
        EXPECT_EQ(theme.mode(), c.mode);
        EXPECT_EQ(theme.isDark(), c.dark);
        EXPECT_EQ(currentThemeBrightness(), c.dark ? Brightness::Dark : Brightness::Light);
        // A stored light or dark look ignores the platform; only "system" follows it.
        theme.followPlatformBrightness(
            c.platform == Brightness::Dark ? Brightness::Light : Brightness::Dark);
        // With nothing stored on a dark platform, the switch to light turns isDark from true to
        // false. With "dark" stored on a light platform, it stays true after the switch.
        EXPECT_EQ(theme.isDark(), c.mode == ThemeProvider::Mode::system ? !c.dark : c.dark);
        // Read after the platform change as well, so following the platform must not be saved as a
        // choice. QHash::value gives 0 for a key that was never counted.
        EXPECT_EQ(prefs.writes.value(QStringLiteral("theme_mode")), 0) << "loading writes nothing";
    }
}

TEST(ThemeChoice, AnUnchangedChoiceWritesNothing)
{
    TurkishAfterwards restore;
    CountingPreferences prefs;
    ThemeProvider theme(prefs, Brightness::Light);
    // With nothing stored the mode is already system, so this call changes nothing and the choice
    // stays unstored.
    theme.setMode(ThemeProvider::Mode::system);
    EXPECT_EQ(prefs.writes.value(QStringLiteral("theme_mode")), 0);
    theme.setMode(ThemeProvider::Mode::dark);
    theme.setMode(ThemeProvider::Mode::dark);
    // Two calls with dark give one write: the first changes the mode, the second finds it already
    // in force.
    EXPECT_EQ(prefs.writes.value(QStringLiteral("theme_mode")), 1);
    EXPECT_EQ(prefs.string(QStringLiteral("theme_mode")), u"dark");
    EXPECT_TRUE(theme.isDark());
}

TEST(LanguageChoice, StoredAndPlatformLanguagesWithTheirFormatting)
{
    TurkishAfterwards restore;
    struct Case
    {
        std::optional<QString> stored;
        const char *platform;
        const char *code;
        const char *formatting;
    };
    // A supported stored language wins, then a supported platform language, then English. So a
    // stored "de" gives Turkish on a "tr" platform but English on "fr". An empty text counts as
    // unsupported, and the formatting locale follows the resulting code, not the platform.
    const Case cases[] = {
        { std::nullopt, "tr", "tr", "tr_TR" },
        { std::nullopt, "en", "en", "en_US" },
        { std::nullopt, "fr", "en", "en_US" },
        { QStringLiteral("de"), "tr", "tr", "tr_TR" },
        { QStringLiteral("de"), "fr", "en", "en_US" },
        { QStringLiteral("en"), "tr", "en", "en_US" },
        { QString(), "tr", "tr", "tr_TR" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.value_or("<none>").toStdString() + " on " + c.platform);
        CountingPreferences prefs;
        if (c.stored)
            prefs.MemoryPreferences::setValue(QStringLiteral("language_code"), *c.stored);
        // The platform language comes in as a callable, so a row can name any language without
        // touching the machine's settings. It captures c by reference, which holds because the
        // provider ends with the loop pass.
        LocaleProvider locale(prefs, [&] { return QString::fromLatin1(c.platform); });
        EXPECT_EQ(locale.languageCode(), QLatin1String(c.code));
        EXPECT_EQ(TranslationService::instance().currentLanguage(), QLatin1String(c.code));
        // A default-constructed QLocale takes the process-wide default, so this shows that the
        // provider changed number and date formatting along with the texts.
        EXPECT_EQ(QLocale().name(), QLatin1String(c.formatting));
        EXPECT_EQ(prefs.writes.value(QStringLiteral("language_code")), 0)
            << "a derived language is not stored";
    }
}

TEST(LanguageChoice, ChoosingWritesOnlyANewSupportedLanguage)
{
    TurkishAfterwards restore;
    CountingPreferences prefs;
    LocaleProvider locale(prefs, [] { return QStringLiteral("tr"); });
    // Turkish is in force here only because the platform reports it; choosing it does not turn it
    // into a stored choice.
    locale.setLanguage(QStringLiteral("tr"));
    EXPECT_EQ(prefs.writes.value(QStringLiteral("language_code")), 0)
        << "the language in force is not stored again";
    // An unsupported code is ignored: the language stays Turkish and nothing is written.
    locale.setLanguage(QStringLiteral("de"));
    EXPECT_EQ(locale.languageCode(), u"tr");
    EXPECT_EQ(prefs.writes.value(QStringLiteral("language_code")), 0);

    locale.setLanguage(QStringLiteral("en"));
    EXPECT_EQ(locale.languageCode(), u"en");
    EXPECT_EQ(prefs.string(QStringLiteral("language_code")), u"en");
    EXPECT_EQ(QLocale().name(), u"en_US");
    // The Turkish text itself is the lookup key, so changing a source text also means changing its
    // translation entry.
    EXPECT_EQ(translate(QStringLiteral("Tutarı yaz")), u"Write the amount");
    locale.setLanguage(QStringLiteral("en"));
    // Still one write after the repeated "en", so the total covers all four calls in this test.
    EXPECT_EQ(prefs.writes.value(QStringLiteral("language_code")), 1);
}
