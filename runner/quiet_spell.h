#pragma once

// The program's tidying up (the components of closed screens, the scene's cached buffers, the
// allocators' free memory) waits for a long quiet: a cashier who pauses between two customers
// for a few seconds finds the next screen as quick as the last, and the memory goes back once
// nobody has touched the program for a while.

#include <QObject>
#include <QTimer>

#include <chrono>

class QCoreApplication;

namespace kp::host {

/// How long nothing must happen at the keyboard, the pointer, the wheel or a touch screen
/// before the program tidies up.
inline constexpr std::chrono::milliseconds kTidyUpAfter { 45'000 };

/// Whether an event is the user's doing: typing, a button, the wheel, a touch, a tablet's pen,
/// and also the pointer moving (a hand on the mouse is about to work).
bool isUserActivity(const QEvent &event);

/// Watches the application's input and tells once per quiet spell when nothing the user does
/// has reached the program for `quietAfter`. Any user activity starts the spell again. Made on
/// the GUI thread after the application object.
class QuietSpell : public QObject
{
    Q_OBJECT
public:
    explicit QuietSpell(QCoreApplication &app, std::chrono::milliseconds quietAfter = kTidyUpAfter);
    ~QuietSpell() override;

    /// Whether a spell is being timed (false from its telling until the next user activity).
    bool timing() const { return m_timer.isActive(); }

signals:
    /// Nothing has happened for the quiet time since the last user activity (or the start).
    void quiet();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoreApplication &m_app;
    QTimer m_timer;
};

} // namespace kp::host
