/*
 * Checks the colours, text roles and control styles of the light and dark looks against literal
 * values, and checks how a saved or platform brightness reaches the code that reads colours. The
 * looks are built as plain data, one per brightness, while the contrast test works on the two
 * palettes directly. The provider tests follow the whole path: a mode or a platform change sets
 * one process-wide brightness, and Theme objects answer from the look that is current. Because
 * that brightness is shared, the tests that change it put light back at the end, and a new test
 * must do the same.
 */
#include "core/preferences.h"
#include "ui/theme.h"
#include "ui/theme_data.h"
#include "ui/theme_provider.h"

#include <QSignalSpy>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace kp;

namespace {
// The alpha byte of v is ignored and the result is opaque, so a six-digit literal such as 0x137FEC
// can be compared with a solid palette colour.
QColor rgb(unsigned v)
{
    return QColor::fromRgb(v);
}
} // namespace

TEST(Theme, PaletteAndTextRolesOfBothLooks)
{
    // Each look is built while its own brightness is the current one. Light is restored before the
    // first expectation, so a failing check cannot leave the dark look set for later tests.
    setCurrentThemeBrightness(Brightness::Light);
    const ThemeData light = buildLightTheme();
    setCurrentThemeBrightness(Brightness::Dark);
    const ThemeData dark = buildDarkTheme();
    setCurrentThemeBrightness(Brightness::Light);

    EXPECT_EQ(light.palette.accent, rgb(0x137FEC));
    EXPECT_EQ(dark.palette.accent, rgb(0x137FEC));
    EXPECT_EQ(light.palette.error, rgb(0xEF4444));
    EXPECT_EQ(light.palette.pageBackground, rgb(0xF6F7F8));
    EXPECT_EQ(dark.palette.pageBackground, rgb(0x101922));
    EXPECT_EQ(dark.palette.accentContainer, rgb(0x0E6BD4));

    struct Role
    {
        const char *name;
        int size;
        int weight;
        unsigned lightColor;
    };
    // A sample of the roles, with light colours only: strong text is 0x0F172A, and the small and
    // secondary roles take the softer 0x56657A. Adding a role to the theme changes the count of 15
    // below, not this table.
    const Role roles[] = {
        { "displayLarge", 32, 700, 0x0F172A },
        { "headlineSmall", 18, 600, 0x0F172A },
        { "titleSmall", 12, 600, 0x0F172A },
        { "bodyMedium", 14, 400, 0x0F172A },
        { "bodySmall", 12, 400, 0x56657A },
        { "labelMedium", 12, 500, 0x56657A },
        { "labelSmall", 10, 500, 0x56657A },
        { "labelLarge", 14, 500, 0x0F172A },
    };
    EXPECT_EQ(light.textRoles.size(), 15u);
    for (const Role &r : roles) {
        SCOPED_TRACE(r.name);
        const TextRole &l = light.textRole(QString::fromLatin1(r.name));
        EXPECT_EQ(l.size, r.size);
        EXPECT_EQ(l.weight, r.weight);
        EXPECT_EQ(l.color, rgb(r.lightColor));
        EXPECT_EQ(l.font().family(), QStringLiteral("Inter"));
        // QFont reports -1 here when its size was set in points, so this also proves that the role
        // sizes are pixels.
        EXPECT_EQ(l.font().pixelSize(), r.size);
        // The dark look makes no strong and soft distinction among these roles: the ones that are
        // 0x56657A in light are plain white here too.
        EXPECT_EQ(dark.textRole(QString::fromLatin1(r.name)).color, rgb(0xFFFFFF));
    }
}

namespace {
// The contrast ratio of two opaque colours as accessibility guidelines define it (1 to 21).
double contrast(const QColor &a, const QColor &b)
{
    // Relative luminance, 0 for black to 1 for white. Each channel is first turned from its
    // gamma-coded value into linear light, with a straight segment near black, and then weighted;
    // green counts most. Alpha is not looked at, so a translucent colour would give a meaningless
    // ratio.
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
            + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking the lighter one as the numerator makes the order of the arguments irrelevant, and the
    // 0.05 keeps the divisor above zero. White on black gives 1.05 / 0.05 = 21; white on the
    // accent 0x137FEC gives about 1.05 / 0.264 = 3.98, enough for a 3.0 minimum but not for 4.5.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

// Each foreground role must stay readable on the surface it is drawn on, in both looks: a
// colour picked for one look alone (a dark text on the dark look's tinted surface) fails here.
TEST(Theme, ForegroundRolesStayReadableOnTheirSurfacesInBothLooks)
{
    struct Pair
    {
        const char *name;
        // Pointers to members rather than colours, so that one row of the table can be applied to
        // both palettes.
        QColor Palette::*foreground;
        QColor Palette::*background;
        double minimum; // 4.5 for body text, 3.0 for bold labels and marks
    };
    const Pair pairs[] = {
        { "text on surface", &Palette::text, &Palette::surface, 4.5 },
        { "text on page", &Palette::text, &Palette::pageBackground, 4.5 },
        { "muted text on surface", &Palette::mutedText, &Palette::surface, 4.5 },
        { "text on pressed row", &Palette::text, &Palette::pressedSurface, 4.5 },
        { "text on chip", &Palette::text, &Palette::chipBackground, 4.5 },
        { "text on accent wash", &Palette::text, &Palette::accentSurface, 4.5 },
        { "snack text", &Palette::onInverseSurface, &Palette::inverseSurface, 4.5 },
        { "success box text", &Palette::successText, &Palette::successSurface, 4.5 },
        { "success text on surface", &Palette::successText, &Palette::surface, 4.5 },
        { "error text on surface", &Palette::dangerText, &Palette::surface, 4.5 },
        { "error box text", &Palette::dangerText, &Palette::dangerSurface, 3.0 },
        { "label on accent", &Palette::onPrimary, &Palette::accent, 3.0 },
        { "accent text on surface", &Palette::accentText, &Palette::surface, 4.5 },
        { "accent text on page", &Palette::accentText, &Palette::pageBackground, 4.5 },
        { "accent text on accent wash", &Palette::accentText, &Palette::accentSurface, 4.5 },
        { "accent text on pressed row", &Palette::accentText, &Palette::pressedSurface, 4.5 },
        { "accent text on chip", &Palette::accentText, &Palette::chipBackground, 4.5 },
        { "label on strong accent", &Palette::onPrimary, &Palette::accentStrong, 4.5 },
        { "success snack text", &Palette::onPrimary, &Palette::successFill, 4.5 },
        { "error snack text", &Palette::onPrimary, &Palette::dangerFill, 4.5 },
        { "credit amount on surface", &Palette::positive, &Palette::surface, 4.5 },
        { "warning text on surface", &Palette::warningText, &Palette::surface, 4.5 },
        { "danger mark on surface", &Palette::danger, &Palette::surface, 3.0 },
    };
    for (const Palette &palette : { lightPalette(), darkPalette() }) {
        for (const Pair &p : pairs) {
            SCOPED_TRACE(p.name);
            // The look is named in the message by comparing surfaces, which works as long as the
            // two palettes have different ones.
            EXPECT_GE(contrast(palette.*p.foreground, palette.*p.background), p.minimum)
                << (palette.surface == lightPalette().surface ? "light" : "dark");
        }
    }
    EXPECT_LT(lightPalette().scrim.alpha(), 255) << "a scrim lets the page show through";
}

TEST(Theme, ControlStylesDifferOnlyWhereTheLooksDo)
{
    setCurrentThemeBrightness(Brightness::Light);
    const ThemeData light = buildLightTheme();
    setCurrentThemeBrightness(Brightness::Dark);
    const ThemeData dark = buildDarkTheme();
    setCurrentThemeBrightness(Brightness::Light);
    // A missing control gives an empty map instead of an error. A misspelt name therefore shows up
    // as an invalid colour or a zero in the comparisons, but it would satisfy an isEmpty() check
    // unnoticed.
    auto control = [](const ThemeData &t, const char *name) {
        return t.controls.value(QString::fromLatin1(name)).toMap();
    };
    EXPECT_EQ(control(light, "inputField").value("fill").value<QColor>(), rgb(0xF6F7F8));
    EXPECT_EQ(control(dark, "inputField").value("fill").value<QColor>(), rgb(0x1E293B));
    EXPECT_EQ(control(light, "inputField").value("label").toMap().value("color").value<QColor>(),
        rgb(0x56657A));
    EXPECT_EQ(control(dark, "inputField").value("label").toMap().value("color").value<QColor>(),
        rgb(0xCBD5E1));
    EXPECT_EQ(control(light, "filledButton").value("radius").toInt(), 12);
    EXPECT_EQ(
        control(light, "filledButton").value("padding").toMap().value("horizontal").toInt(), 24);
    // Read as a double because toInt() would round the width and hide the half pixel.
    EXPECT_EQ(control(light, "outlinedButton").value("borderWidth").toDouble(), 1.5);
    EXPECT_EQ(control(light, "appBar").value("background").value<QColor>(), rgb(0xF6F7F8));
    EXPECT_EQ(control(dark, "appBar").value("background").value<QColor>(), rgb(0x1E293B));
    EXPECT_EQ(control(dark, "appBar").value("title").toMap().value("color").value<QColor>(),
        rgb(0xF1F5F9));
    EXPECT_EQ(control(light, "card").value("border").value<QColor>(), rgb(0xE2E8F0));
    EXPECT_EQ(control(dark, "divider").value("color").value<QColor>(), rgb(0x334155));
    EXPECT_EQ(control(light, "snackBar").value("radius").toInt(), 8);
    EXPECT_TRUE(control(dark, "snackBar").isEmpty()); // the dark look keeps the default form
    EXPECT_EQ(light.colorScheme.value("onBackground").value<QColor>(), rgb(0x000000));
    EXPECT_EQ(dark.colorScheme.value("background").value<QColor>(), rgb(0x121212));
}

TEST(ThemeProvider, ModeFromPreferencesAndPlatformBrightness)
{
    struct Case
    {
        std::optional<QString> stored;
        ThemeProvider::Mode mode;
    };
    // Nothing saved and the word "system" both follow the platform, while an unknown word falls
    // back to light and not to system.
    const Case cases[] = {
        { std::nullopt, ThemeProvider::Mode::system },
        { QStringLiteral("system"), ThemeProvider::Mode::system },
        { QStringLiteral("dark"), ThemeProvider::Mode::dark },
        { QStringLiteral("light"), ThemeProvider::Mode::light },
        { QStringLiteral("sepia"), ThemeProvider::Mode::light },
    };
    for (const Case &c : cases) {
        MemoryPreferences prefs;
        // The key is left unset for the first case, which is not the same as saving an empty text.
        if (c.stored)
            prefs.setValue(QStringLiteral("theme_mode"), *c.stored);
        // The platform is dark in each case, so a saved "light" has to win against it.
        ThemeProvider theme(prefs, Brightness::Dark);
        EXPECT_EQ(theme.mode(), c.mode) << c.stored.value_or("<none>").toStdString();
        // Creating the provider is enough to set the process-wide brightness; no setMode call is
        // needed first.
        EXPECT_EQ(currentThemeBrightness(), theme.isDark() ? Brightness::Dark : Brightness::Light);
    }
    setCurrentThemeBrightness(Brightness::Light);
}

TEST(ThemeProvider, SystemModeFollowsThePlatformOthersDoNot)
{
    // Declared before the provider so that it outlives it: setMode writes the choice back into
    // this object.
    MemoryPreferences prefs;
    ThemeProvider theme(prefs, Brightness::Light); // nothing saved: system
    // This object is never handed the provider. What links the two is the process-wide brightness,
    // so the checks on it prove that the change travels that way.
    Theme qmlTheme(nullptr);
    QSignalSpy themeChanged(&qmlTheme, &Theme::changed);
    EXPECT_FALSE(theme.isDark());
    theme.followPlatformBrightness(Brightness::Dark);
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(currentThemeBrightness(), Brightness::Dark);
    EXPECT_EQ(themedColor(rgb(0xF6F7F8), rgb(0x1E293B)), rgb(0x1E293B));
    EXPECT_EQ(qmlTheme.pageBackground(), rgb(0x101922));
    // One change of brightness gives one signal, so listeners are not made to refresh twice.
    EXPECT_EQ(themeChanged.count(), 1);

    theme.setMode(ThemeProvider::Mode::light);
    EXPECT_EQ(prefs.string(QStringLiteral("theme_mode")), QStringLiteral("light"));
    // The platform was last reported dark, so light is sent first to make the following dark a
    // real change, which the fixed mode then has to ignore.
    theme.followPlatformBrightness(Brightness::Light);
    theme.followPlatformBrightness(Brightness::Dark);
    EXPECT_FALSE(theme.isDark());
    EXPECT_EQ(currentThemeBrightness(), Brightness::Light);
    EXPECT_EQ(qmlTheme.textColor(QStringLiteral("bodySmall")), rgb(0x56657A));
    // A mode set by hand takes effect at once, without waiting for a platform report, and the
    // Theme object made earlier answers with the new look.
    theme.setMode(ThemeProvider::Mode::dark);
    EXPECT_EQ(qmlTheme.textColor(QStringLiteral("bodySmall")), rgb(0xFFFFFF));
    EXPECT_EQ(prefs.string(QStringLiteral("theme_mode")), QStringLiteral("dark"));
    setCurrentThemeBrightness(Brightness::Light);
}

TEST(Theme, AppBarStyleIsReadTypedFromTheCurrentLook)
{
    struct Case
    {
        Brightness brightness;
        QColor background;
        QColor foreground;
        QColor title;
    };
    // In light the foreground and the title share one colour, so only the dark row, with 0xFFFFFF
    // against 0xF1F5F9, would reveal the two being swapped.
    const Case cases[] = {
        { Brightness::Light, rgb(0xF6F7F8), rgb(0x0F172A), rgb(0x0F172A) },
        { Brightness::Dark, rgb(0x1E293B), rgb(0xFFFFFF), rgb(0xF1F5F9) },
    };
    for (const Case &c : cases) {
        // Set before the Theme is made, so each case starts from an object created under its own
        // look. Title size and weight are expected to be the same in both.
        setCurrentThemeBrightness(c.brightness);
        Theme theme(nullptr);
        const bool dark = c.brightness == Brightness::Dark;
        EXPECT_EQ(theme.appBarBackground(), c.background) << dark;
        EXPECT_EQ(theme.appBarForeground(), c.foreground) << dark;
        EXPECT_EQ(theme.appBarTitleColor(), c.title) << dark;
        EXPECT_EQ(theme.appBarTitleSize(), 18) << dark;
        EXPECT_EQ(theme.appBarTitleWeight(), 700) << dark;
    }
    setCurrentThemeBrightness(Brightness::Light);
}
