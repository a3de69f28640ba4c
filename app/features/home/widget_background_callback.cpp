/*
 * Checks the action named by a tapped panel control against a fixed list, logs the outcome and
 * hands an accepted action back to the caller.
 */
#include "features/home/widget_background_callback.h"

#include "core/log.h"

namespace kp {

const QStringList &widgetPanelActions()
{
    static const QStringList actions { QStringLiteral("voice-credit"),
        QStringLiteral("voice-cash-sales"), QStringLiteral("add-credit"),
        QStringLiteral("customers"), QStringLiteral("barcode-scan"), QStringLiteral("price-check"),
        QStringLiteral("find"), QStringLiteral("dashboard") };
    return actions;
}

std::optional<QString> widgetBackgroundCallback(const std::optional<QUrl> &uri)
{
    if (!uri)
        return std::nullopt;
    const QString action = uri->host();
    if (!widgetPanelActions().contains(action)) {
        logLine(QStringLiteral("⚠️ Bilinmeyen aksiyon: ") + action);
        return std::nullopt;
    }
    logLine(QStringLiteral("➡️ Widget aksiyonu kuyruğa alındı: ") + action);
    return action;
}

} // namespace kp
