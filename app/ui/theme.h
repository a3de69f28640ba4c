#pragma once

// The current look for QML. Bind to its colours, text roles and control styles:
//   color: Theme.pageBackground
//   font: Theme.font("bodySmall");  color: Theme.textColor("bodySmall")
//   radius: Theme.controls.filledButton.radius
// Every property follows the brightness that ThemeProvider applies.

#include "ui/theme_data.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace kp {

class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The dark look is in use.
    Q_PROPERTY(bool isDark READ isDark NOTIFY changed)
    /// "Inter", the family of every text.
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor accentContainer READ accentContainer NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    /// Destructive confirmations and removal (#EF4444 in both looks).
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    /// Success messages (#4CAF50 in both looks).
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor mutedText READ mutedText NOTIFY changed)
    Q_PROPERTY(QColor hintText READ hintText NOTIFY changed)
    Q_PROPERTY(QColor fieldBorder READ fieldBorder NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY changed)
    Q_PROPERTY(QColor backgroundBehindSurfaces READ backgroundBehindSurfaces NOTIFY changed)
    /// The colour scheme: primary, onPrimary, surface, onSurface, error, onError, ...
    Q_PROPERTY(QVariantMap colorScheme READ colorScheme NOTIFY changed)
    /// Text roles by name (displayLarge ... labelSmall): family, size, weight and color.
    Q_PROPERTY(QVariantMap textRoles READ textRoles NOTIFY changed)
    /// Control styles by name: appBar, filledButton, outlinedButton, textButton, inputField,
    /// card, bottomNavigationBar, divider, snackBar (light look only), pages.
    Q_PROPERTY(QVariantMap controls READ controls NOTIFY changed)
    /// The widest a form's or long page's content grows on a desktop window, so lines stay
    /// readable on a wide screen; narrower windows use their whole width less the padding.
    Q_PROPERTY(int formMaxWidth READ formMaxWidth CONSTANT)
    /// The widest a list of rows grows; beside it a floating button finds room.
    Q_PROPERTY(int listMaxWidth READ listMaxWidth CONSTANT)
    /// The space between a page's edges and its content.
    Q_PROPERTY(int pagePadding READ pagePadding CONSTANT)
    /// The ring drawn around the control that has the keyboard focus.
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY changed)
    Q_PROPERTY(int focusRingWidth READ focusRingWidth CONSTANT)

public:
    explicit Theme(QObject *parent = nullptr);

    const ThemeData &data() const { return m_data; }
    bool isDark() const { return m_data.brightness == Brightness::Dark; }
    QString fontFamily() const { return QString::fromLatin1(kAppFontFamily); }
    QColor primary() const { return m_data.palette.accent; }
    QColor accentContainer() const { return m_data.palette.accentContainer; }
    QColor error() const { return m_data.palette.error; }
    QColor danger() const { return QColor(0xEF, 0x44, 0x44); }
    QColor success() const { return QColor(0x4C, 0xAF, 0x50); }
    QColor pageBackground() const { return m_data.palette.pageBackground; }
    QColor surface() const { return m_data.palette.surface; }
    QColor text() const { return m_data.palette.text; }
    QColor mutedText() const { return m_data.palette.mutedText; }
    QColor hintText() const { return m_data.palette.hintText; }
    QColor fieldBorder() const { return m_data.palette.fieldBorder; }
    QColor divider() const { return m_data.palette.divider; }
    QColor fieldFill() const { return m_data.palette.fieldFill; }
    QColor backgroundBehindSurfaces() const { return m_data.palette.backgroundBehindSurfaces; }
    QVariantMap colorScheme() const { return m_data.colorScheme; }
    QVariantMap textRoles() const;
    QVariantMap controls() const { return m_data.controls; }
    int formMaxWidth() const { return 720; }
    int listMaxWidth() const { return 960; }
    int pagePadding() const { return 16; }
    /// The accent, lightened in the dark look where the plain accent sinks into the surface.
    QColor focusRing() const
    {
        return isDark() ? m_data.palette.accent.lighter(140) : m_data.palette.accent;
    }
    int focusRingWidth() const { return 2; }

    /// The font of a text role ("bodyMedium" for an unknown name).
    Q_INVOKABLE QFont font(const QString &role) const;
    /// The colour of a text role.
    Q_INVOKABLE QColor textColor(const QString &role) const;
    /// The dark colour in the dark look, else the light one.
    Q_INVOKABLE QColor themed(const QColor &light, const QColor &dark) const;

Q_SIGNALS:
    void changed();

private:
    void rebuild();
    ThemeData m_data;
};

/// Loads the Inter faces shipped with the app and makes Inter the application's font.
void installAppFonts();

} // namespace kp
