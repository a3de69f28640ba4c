#pragma once

// The entry point a phone's home-screen panel runs when one of its controls is tapped. The
// desktop has no such panel: the action is checked and logged, and nothing is stored, as there
// is no panel host to read it back. Inside the app the same action names arrive as app links
// and are carried out by the shortcut router.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace kp {

/// The panel actions the app accepts.
const QStringList &widgetPanelActions();

/// Checks the tapped control's URI ("kalvoren://find"): answers its action (the URI's host) when
/// it is an accepted one, none for no URI or an unknown action (which is logged).
std::optional<QString> widgetBackgroundCallback(const std::optional<QUrl> &uri);

} // namespace kp
