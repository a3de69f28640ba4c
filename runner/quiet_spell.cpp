#include "quiet_spell.h"

#include "cursor_rest.h"

#include <QCoreApplication>
#include <QEvent>

namespace kp::host {

bool isUserActivity(const QEvent &event)
{
    switch (event.type()) {
    case QEvent::MouseMove:
    case QEvent::KeyRelease:
    case QEvent::TouchUpdate:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return isHandOnInput(event);
    }
}

QuietSpell::QuietSpell(QCoreApplication &app, std::chrono::milliseconds quietAfter)
    : m_app(app)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(quietAfter);
    connect(&m_timer, &QTimer::timeout, this, &QuietSpell::quiet);
    m_app.installEventFilter(this);
    m_timer.start();
}

QuietSpell::~QuietSpell()
{
    m_app.removeEventFilter(this);
}

bool QuietSpell::eventFilter(QObject *watched, QEvent *event)
{
    // One event reaches the filter once per object it is offered to; starting the timer again
    // is cheap, so every offer restarts it.
    if (isUserActivity(*event))
        m_timer.start();
    return QObject::eventFilter(watched, event);
}

} // namespace kp::host
