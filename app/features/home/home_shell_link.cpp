/*
 * Counts the open shells and announces drawer availability only when the count moves between zero
 * and one, so overlapping shells cause no flicker.
 */
#include "features/home/home_shell_link.h"

namespace kp {

HomeShellLink::HomeShellLink(QObject *parent)
    : QObject(parent)
{ }

void HomeShellLink::openDrawer()
{
    if (drawerAvailable())
        emit drawerRequested();
}

void HomeShellLink::attachShell()
{
    if (++m_shells == 1)
        emit drawerAvailableChanged();
}

void HomeShellLink::detachShell()
{
    if (m_shells == 0)
        return;
    if (--m_shells == 0)
        emit drawerAvailableChanged();
}

} // namespace kp
