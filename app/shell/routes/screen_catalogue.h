#pragma once

// Which screens of the route table are built. A screen is built when the app module holds
// its QML file (every QML file of the app sits at the module root under its own name), so a
// feature makes its routes work by adding the file. Until then the route shows a plain page
// with its name, unless the catalogue names a stand-in for it (none at present).

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace kp {

class ScreenCatalogue
{
public:
    /// Whether the module holds "<screen>.qml" (or the test list names it).
    static bool isBuilt(const QString &screen);
    /// The component to show for a screen: itself when built, else its stand-in when it has
    /// one, else none.
    static std::optional<QString> componentFor(const QString &screen);
    /// The module URL of a component.
    static QUrl urlOf(const QString &component);
    /// Replaces the module lookup by a fixed list (tests); none restores it.
    static void setBuiltForTesting(std::optional<QStringList> screens);
};

} // namespace kp
