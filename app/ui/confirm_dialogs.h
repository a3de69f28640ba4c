#pragma once

// The confirm dialog and its delete preset. A dialog has three answers: confirmed (true),
// cancelled (false) and dismissed (none: a tap outside it or the back action). Callers act
// only on true; a dismissal counts as a refusal everywhere.
//
//   C++:  const auto answer = co_await kp::showConfirmDialog(item, {.title = ..., ...});
//         if (answer == true) ...
//   QML:  Dialogs.confirm(page, { title: qsTr("..."), message: ..., confirmLabel: ...,
//                                 cancelLabel: ..., icon: "⚠", destructive: true },
//                         function(answer) { if (answer === true) ... })
//         Dialogs.confirmDelete(page, qsTr("Çay"), "", function(answer) { ... })

#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include <QQuickItem>

namespace kp {

/// What a confirm dialog shows; texts are Turkish keys, translated when drawn.
struct ConfirmDialogOptions
{
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel;
    QString icon; // a glyph, or empty for none
    QColor accentColor; // invalid: by destructive
    bool destructive = false;

    QVariantMap toMap() const;
    static ConfirmDialogOptions fromMap(const QVariantMap &map);
};

/// The dialog's accent: the given colour, else the look's red when destructive, else its
/// primary colour.
QColor confirmAccent(const QColor &accentColor, bool destructive);

/// The delete preset for an item: "Silmek istediğinize emin misiniz?", the message or
/// "{0} kalıcı olarak silinecek.", "Sil" / "İptal", a delete glyph, destructive.
ConfirmDialogOptions deleteConfirmOptions(const QString &itemName, const QString &message = {});

/// The unsaved-changes question: "Değişiklikler Kaydedilmedi", "Çık" / "Vazgeç", destructive.
ConfirmDialogOptions unsavedChangesOptions();

/// Shows a ConfirmDialog over the window of the context item and gives its answer once it
/// closes: true, false, or none when dismissed (also when the item has no window or engine).
QCoro::Task<std::optional<bool>> showConfirmDialog(
    QQuickItem *context, ConfirmDialogOptions options);
/// Shows a dialog component of the app's module (one with an "answered(var)" signal and an
/// open() method) with the properties set, and gives its answer once it closes: true, false or
/// none (also when the item has no window or engine).
QCoro::Task<std::optional<bool>> showAnsweringDialog(
    QQuickItem *context, QByteArray componentName, QVariantMap properties = {});
QCoro::Task<std::optional<bool>> showDeleteConfirmDialog(
    QQuickItem *context, QString itemName, QString message = {});

/// QML face of the dialogs.
class Dialogs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    /// Shows the confirm dialog; the callback receives true, false or null.
    Q_INVOKABLE void confirm(
        QQuickItem *context, const QVariantMap &options, const QJSValue &callback);
    /// The delete preset; an empty message gives "{0} kalıcı olarak silinecek.".
    Q_INVOKABLE void confirmDelete(QQuickItem *context, const QString &itemName,
        const QString &message, const QJSValue &callback);
    /// confirmAccent for QML.
    Q_INVOKABLE QColor accentFor(const QVariant &accentColor, bool destructive) const;
    /// The unsaved-changes question as options for confirm().
    Q_INVOKABLE QVariantMap unsavedChanges() const;

private:
    QCoro::Task<void> answerLater(QCoro::Task<std::optional<bool>> dialog, QJSValue callback);
};

} // namespace kp
