/*
 * Builds a complete theme value for the light or the dark look and keeps the one process-wide
 * brightness that says which look is current. A build copies a palette, then works out the colour
 * scheme, the text roles and the control styles, the scheme and styles as maps keyed by name.
 * Storing a different brightness announces it through a single signal object. The builders receive
 * their look as an argument, yet the app-bar title colour is picked by the stored brightness, so
 * the matching brightness has to be stored before a theme is built.
 */
#include "ui/theme_data.h"

#include <atomic>

namespace kp {

namespace {
std::atomic<Brightness> brightness { Brightness::Light };

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kBlack(0x00, 0x00, 0x00);

// One row of the role table. The row order matters: buildTheme copies it unchanged, and
// ThemeData::textRole falls back to index 10, so a row inserted before bodyMedium needs that index
// moved too. The size is in pixels, because TextRole::font passes it to setPixelSize.
struct RoleStyle
{
    const char *name;
    int size;
    int weight;
    bool muted;
};

// Sizes and weights of the text roles; muted roles take the muted text colour in the light
// look. In the dark look every role is white.
constexpr RoleStyle kRoles[] = {
    { "displayLarge", 32, 700, false },
    { "displayMedium", 28, 700, false },
    { "displaySmall", 24, 700, false },
    { "headlineLarge", 22, 600, false },
    { "headlineMedium", 20, 600, false },
    { "headlineSmall", 18, 600, false },
    { "titleLarge", 16, 600, false },
    { "titleMedium", 14, 600, false },
    { "titleSmall", 12, 600, false },
    { "bodyLarge", 16, 400, false },
    { "bodyMedium", 14, 400, false },
    { "bodySmall", 12, 400, true },
    { "labelLarge", 14, 500, false },
    { "labelMedium", 12, 500, true },
    { "labelSmall", 10, 500, true },
};

// The colour travels in the map beside the font values because a QFont holds no colour.
QVariantMap textStyle(int size, int weight, const QColor &color)
{
    return { { QStringLiteral("family"), QString::fromLatin1(kAppFontFamily) },
        { QStringLiteral("size"), size }, { QStringLiteral("weight"), weight },
        { QStringLiteral("color"), color } };
}

QVariantMap padding(int horizontal, int vertical)
{
    return { { QStringLiteral("horizontal"), horizontal },
        { QStringLiteral("vertical"), vertical } };
}

// White comes from kWhite, not from p.onPrimary, so changing that role in a palette leaves the
// filled button as it is.
QVariantMap buttonStyle(const Palette &p)
{
    return { { QStringLiteral("background"), p.accent }, { QStringLiteral("foreground"), kWhite },
        { QStringLiteral("elevation"), 0 }, { QStringLiteral("padding"), padding(24, 16) },
        { QStringLiteral("radius"), 12 }, { QStringLiteral("text"), textStyle(16, 600, kWhite) } };
}

// The maps do not share one set of keys: textButton has no radius and divider has only a colour
// and a thickness. Looking up an absent key in a QVariantMap gives an invalid QVariant, so a
// reader needs its own default.
QVariantMap controlStyles(const Palette &p, bool dark)
{
    // In the light look this equals the palette's text colour; in the dark look it is pure white,
    // not the palette's slightly greyer #F1F5F9.
    const QColor onSurface = dark ? kWhite : QColor(0x0F, 0x17, 0x2A);
    QVariantMap c;
    c[QStringLiteral("pages")] = QVariantMap { { QStringLiteral("background"), p.pageBackground } };
    // The bar blends into the page in the light look and takes the surface colour in the dark one.
    // Its title asks themedColor, which ignores the dark argument: a dark theme built while the
    // light brightness is stored would get a #0F172A title on a #1E293B bar, nearly unreadable.
    c[QStringLiteral("appBar")] = QVariantMap { { QStringLiteral("background"),
                                                    dark ? p.surface : p.pageBackground },
        { QStringLiteral("foreground"), onSurface }, { QStringLiteral("elevation"), 0 },
        { QStringLiteral("centerTitle"), false },
        { QStringLiteral("title"),
            textStyle(18, 700, themedColor(QColor(0x0F, 0x17, 0x2A), QColor(0xF1, 0xF5, 0xF9))) } };
    c[QStringLiteral("filledButton")] = buttonStyle(p);
    // The border keeps the plain accent while the label uses accentText, which has the contrast
    // text needs: in the light look #137FEC around #0A5FB4. The width 1.5 is stored as a double,
    // unlike the whole-number widths of the other controls.
    c[QStringLiteral("outlinedButton")]
        = QVariantMap { { QStringLiteral("foreground"), p.accentText },
              { QStringLiteral("border"), p.accent }, { QStringLiteral("borderWidth"), 1.5 },
              { QStringLiteral("padding"), padding(24, 16) }, { QStringLiteral("radius"), 12 },
              { QStringLiteral("text"), textStyle(16, 600, p.accentText) } };
    c[QStringLiteral("textButton")] = QVariantMap { { QStringLiteral("foreground"), p.accentText },
        { QStringLiteral("padding"), padding(16, 8) },
        { QStringLiteral("text"), textStyle(14, 600, p.accentText) } };
    // The padding here is a plain number, not the horizontal and vertical map the buttons carry,
    // so the two cannot be read the same way. A focused field goes from width 1 to 2, with or
    // without an error.
    c[QStringLiteral("inputField")] = QVariantMap { { QStringLiteral("fill"), p.fieldFill },
        { QStringLiteral("padding"), 16 }, { QStringLiteral("radius"), 12 },
        { QStringLiteral("border"), p.fieldBorder }, { QStringLiteral("borderWidth"), 1 },
        { QStringLiteral("focusedBorder"), p.accent }, { QStringLiteral("focusedBorderWidth"), 2 },
        { QStringLiteral("errorBorder"), p.error }, { QStringLiteral("errorBorderWidth"), 1 },
        { QStringLiteral("focusedErrorBorderWidth"), 2 },
        { QStringLiteral("label"), textStyle(14, 400, p.mutedText) },
        { QStringLiteral("hint"), textStyle(14, 400, p.hintText) },
        { QStringLiteral("errorText"), textStyle(12, 400, p.error) },
        { QStringLiteral("floatingLabel"), true }, { QStringLiteral("dense"), false } };
    // With elevation 0, the border in the divider colour is what sets the card off from the page,
    // where white on #F6F7F8 is barely visible in the light look.
    c[QStringLiteral("card")]
        = QVariantMap { { QStringLiteral("color"), p.surface }, { QStringLiteral("elevation"), 0 },
              { QStringLiteral("margin"), padding(16, 6) }, { QStringLiteral("radius"), 12 },
              { QStringLiteral("border"), p.divider }, { QStringLiteral("borderWidth"), 1 } };
    c[QStringLiteral("bottomNavigationBar")] = QVariantMap {
        { QStringLiteral("background"), p.surface }, { QStringLiteral("elevation"), 0 },
        { QStringLiteral("selected"), p.accentText }, { QStringLiteral("unselected"), p.hintText },
        { QStringLiteral("labelSize"), 10 }, { QStringLiteral("selectedWeight"), 700 },
        { QStringLiteral("unselectedWeight"), 500 }, { QStringLiteral("alwaysShowLabels"), true }
    };
    c[QStringLiteral("divider")] = QVariantMap { { QStringLiteral("color"), p.divider },
        { QStringLiteral("thickness"), 1 } };
    // The dark look sets no snack-bar style: the control's default applies there.
    if (!dark)
        c[QStringLiteral("snackBar")]
            = QVariantMap { { QStringLiteral("floating"), true }, { QStringLiteral("radius"), 8 } };
    // The light look returns ten entries and the dark look nine, as snackBar is absent there.
    return c;
}

// The background comes from backgroundBehindSurfaces, not from pageBackground; in the dark look
// these differ, #121212 against #101922. Primary and secondary share the accent, so both change
// together.
QVariantMap colorScheme(const Palette &p, bool dark)
{
    return { { QStringLiteral("brightness"),
                 dark ? QStringLiteral("dark") : QStringLiteral("light") },
        { QStringLiteral("primary"), p.accent }, { QStringLiteral("secondary"), p.accent },
        { QStringLiteral("onPrimary"), kWhite }, { QStringLiteral("onSecondary"), kWhite },
        { QStringLiteral("primaryContainer"), p.accentContainer },
        { QStringLiteral("secondaryContainer"), p.accentContainer },
        { QStringLiteral("error"), p.error }, { QStringLiteral("onError"), kWhite },
        { QStringLiteral("surface"), p.surface },
        { QStringLiteral("onSurface"), dark ? kWhite : QColor(0x0F, 0x17, 0x2A) },
        { QStringLiteral("background"), p.backgroundBehindSurfaces },
        { QStringLiteral("onBackground"), dark ? kWhite : kBlack } };
}

// The brightness and the palette must belong to the same look: dark picks the fixed whites and the
// app-bar background, while the other colours come from p.
ThemeData buildTheme(Brightness b, const Palette &p)
{
    const bool dark = b == Brightness::Dark;
    ThemeData t;
    t.brightness = b;
    t.palette = p;
    t.colorScheme = colorScheme(p, dark);
    // For example, bodySmall is muted, so it gets #56657A in the light look but white in the dark
    // one. The dark palette's own text and mutedText do not reach the roles.
    for (const RoleStyle &r : kRoles)
        t.textRoles.push_back({ QString::fromLatin1(r.name), r.size, r.weight,
            dark ? kWhite : (r.muted ? p.mutedText : p.text) });
    t.controls = controlStyles(p, dark);
    return t;
}
} // namespace

Brightness currentThemeBrightness()
{
    return brightness;
}

void setCurrentThemeBrightness(Brightness b)
{
    // The exchange stores the new value and returns the old one in a single step, so storing the
    // same brightness again stays silent, and of two threads storing the same new value only one
    // emits. The value is in place before the signal, so a slot that calls themedColor already
    // gets the new look's colour.
    if (brightness.exchange(b) != b)
        emit ThemeBrightnessSignal::instance().changed();
}

ThemeBrightnessSignal &ThemeBrightnessSignal::instance()
{
    // Made on the first call and kept until the program ends, so every connection and every emit
    // meet at the same object.
    static ThemeBrightnessSignal signal;
    return signal;
}

// The choice is made at the moment of the call and the result is a plain colour. A caller that
// keeps it has to ask again after ThemeBrightnessSignal::changed().
QColor themedColor(const QColor &light, const QColor &dark)
{
    return currentThemeBrightness() == Brightness::Dark ? dark : light;
}

Palette lightPalette()
{
    // Designated initialisers must follow the order in which Palette declares its members, and a
    // member left out would be an invalid QColor. A fourth number is the alpha: 0x99 is 153 of
    // 255, or 60 %, for disabledAccent, and 0x4D is 77 of 255, about 30 %, for the scrim.
    return {
        .accent = QColor(0x13, 0x7F, 0xEC),
        .accentText = QColor(0x0A, 0x5F, 0xB4),
        .accentStrong = QColor(0x0B, 0x6B, 0xCB),
        .successFill = QColor(0x2E, 0x7D, 0x32),
        .dangerFill = QColor(0xC6, 0x28, 0x28),
        .neutralFill = QColor(0x56, 0x65, 0x7A),
        .warningFill = QColor(0x8A, 0x5A, 0x00),
        .styleAccent = QColor(0x09, 0x57, 0xA5),
        .accentContainer = QColor(0x4A, 0x9A, 0xF5),
        .error = QColor(0xEF, 0x44, 0x44),
        .pageBackground = QColor(0xF6, 0xF7, 0xF8),
        .surface = QColor(0xFF, 0xFF, 0xFF),
        .text = QColor(0x0F, 0x17, 0x2A),
        // Slate darker than the usual 0x64748B: a caption on the fields' fill, the accent wash
        // and the tinted summary cards (green, red, amber washes) stays above 4.5:1.
        .mutedText = QColor(0x56, 0x65, 0x7A),
        .hintText = QColor(0x94, 0xA3, 0xB8),
        .fieldBorder = QColor(0xCB, 0xD5, 0xE1),
        .divider = QColor(0xE2, 0xE8, 0xF0),
        .fieldFill = QColor(0xF6, 0xF7, 0xF8),
        .backgroundBehindSurfaces = QColor(0xFF, 0xFF, 0xFF),
        .disabledAccent = QColor(0x13, 0x7F, 0xEC, 0x99),
        .onPrimary = kWhite,
        .accentSurface = QColor(0xE8, 0xF4, 0xFD),
        .pressedSurface = QColor(0xF3, 0xF6, 0xFB),
        .chipBackground = QColor(0xF1, 0xF3, 0xF6),
        .inverseSurface = QColor(0x32, 0x32, 0x32),
        .onInverseSurface = kWhite,
        .scrim = QColor(0x00, 0x00, 0x00, 0x4D),
        .danger = QColor(0xEF, 0x44, 0x44),
        // Red text that reads on white and on the red wash of a credit entry or a chip.
        .dangerText = QColor(0xB7, 0x1C, 0x1C),
        .dangerSurface = QColor(0xFD, 0xEC, 0xEA),
        .success = QColor(0x4C, 0xAF, 0x50),
        .successText = QColor(0x2E, 0x7D, 0x32),
        .successSurface = QColor(0xE8, 0xF5, 0xE9),
        .successBorder = QColor(0xA5, 0xD6, 0xA7),
        // Green and amber dark enough to read as text on white and on their own washes (a
        // status chip's 12 % tint over the page).
        .positive = QColor(0x04, 0x68, 0x4C),
        .warning = QColor(0xF5, 0x9E, 0x0B),
        .warningText = QColor(0x8A, 0x5A, 0x00),
    };
}

Palette darkPalette()
{
    // The accent and the fills under white text, except neutralFill, match the light palette,
    // while the text colours are lightened for the dark page. Here surface and fieldFill are the
    // same #1E293B, so a field placed on a surface shows only by its border.
    return {
        .accent = QColor(0x13, 0x7F, 0xEC),
        .accentText = QColor(0x6C, 0xB0, 0xFA),
        .accentStrong = QColor(0x0B, 0x6B, 0xCB),
        .successFill = QColor(0x2E, 0x7D, 0x32),
        .dangerFill = QColor(0xC6, 0x28, 0x28),
        .neutralFill = QColor(0x47, 0x55, 0x69),
        .warningFill = QColor(0x8A, 0x5A, 0x00),
        .styleAccent = QColor(0xB3, 0xD7, 0xFD),
        .accentContainer = QColor(0x0E, 0x6B, 0xD4),
        .error = QColor(0xEF, 0x44, 0x44),
        .pageBackground = QColor(0x10, 0x19, 0x22),
        .surface = QColor(0x1E, 0x29, 0x3B),
        .text = QColor(0xF1, 0xF5, 0xF9),
        .mutedText = QColor(0xCB, 0xD5, 0xE1),
        .hintText = QColor(0x94, 0xA3, 0xB8),
        .fieldBorder = QColor(0x47, 0x55, 0x69),
        .divider = QColor(0x33, 0x41, 0x55),
        .fieldFill = QColor(0x1E, 0x29, 0x3B),
        .backgroundBehindSurfaces = QColor(0x12, 0x12, 0x12),
        .disabledAccent = QColor(0x13, 0x7F, 0xEC, 0x99),
        .onPrimary = kWhite,
        .accentSurface = QColor(0x16, 0x32, 0x4B),
        .pressedSurface = QColor(0x27, 0x34, 0x49),
        .chipBackground = QColor(0x33, 0x41, 0x55),
        .inverseSurface = QColor(0x32, 0x32, 0x32),
        .onInverseSurface = kWhite,
        .scrim = QColor(0x00, 0x00, 0x00, 0x4D),
        .danger = QColor(0xEF, 0x44, 0x44),
        // Light enough to read on the red-tinted rows, the chips' slate and a row under the
        // pointer (a list row's hover wash over the surface, #353f4f): 4.8:1 or more on each.
        .dangerText = QColor(0xFC, 0x94, 0x94),
        .dangerSurface = QColor(0x45, 0x1A, 0x1A),
        .success = QColor(0x4C, 0xAF, 0x50),
        .successText = QColor(0x81, 0xC7, 0x84),
        .successSurface = QColor(0x1B, 0x3A, 0x24),
        .successBorder = QColor(0x2E, 0x7D, 0x32),
        .positive = QColor(0x34, 0xD3, 0x99),
        .warning = QColor(0xF5, 0x9E, 0x0B),
        .warningText = QColor(0xFB, 0xBF, 0x24),
    };
}

QFont TextRole::font() const
{
    // The role's colour is not part of the font; whoever draws the text applies it separately.
    QFont f(QString::fromLatin1(kAppFontFamily));
    f.setPixelSize(size);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Searches by exact, case-sensitive name. The reference points into textRoles and is valid only
// while this ThemeData lives and that vector is unchanged. The fallback needs at least eleven
// roles: on a default-made ThemeData the list is empty and at() throws.
const TextRole &ThemeData::textRole(const QString &name) const
{
    for (const TextRole &r : textRoles)
        if (r.name == name)
            return r;
    return textRoles.at(10); // bodyMedium, the default text
}

ThemeData buildLightTheme()
{
    return buildTheme(Brightness::Light, lightPalette());
}

ThemeData buildDarkTheme()
{
    return buildTheme(Brightness::Dark, darkPalette());
}

} // namespace kp
