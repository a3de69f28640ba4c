#include "cursor_rest.h"

#include <QEvent>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QStyleHints>

namespace kp::host {

bool isTyping(const QEvent &event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

bool isHandOnInput(const QEvent &event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
        return true;
    default:
        return isTyping(event);
    }
}

namespace {
/// Whether the focused object takes text input (a text field, not a button or a list).
bool focusTakesText()
{
    QObject *focus = QGuiApplication::focusObject();
    if (!focus)
        return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}
} // namespace

CursorRest::CursorRest(
    QGuiApplication &app, std::chrono::milliseconds restAfter, std::function<bool()> writingInText)
    : m_app(app)
    , m_writingInText(writingInText ? std::move(writingInText) : focusTakesText)
    , m_flashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    if (m_flashTime <= 0)
        m_blinking = false;
    m_restTimer.setSingleShot(true);
    m_restTimer.setInterval(restAfter);
    connect(&m_restTimer, &QTimer::timeout, this, &CursorRest::rest);
    m_app.installEventFilter(this);
    m_restTimer.start();
}

CursorRest::~CursorRest()
{
    m_app.removeEventFilter(this);
    // The next owner of the style hints finds the system's own value.
    if (m_flashTime > 0 && !m_blinking)
        QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
}

bool CursorRest::eventFilter(QObject *watched, QEvent *event)
{
    if (isTyping(*event) && m_writingInText()) {
        wake();
    } else if (isHandOnInput(*event)) {
        // A click, a turn of the wheel or a key for no text field is work too: the quiet spell
        // starts again, with the cursor standing where it is.
        m_restTimer.start();
        m_resting = false;
        steady();
    }
    return QObject::eventFilter(watched, event);
}

void CursorRest::wake()
{
    // One event reaches the filter once per item it is offered to: only the first one after a
    // rest changes the hint (each change re-evaluates every field's cursor).
    m_restTimer.start();
    m_resting = false;
    if (m_blinking || m_flashTime <= 0)
        return;
    m_blinking = true;
    QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
}

void CursorRest::steady()
{
    if (!m_blinking)
        return;
    m_blinking = false;
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void CursorRest::rest()
{
    if (m_resting)
        return;
    m_resting = true;
    steady();
    emit rested();
}

} // namespace kp::host
