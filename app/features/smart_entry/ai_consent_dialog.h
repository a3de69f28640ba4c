#pragma once

// The consent dialog of AiConsentStore ("Yapay zeka ile kayıt"): which services receive an entry
// and what for, with "Şimdi değil" and "İzin ver".

#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <optional>

class QQuickItem;

namespace kp {

/// Shows the consent dialog over the window of the context item, or over the app's window when
/// no item is given, and answers once it closes: true, false, or none when it was closed with
/// Escape or there is no window to show it in (nothing is shown then).
QCoro::Task<std::optional<bool>> showAiConsentDialog(QQuickItem *context = nullptr);

/// An item of the app's shown window that belongs to a QML engine; null while no window shows.
QQuickItem *appWindowItem();

} // namespace kp
