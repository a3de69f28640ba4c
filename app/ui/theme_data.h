#pragma once

// The app's two looks. Both theme data sets are plain values built from one palette table,
// so a colour is chosen in one place and tests read every role without a window. Views that
// need a colour differing between the looks ask themedColor, which follows the process-wide
// brightness that ThemeProvider::apply sets.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <vector>

namespace kp {

enum class Brightness { Light, Dark };

/// The brightness of the look in use; light at start, set only by ThemeProvider::apply.
Brightness currentThemeBrightness();
void setCurrentThemeBrightness(Brightness brightness);

/// Announces every change of the current brightness (the Theme singleton listens).
class ThemeBrightnessSignal : public QObject
{
    Q_OBJECT
public:
    static ThemeBrightnessSignal &instance();
Q_SIGNALS:
    void changed();
};

/// The dark colour while the dark look is in use, else the light one.
QColor themedColor(const QColor &light, const QColor &dark);

/// The family of every text of the app.
inline constexpr char kAppFontFamily[] = "Inter";

/// Colours of one look (the palette table of the theme).
struct Palette
{
    QColor accent;
    QColor accentContainer;
    QColor error;
    QColor pageBackground;
    QColor surface;
    QColor text;
    QColor mutedText;
    QColor hintText;
    QColor fieldBorder;
    QColor divider;
    QColor fieldFill;
    QColor backgroundBehindSurfaces;
};
Palette lightPalette();
Palette darkPalette();

/// One text role: "Inter" at a size and weight, in a colour.
struct TextRole
{
    QString name; // "displayLarge" ... "labelSmall"
    int size = 14;
    int weight = 400;
    QColor color;
    QFont font() const;
};

/// Everything the app frame hands the views for one look.
struct ThemeData
{
    Brightness brightness = Brightness::Light;
    Palette palette;
    /// The colour scheme: primary, onPrimary, secondary, ..., background, onBackground.
    QVariantMap colorScheme;
    /// The fifteen text roles, display large to label small.
    std::vector<TextRole> textRoles;
    /// Styles of the controls: appBar, filledButton, outlinedButton, textButton, inputField,
    /// card, bottomNavigationBar, divider, snackBar (light only), pages.
    QVariantMap controls;

    const TextRole &textRole(const QString &name) const;
};

/// The light look. Reads themedColor for shared parts, so build it while the light
/// brightness is current (ThemeProvider does).
ThemeData buildLightTheme();
/// The dark look; build it while the dark brightness is current.
ThemeData buildDarkTheme();

} // namespace kp
