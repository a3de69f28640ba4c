import QtQuick

// A list view whose current-row highlight never glides. A ListView with rows always has a
// current row and, with no highlight given, an invisible highlight item that follows it at 400
// pixels a second: each change of the current row's size or place (the first layout of a tab
// shown for the first time, a row growing, the window resized) kept the animation driver, and
// every frame of the window, running for up to seconds with nothing to see. Here the highlight
// takes the current row's place and size in the next frame, and the view, which follows the
// highlight, still scrolls to the row chosen from the keyboard.
//
//   AppListView { model: rows; keyNavigationEnabled: true; delegate: RowCard {} }
ListView {
    highlightMoveDuration: 0
    highlightResizeDuration: 0
}
