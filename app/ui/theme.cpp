/*
 * Holds the theme data for the current brightness, answers QML's look-ups from it and passes its
 * colours to the windows of registered items. A brightness change takes one path: rebuild()
 * replaces the data, styleWindows() hands it on, and changed() makes QML bindings read again.
 * installAppFonts() stands apart from the class and prepares the application's fonts.
 */
#include "ui/theme.h"

#include "core/text_helpers.h"
#include "core/translation_service.h"
#include "ui/pdf_document.h"
#include "ui/window_look.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>

/// Registers the app module's files (fonts, tables) now. They are registered by static
/// initializers of this library, and the app's start runs from another one when the program's
/// engine loads the library, so they may not be registered yet; a second registration is
/// ignored.
static void registerAppFiles()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function stands outside kp.
    Q_INIT_RESOURCE(app_raw_qml_0);
}

namespace kp {

Theme::Theme(QObject *parent)
    : QObject(parent)
{
    // Fills the data at once, so that properties read before the first brightness change already
    // have their values.
    rebuild();
    connect(&ThemeBrightnessSignal::instance(), &ThemeBrightnessSignal::changed, this, [this] {
        rebuild();
        styleWindows();
        emit changed();
    });
}

void Theme::lookAfterWindowOf(QQuickItem *styled)
{
    // Registering the same item again changes nothing, so the list holds no duplicates.
    if (!styled || m_styled.contains(styled))
        return;
    loadStyledQtQml(qmlEngine(styled));
    // An item deleted since an earlier call has left a null QPointer in the list; those entries
    // are removed before the new one is added.
    m_styled.removeAll(nullptr);
    m_styled << styled;
    styleWindows();
}

void Theme::styleWindows() const
{
    const Palette &p = m_data.palette;
    const WindowLookColours colours { .dark = isDark(),
        .accent = p.styleAccent,
        .primary = p.accent,
        .background = p.surface,
        .foreground = p.text };
    for (const QPointer<QQuickItem> &item : m_styled)
        setWindowLook(item, colours);
}

void Theme::rebuild()
{
    m_data = currentThemeBrightness() == Brightness::Dark ? buildDarkTheme() : buildLightTheme();
}

QVariantMap Theme::textRoles() const
{
    QVariantMap roles;
    for (const TextRole &r : m_data.textRoles)
        roles.insert(r.name,
            QVariantMap { { QStringLiteral("family"), fontFamily() },
                { QStringLiteral("size"), r.size }, { QStringLiteral("weight"), r.weight },
                { QStringLiteral("color"), r.color } });
    return roles;
}

namespace {

QVariantMap appBarStyle(const ThemeData &data)
{
    return data.controls.value(QStringLiteral("appBar")).toMap();
}

// Reads controls, then appBar, then title, then the key. A missing step yields an empty map or an
// invalid value, so the typed getters return an invalid colour or 0 rather than fail.
QVariant appBarTitle(const ThemeData &data, const QString &key)
{
    return appBarStyle(data).value(QStringLiteral("title")).toMap().value(key);
}

} // namespace

QColor Theme::appBarBackground() const
{
    return appBarStyle(m_data).value(QStringLiteral("background")).value<QColor>();
}

QColor Theme::appBarForeground() const
{
    return appBarStyle(m_data).value(QStringLiteral("foreground")).value<QColor>();
}

QColor Theme::appBarTitleColor() const
{
    return appBarTitle(m_data, QStringLiteral("color")).value<QColor>();
}

int Theme::appBarTitleSize() const
{
    return appBarTitle(m_data, QStringLiteral("size")).toInt();
}

int Theme::appBarTitleWeight() const
{
    return appBarTitle(m_data, QStringLiteral("weight")).toInt();
}

QFont Theme::font(const QString &role) const
{
    return m_data.textRole(role).font();
}

QColor Theme::textColor(const QString &role) const
{
    return m_data.textRole(role).color;
}

QColor Theme::themed(const QColor &light, const QColor &dark) const
{
    return themedColor(light, dark);
}

QString Theme::capitals(const QString &text) const
{
    return upperCaseFor(text, TranslationService::instance().currentLanguage());
}

void installAppFonts()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Must come before the fonts are added, since their ":/" paths lead into the resources
    // registered here.
    registerAppFiles();
    for (const char *face : { "Regular", "Medium", "SemiBold", "Bold" })
        QFontDatabase::addApplicationFont(
            QStringLiteral(":/Kalvoren/assets/fonts/Inter-%1.otf").arg(QLatin1String(face)));
    // The documents' faces too, now: the font database must not change once a window draws.
    PdfDocument::registerFonts();
    // Text that sets no font of its own gets this one, at 14 pixels. The family is looked up by
    // name, so the faces are added first.
    QFont font(QString::fromLatin1(kAppFontFamily));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
}

} // namespace kp
