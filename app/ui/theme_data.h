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

/// Colours of one look (the palette table of the theme). Each member is a role, not a hue:
/// screens ask for the role ("the text on a danger surface") so both looks stay legible and a
/// hue changes in one place.
struct Palette
{
    QColor accent;
    /// The accent as text or a thin mark on the page, a surface or the accent wash: the brand
    /// blue darkened in the light look and lightened in the dark one, so it reads at 4.5:1
    /// where the brand colour itself (a button's fill) does not.
    QColor accentText;
    /// Fills that carry small white text at 4.5:1 in both looks: a card in the accent, a snack
    /// bar announcing success or an error.
    QColor accentStrong;
    QColor successFill;
    QColor dangerFill;
    /// A neutral fill under small white text (a cancelled entry's band).
    QColor neutralFill;
    /// An amber fill under small white text (the stock-entry mode's band).
    QColor warningFill;
    /// The accent of what only the controls style draws (Qt's own file dialog: its buttons,
    /// its lists' chosen row on the style's highlight), readable at 4.5:1 there.
    QColor styleAccent;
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
    /// A filled button that cannot act: the accent, faded.
    QColor disabledAccent;
    /// Text and icons drawn on the accent (filled buttons, the logo).
    QColor onPrimary;
    /// A light wash of the accent behind an icon or a picture.
    QColor accentSurface;
    /// A row or tile while it is pressed.
    QColor pressedSurface;
    /// Unselected chips and neutral placeholders (picture frames, initials).
    QColor chipBackground;
    /// Snack bars and message strips: a dark band in both looks.
    QColor inverseSurface;
    QColor onInverseSurface;
    /// Dims what lies behind a busy overlay or a modal sheet.
    QColor scrim;
    /// Removal, debt and failure (icons, accents, borders).
    QColor danger;
    /// Red text and marks on a surface or on dangerSurface, darker than danger for reading.
    QColor dangerText;
    /// The background of an error box or a shortage badge.
    QColor dangerSurface;
    /// Snack bars announcing success.
    QColor success;
    /// Green text and marks: in stock, a finished step.
    QColor successText;
    QColor successSurface;
    QColor successBorder;
    /// Money received and customers in credit; the green of payments and good outcomes.
    QColor positive;
    /// Needs attention: missing customer, a debt just recorded, a pending badge.
    QColor warning;
    /// Amber text (low stock), darker than warning for reading on a surface.
    QColor warningText;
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
