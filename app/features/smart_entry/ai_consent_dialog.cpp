/*
 * Finds a visible window of the app that belongs to a QML engine, shows the consent question over
 * it and hands back the answer.
 */
#include "features/smart_entry/ai_consent_dialog.h"

#include "ui/confirm_dialogs.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace kp {

namespace {

// Searches depth first, the item before its children, since a window's content item may have no
// engine of its own while an item inside it has one.
QQuickItem *engineItemUnder(QQuickItem *item)
{
    if (!item)
        return nullptr;
    if (qmlEngine(item))
        return item;
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = engineItemUnder(child))
            return found;
    return nullptr;
}

} // namespace

QQuickItem *appWindowItem()
{
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible())
            continue;
        if (QQuickItem *item = engineItemUnder(quick->contentItem()))
            return item;
    }
    return nullptr;
}

QCoro::Task<std::optional<bool>> showAiConsentDialog(QQuickItem *context)
{
    // Without a usable window the context stays null and is passed on as it is.
    if (!context)
        context = appWindowItem();
    auto shown = showAnsweringDialog(context, "AiConsentDialog");
    const std::optional<bool> answer = co_await shown;
    co_return answer;
}

} // namespace kp
