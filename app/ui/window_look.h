#pragma once

// The app's look as the fallback of a whole window. A popup takes the controls style's look
// (Material's theme, accent, background and foreground) from its parent item only, and a text
// inside a popup from the popup; where neither carries a look of its own, the style falls back
// to the window's, which is Qt's light default with its pink accent. A combo box's list, a
// dialog a screen declares, a sheet and Qt's own file dialog all open in the window's overlay,
// so without this they draw white with the app's near-white text in the dark look.

#include <QColor>

class QQmlEngine;
class QQuickItem;

namespace kp {

/// The look a window falls back to, from the app's theme.
struct WindowLookColours
{
    bool dark = false;
    /// The accent of what only the style draws (Qt's file dialog's buttons, a chosen row on
    /// the style's highlight), readable at 4.5:1 there.
    QColor accent;
    QColor primary;
    /// Popups fall back to it: the surface dialogs and lists are drawn on.
    QColor background;
    QColor foreground;
};

/// Gives the window that shows `styled` (an item whose style look is set, the root view's
/// ThemedPane) the look of `colours` as its fallback, now or once the item is in a window; a
/// later call with new colours (a switch of look) updates it. Does nothing when the item's
/// style keeps no look of its own (another style than Material).
void setWindowLook(QQuickItem *styled, const WindowLookColours &colours);

/// Makes `engine` load the controls style's own variant of Qt's own QML files (the file
/// dialog's "+Material" one), as an application engine does. The host's view has a plain
/// engine, which loads the unstyled variant: that one draws in Qt's palette, so it took
/// neither the window's look nor the app's (a near-white body under near-white text in the
/// dark look). The app's own variants of a few of those files (ui/qt_dialogs/: the file
/// dialog's row, whose style writes a file's size and date at 2.6:1) are picked before the
/// style's. Once per engine; later calls do nothing.
void loadStyledQtQml(QQmlEngine *engine);

} // namespace kp
