#pragma once

// Small operations the sign-in, registration, password and code screens share. After a
// successful sign-in a screen waits until the window is in front and has drawn a frame, so the
// next route is built while it is shown, and then replaces the whole route stack (in QML:
// AuthPageScaffold.replaceStackWith, over the app's router), so that back never returns to a
// sign-in screen. businessesUnavailable tells a failed business download from a user who has
// no business yet.

#include "core/clock.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

class QQuickWindow;

namespace kp {

class BusinessService;

/// The application's lifecycle as the sign-in screens need it: whether it is in front, and
/// the next drawn frame.
class AppForeground : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isForeground() const = 0;
    /// Asks for a new frame; frameDrawn follows once it is on screen. Without a window to
    /// draw, frameDrawn follows at once.
    virtual void requestFrame() = 0;

    /// The application's own: the application state and its first Qt Quick window.
    static AppForeground &application();

Q_SIGNALS:
    /// The application came to the front.
    void foregrounded();
    void frameDrawn();
};

/// How long waitForForeground waits for the application to come to the front.
inline constexpr qint64 kForegroundWaitMs = 8'000;
/// How long it waits for the requested frame (a window that never draws, say a minimised one,
/// must not hold a sign-in forever).
inline constexpr qint64 kFrameWaitMs = 1'000;

/// Completes once the application is in the front and one frame has been drawn, or after
/// kForegroundWaitMs of waiting for the front (then after one frame), never with an error.
/// The listeners and the timer are gone when it completes.
QCoro::Task<void> waitForForeground(AppForeground &app, Clock &clock = Clock::system());

/// No business in the list and the last download of the businesses failed; false for a user
/// whose download succeeded with no business.
bool businessesUnavailable(const BusinessService &businesses);

} // namespace kp
