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
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace kp {

class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Every colour below changes at once, on a switch between the light and the dark look, so
    // all properties share the one changed() signal.
    /// The dark look is in use.
    Q_PROPERTY(bool isDark READ isDark NOTIFY changed)
    /// "Inter", the family of every text.
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    /// The brand accent: the fill of filled buttons, chosen marks, the logo.
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    /// The accent for text, links, outlined and text buttons' captions and figures drawn in
    /// the accent: readable at 4.5:1 on the page, a surface and the accent wash in both looks.
    Q_PROPERTY(QColor accentText READ accentText NOTIFY changed)
    /// Fills that carry small white text (a card in the accent, snack bars for success and
    /// errors, badges, a cancelled entry's band), readable at 4.5:1 in both looks.
    Q_PROPERTY(QColor accentStrong READ accentStrong NOTIFY changed)
    Q_PROPERTY(QColor successFill READ successFill NOTIFY changed)
    Q_PROPERTY(QColor dangerFill READ dangerFill NOTIFY changed)
    Q_PROPERTY(QColor neutralFill READ neutralFill NOTIFY changed)
    Q_PROPERTY(QColor warningFill READ warningFill NOTIFY changed)
    Q_PROPERTY(QColor accentContainer READ accentContainer NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    /// Destructive confirmations, removal and failure marks.
    Q_PROPERTY(QColor danger READ danger NOTIFY changed)
    /// Red text on a surface or on dangerSurface (errors, a shortage).
    Q_PROPERTY(QColor dangerText READ dangerText NOTIFY changed)
    /// The background of an error box or a shortage badge.
    Q_PROPERTY(QColor dangerSurface READ dangerSurface NOTIFY changed)
    /// Snack bars announcing success.
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    /// Green text and marks: in stock, a finished step.
    Q_PROPERTY(QColor successText READ successText NOTIFY changed)
    /// The background and border of a box announcing success.
    Q_PROPERTY(QColor successSurface READ successSurface NOTIFY changed)
    Q_PROPERTY(QColor successBorder READ successBorder NOTIFY changed)
    /// A good outcome: money received, a paid status.
    Q_PROPERTY(QColor positive READ positive NOTIFY changed)
    /// Needs attention: a missing choice, a pending status.
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    /// Amber text on a surface (low stock).
    Q_PROPERTY(QColor warningText READ warningText NOTIFY changed)
    /// Amounts a customer owes the shop: debts, credit sales, a debtor's balance.
    Q_PROPERTY(QColor debtor READ debtor NOTIFY changed)
    /// Money the shop received or owes back: payments, a customer in credit.
    Q_PROPERTY(QColor creditor READ creditor NOTIFY changed)
    /// Amounts that count for neither side: cancelled entries, a settled balance.
    Q_PROPERTY(QColor settled READ settled NOTIFY changed)
    /// A filled button that cannot act: the accent, faded.
    Q_PROPERTY(QColor disabledPrimary READ disabledPrimary NOTIFY changed)
    /// Text and icons drawn on the accent (filled buttons, the logo).
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    /// A light wash of the accent behind an icon, a picture or a chosen item.
    Q_PROPERTY(QColor accentSurface READ accentSurface NOTIFY changed)
    /// A row or tile while it is pressed.
    Q_PROPERTY(QColor pressedSurface READ pressedSurface NOTIFY changed)
    /// Unselected chips and neutral placeholders (picture frames).
    Q_PROPERTY(QColor chipBackground READ chipBackground NOTIFY changed)
    /// Snack bars and message strips: a dark band in both looks, and the text on it.
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY changed)
    /// Dims what lies behind a busy overlay or a modal sheet.
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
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
    /// The title bar of a full page: its background, the colour of its controls, and its
    /// title's colour, pixel size and weight (the appBar entry of controls, typed).
    Q_PROPERTY(QColor appBarBackground READ appBarBackground NOTIFY changed)
    Q_PROPERTY(QColor appBarForeground READ appBarForeground NOTIFY changed)
    Q_PROPERTY(QColor appBarTitleColor READ appBarTitleColor NOTIFY changed)
    Q_PROPERTY(int appBarTitleSize READ appBarTitleSize NOTIFY changed)
    Q_PROPERTY(int appBarTitleWeight READ appBarTitleWeight NOTIFY changed)
    /// The widest a form's or long page's content grows on a desktop window, so lines stay
    /// readable on a wide screen; narrower windows use their whole width less the padding.
    Q_PROPERTY(int formMaxWidth READ formMaxWidth CONSTANT)
    /// The widest a list of rows grows; beside it a floating button finds room.
    Q_PROPERTY(int listMaxWidth READ listMaxWidth CONSTANT)
    /// The widest the sign-in and business set-up screens stand on a wide window.
    Q_PROPERTY(int narrowPageWidth READ narrowPageWidth CONSTANT)
    /// The corner radius of cards, fields and buttons.
    Q_PROPERTY(int cornerRadius READ cornerRadius CONSTANT)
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
    QColor accentText() const { return m_data.palette.accentText; }
    QColor accentStrong() const { return m_data.palette.accentStrong; }
    QColor successFill() const { return m_data.palette.successFill; }
    QColor dangerFill() const { return m_data.palette.dangerFill; }
    QColor neutralFill() const { return m_data.palette.neutralFill; }
    QColor warningFill() const { return m_data.palette.warningFill; }
    QColor accentContainer() const { return m_data.palette.accentContainer; }
    QColor error() const { return m_data.palette.error; }
    QColor danger() const { return m_data.palette.danger; }
    QColor dangerText() const { return m_data.palette.dangerText; }
    QColor dangerSurface() const { return m_data.palette.dangerSurface; }
    QColor success() const { return m_data.palette.success; }
    QColor successText() const { return m_data.palette.successText; }
    QColor successSurface() const { return m_data.palette.successSurface; }
    QColor successBorder() const { return m_data.palette.successBorder; }
    QColor positive() const { return m_data.palette.positive; }
    QColor warning() const { return m_data.palette.warning; }
    QColor warningText() const { return m_data.palette.warningText; }
    QColor debtor() const { return m_data.palette.dangerText; }
    QColor creditor() const { return m_data.palette.positive; }
    QColor settled() const { return m_data.palette.hintText; }
    QColor disabledPrimary() const { return m_data.palette.disabledAccent; }
    QColor onPrimary() const { return m_data.palette.onPrimary; }
    QColor accentSurface() const { return m_data.palette.accentSurface; }
    QColor pressedSurface() const { return m_data.palette.pressedSurface; }
    QColor chipBackground() const { return m_data.palette.chipBackground; }
    QColor inverseSurface() const { return m_data.palette.inverseSurface; }
    QColor onInverseSurface() const { return m_data.palette.onInverseSurface; }
    QColor scrim() const { return m_data.palette.scrim; }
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
    QColor appBarBackground() const;
    QColor appBarForeground() const;
    QColor appBarTitleColor() const;
    int appBarTitleSize() const;
    int appBarTitleWeight() const;
    int formMaxWidth() const { return 720; }
    int listMaxWidth() const { return 960; }
    int pagePadding() const { return 16; }
    int narrowPageWidth() const { return 560; }
    int cornerRadius() const { return 12; }
    /// The accent as a mark on the page: the ring must stand out from both looks' surfaces.
    QColor focusRing() const { return m_data.palette.accentText; }
    int focusRingWidth() const { return 2; }

    /// The font of a text role ("bodyMedium" for an unknown name).
    Q_INVOKABLE QFont font(const QString &role) const;
    /// The colour of a text role.
    Q_INVOKABLE QColor textColor(const QString &role) const;
    /// The dark colour in the dark look, else the light one.
    Q_INVOKABLE QColor themed(const QColor &light, const QColor &dark) const;
    /// The label in capitals by the current language's rule ("ŞİFREYLE GİRİŞ", not Qt's
    /// "ŞIFREYLE GIRIŞ"): the one way a capitalised label is written.
    Q_INVOKABLE QString capitals(const QString &text) const;
    /// Makes the look of the window showing `styled` (the root view's ThemedPane) follow this
    /// theme, for every popup and dialog that opens in its overlay with no look of its own
    /// (window_look.h).
    Q_INVOKABLE void lookAfterWindowOf(QQuickItem *styled);

Q_SIGNALS:
    void changed();

private:
    void rebuild();
    void styleWindows() const;
    ThemeData m_data;
    QList<QPointer<QQuickItem>> m_styled;
};

/// Loads the Inter faces shipped with the app and makes Inter the application's font, and
/// registers the documents' faces (PdfDocument::registerFonts). Runs once, at the start, before
/// any window exists: the font database stays as it is while windows draw.
void installAppFonts();

} // namespace kp
