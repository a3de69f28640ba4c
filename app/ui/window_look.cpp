#include "ui/window_look.h"

#include <QQmlEngine>
#include <QQmlFileSelector>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqml.h>

namespace kp {

namespace {

/// The style's attached look object of `object`, if the style made one.
QObject *styleLookOf(const QObject *object)
{
    for (QObject *child : object->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickMaterialStyle") == 0)
            return child;
    return nullptr;
}

void apply(QQuickWindow *window, const QMetaObject *lookType, const WindowLookColours &c)
{
    QObject *look = qmlAttachedPropertiesObject(
        window, qmlAttachedPropertiesFunction(window, lookType), true);
    if (!look)
        return;
    // Material's Light and Dark themes are 0 and 1.
    look->setProperty("theme", c.dark ? 1 : 0);
    look->setProperty("accent", c.accent);
    look->setProperty("primary", c.primary);
    look->setProperty("background", c.background);
    look->setProperty("foreground", c.foreground);
}

} // namespace

void setWindowLook(QQuickItem *styled, const WindowLookColours &colours)
{
    if (!styled)
        return;
    const QObject *own = styleLookOf(styled);
    if (!own)
        return;
    const QMetaObject *lookType = own->metaObject();
    if (QQuickWindow *window = styled->window()) {
        apply(window, lookType, colours);
        return;
    }
    // Not in a window yet (a loader places it after making it): once it is.
    QObject::connect(
        styled, &QQuickItem::windowChanged, styled,
        [lookType, colours](QQuickWindow *window) {
            if (window)
                apply(window, lookType, colours);
        },
        Qt::SingleShotConnection);
}

void loadStyledQtQml(QQmlEngine *engine)
{
    static constexpr char kSelecting[] = "_kp_styled_qt_qml";
    if (!engine || engine->property(kSelecting).toBool())
        return;
    engine->setProperty(kSelecting, true);
    // The controls style names itself as a file selector when its module loads; the selector
    // picks "+<style>/" variants wherever a file has one and leaves every other file as it is.
    // "kalvoren" picks the app's own variants put beside the style's (a row of the file
    // dialog: ui/qt_dialogs/).
    auto *selector = new QQmlFileSelector(engine, engine);
    selector->setExtraSelectors({ QStringLiteral("kalvoren") });
}

} // namespace kp
