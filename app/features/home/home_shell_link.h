#pragma once

// How a screen hosted in one of the home's tabs reaches the home shell around it. The shell has
// no app bar of its own, so a tab screen's menu button asks here for the shell's drawer:
//
//   ToolButton { visible: HomeShellLink.drawerAvailable; onClicked: HomeShellLink.openDrawer() }

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kp {

class HomeShellLink : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// A home shell is open and will answer openDrawer().
    Q_PROPERTY(bool drawerAvailable READ drawerAvailable NOTIFY drawerAvailableChanged)

public:
    explicit HomeShellLink(QObject *parent = nullptr);

    bool drawerAvailable() const { return m_shells > 0; }

    /// Asks the open home shell to show its drawer; nothing happens without one.
    Q_INVOKABLE void openDrawer();

    /// The home shell calls these when it opens and closes.
    Q_INVOKABLE void attachShell();
    Q_INVOKABLE void detachShell();

Q_SIGNALS:
    void drawerAvailableChanged();
    /// The shell opens its drawer.
    void drawerRequested();

private:
    int m_shells = 0;
};

} // namespace kp
