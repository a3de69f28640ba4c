/*
 * Builds QML dialogs from C++, awaits their answer and passes it to C++ coroutines or to a QML
 * callback. The options travel as a QVariantMap whose keys become properties of the dialog.
 * showAnsweringDialog() does the shared work: it creates the dialog, sets the properties, connects
 * the answer, opens the dialog and deletes it after the answer. The other show functions and the
 * QML methods only prepare options for it, and answerLater() turns the result into a JavaScript
 * value.
 */
#include "ui/confirm_dialogs.h"

#include "core/log.h"
#include "core/signal_wait.h"
#include "core/translation_service.h"
#include "ui/theme_data.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace kp {

namespace {

// Receives the QML dialog's "answered(var)" signal and hands it to the awaiting coroutine.
class AnswerCatcher : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    // Only a real bool becomes true or false. Null, undefined or another type such as a number
    // leaves the value empty, which means dismissed.
    void onAnswered(const QVariant &answer)
    {
        std::optional<bool> value;
        if (answer.metaType().id() == QMetaType::Bool)
            value = answer.toBool();
        emit done(value);
    }
Q_SIGNALS:
    void done(std::optional<bool> answer);
};

QObject *createDialog(QQuickItem *context, const QByteArray &componentName)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    // The engine compiles the dialog and the window supplies its parent, so an item lacking either
    // one gets no dialog.
    if (!engine || !context->window())
        return nullptr;
    QQmlComponent component(engine);
    // For "ConfirmDialog" the source is "import Kalvoren", then "ConfirmDialog {}" on the next
    // line. The name is pasted in as code, so it must be a type name of that module.
    component.setData(
        "import Kalvoren\n" + componentName + " {}\n", QUrl(QStringLiteral("qrc:/kp/confirm.qml")));
    QObject *dialog = component.beginCreate(engine->rootContext());
    if (!dialog) {
        logError(QStringLiteral("❌ Onay penceresi açılamadı: ") + component.errorString());
        return nullptr;
    }
    // Set between beginCreate() and completeCreate(), so the dialog already has its parent when
    // its Component.onCompleted handlers run. The window's content item lets it cover the whole
    // window and not just the context item.
    dialog->setProperty("parent", QVariant::fromValue<QObject *>(context->window()->contentItem()));
    component.completeCreate();
    // Keeps the JavaScript garbage collector away from the dialog; showAnsweringDialog() deletes
    // it.
    QJSEngine::setObjectOwnership(dialog, QJSEngine::CppOwnership);
    return dialog;
}

} // namespace

QVariantMap ConfirmDialogOptions::toMap() const
{
    return { { QStringLiteral("title"), title }, { QStringLiteral("message"), message },
        { QStringLiteral("confirmLabel"), confirmLabel },
        { QStringLiteral("cancelLabel"), cancelLabel }, { QStringLiteral("icon"), icon },
        { QStringLiteral("accentColor"),
            accentColor.isValid() ? QVariant(accentColor) : QVariant() },
        { QStringLiteral("destructive"), destructive } };
}

ConfirmDialogOptions ConfirmDialogOptions::fromMap(const QVariantMap &map)
{
    // A key missing from the map gives an empty text, an invalid colour or false, so QML callers
    // can pass only what they need.
    ConfirmDialogOptions o;
    o.title = map.value(QStringLiteral("title")).toString();
    o.message = map.value(QStringLiteral("message")).toString();
    o.confirmLabel = map.value(QStringLiteral("confirmLabel")).toString();
    o.cancelLabel = map.value(QStringLiteral("cancelLabel")).toString();
    o.icon = map.value(QStringLiteral("icon")).toString();
    const QVariant accent = map.value(QStringLiteral("accentColor"));
    o.accentColor = accent.isValid() && !accent.isNull() ? accent.value<QColor>() : QColor();
    o.destructive = map.value(QStringLiteral("destructive")).toBool();
    return o;
}

QColor confirmAccent(const QColor &accentColor, bool destructive)
{
    if (accentColor.isValid())
        return accentColor;
    // The look's own red and primary colour, so the dialog matches the rest of the screen.
    const Palette palette
        = currentThemeBrightness() == Brightness::Dark ? darkPalette() : lightPalette();
    return destructive ? palette.danger : palette.accent;
}

ConfirmDialogOptions deleteConfirmOptions(const QString &itemName, const QString &message)
{
    ConfirmDialogOptions o;
    o.title = QStringLiteral("Silmek istediğinize emin misiniz?");
    // The default text is translated here because, with the name filled in, it is no longer a key
    // that can be looked up when drawn. A message from the caller is kept as given.
    o.message = message.isEmpty()
        ? translate(QStringLiteral("{0} kalıcı olarak silinecek."), { itemName })
        : message;
    o.confirmLabel = QStringLiteral("Sil");
    o.cancelLabel = QStringLiteral("İptal");
    o.icon = QStringLiteral("⌫");
    o.accentColor = QColor(0xEF, 0x44, 0x44);
    o.destructive = true;
    return o;
}

ConfirmDialogOptions unsavedChangesOptions()
{
    ConfirmDialogOptions o;
    o.title = QStringLiteral("Değişiklikler Kaydedilmedi");
    o.message
        = QStringLiteral("Kaydedilmemiş değişiklikleriniz var. Çıkmak istediğinize emin misiniz?");
    o.confirmLabel = QStringLiteral("Çık");
    o.cancelLabel = QStringLiteral("Vazgeç");
    o.icon = QStringLiteral("⚠");
    // With no accentColor set, confirmAccent() picks the palette's danger colour for this
    // question.
    o.destructive = true;
    return o;
}

QCoro::Task<std::optional<bool>> showAnsweringDialog(
    QQuickItem *context, QByteArray componentName, QVariantMap properties)
{
    // A QPointer, because the dialog can be destroyed during the wait below.
    QPointer<QObject> dialog = createDialog(context, componentName);
    if (!dialog)
        co_return std::nullopt;
    // Applied before open(), so the dialog appears with its final texts.
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        dialog->setProperty(it.key().toUtf8().constData(), it.value());
    // Lives in the coroutine's frame, so it survives the wait and its connection ends with it.
    AnswerCatcher catcher;
    // The signal is declared in QML and has no C++ member pointer, so the connection is made by
    // name at run time.
    QObject::connect(dialog, SIGNAL(answered(QVariant)), &catcher, SLOT(onAnswered(QVariant)));
    QMetaObject::invokeMethod(dialog, "open");
    auto closed = nextSignal(&catcher, &AnswerCatcher::done);
    const std::optional<bool> answer = co_await closed;
    // Deferred, because the coroutine may resume inside the dialog's own signal, where deleting it
    // at once would destroy the sender.
    if (dialog)
        dialog->deleteLater();
    co_return answer;
}

QCoro::Task<std::optional<bool>> showConfirmDialog(
    QQuickItem *context, ConfirmDialogOptions options)
{
    auto shown = showAnsweringDialog(context, "ConfirmDialog", options.toMap());
    co_return co_await shown;
}

QCoro::Task<std::optional<bool>> showDeleteConfirmDialog(
    QQuickItem *context, QString itemName, QString message)
{
    // A named argument: g++ 12 destroys a temporary inside a co_await expression twice.
    ConfirmDialogOptions options = deleteConfirmOptions(itemName, message);
    co_return co_await showConfirmDialog(context, std::move(options));
}

void Dialogs::confirm(QQuickItem *context, const QVariantMap &options, const QJSValue &callback)
{
    // The task is not kept: QCoro starts it at once and it runs on without a holder. The callback
    // is copied into it, so it outlives this call.
    answerLater(showConfirmDialog(context, ConfirmDialogOptions::fromMap(options)), callback);
}

void Dialogs::confirmDelete(
    QQuickItem *context, const QString &itemName, const QString &message, const QJSValue &callback)
{
    answerLater(showConfirmDialog(context, deleteConfirmOptions(itemName, message)), callback);
}

QColor Dialogs::accentFor(const QVariant &accentColor, bool destructive) const
{
    // QML may pass a colour, a text such as "#ef4444" or nothing. What cannot be converted becomes
    // an invalid colour, and the choice falls to destructive.
    const QColor given = accentColor.canConvert<QColor>() ? accentColor.value<QColor>() : QColor();
    return confirmAccent(given, destructive);
}

QVariantMap Dialogs::unsavedChanges() const
{
    return unsavedChangesOptions().toMap();
}

QCoro::Task<void> Dialogs::answerLater(QCoro::Task<std::optional<bool>> dialog, QJSValue callback)
{
    QPointer<Dialogs> self(this);
    const std::optional<bool> answer = co_await dialog;
    // Also covers a QML caller that gave no function: the dialog is shown and its answer dropped.
    if (!self || !callback.isCallable())
        co_return;
    const QJSValue result = answer ? QJSValue(*answer) : QJSValue(QJSValue::NullValue);
    // A JavaScript exception comes back as an error value rather than a C++ exception, so it has
    // to be checked to reach the log.
    const QJSValue outcome = callback.call({ result });
    if (outcome.isError())
        logError(QStringLiteral("❌ Onay yanıtı işlenemedi: ") + outcome.toString());
}

} // namespace kp

#include "confirm_dialogs.moc"
