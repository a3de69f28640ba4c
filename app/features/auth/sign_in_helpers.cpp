/*
 * Holds a sign-in flow back until the application is in front and has drawn a frame, with a time
 * limit on both waits. firstOf races a signal against a clock timer through a Gate;
 * waitForForeground runs it for the foreground, if needed, and then for a frame. The
 * application-backed class turns Qt's state change and a window's frameSwapped into the signals
 * those waits listen to.
 */
#include "features/auth/sign_in_helpers.h"

#include "core/signal_wait.h"
#include "features/business/business_service.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <functional>
#include <memory>

namespace kp {

namespace {

/// A one-shot gate that opens on the first of a signal or a time limit.
class Gate : public QObject
{
    Q_OBJECT
public:
    void open()
    {
        // The signal and the timer may both arrive; the later one must not emit opened again.
        if (m_open)
            return;
        m_open = true;
        emit opened();
    }
    bool isOpen() const { return m_open; }

Q_SIGNALS:
    void opened();

private:
    bool m_open = false;
};

/// Waits for the signal of the sender or for ms of the clock, whichever comes first; start
/// runs once the signal is listened to (it may emit it at once).
template <typename Signal>
QCoro::Task<void> firstOf(
    AppForeground &sender, Signal signal, Clock &clock, qint64 ms, std::function<void()> start = {})
{
    auto gate = std::make_shared<Gate>();
    const QMetaObject::Connection heard
        = QObject::connect(&sender, signal, gate.get(), &Gate::open);
    if (start)
        start();
    // The timer holds the gate weakly, so a callback that runs after the wait has ended finds
    // nothing to open.
    std::weak_ptr<Gate> weak = gate;
    const Clock::TimerId timer = clock.schedule(ms, [weak] {
        if (auto g = weak.lock())
            g->open();
    });
    // start may have opened the gate already. Its signal has then gone by and will not come again,
    // so waiting for it would not end.
    if (!gate->isOpen()) {
        auto opening = nextSignal(gate.get(), &Gate::opened);
        co_await opening;
    }
    QObject::disconnect(heard);
    clock.cancel(timer);
}

class ApplicationForeground : public AppForeground
{
public:
    ApplicationForeground()
    {
        // Tested when application() first builds the instance: without a QGuiApplication at that
        // moment, foregrounded is never emitted.
        if (qGuiApp)
            connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive)
                        emit foregrounded();
                });
    }
    bool isForeground() const override
    {
        return qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive;
    }
    void requestFrame() override
    {
        QQuickWindow *window = nullptr;
        if (qGuiApp)
            for (QWindow *w : QGuiApplication::topLevelWindows())
                if ((window = qobject_cast<QQuickWindow *>(w)))
                    break;
        if (!window || !window->isVisible()) {
            QMetaObject::invokeMethod(this, &AppForeground::frameDrawn, Qt::QueuedConnection);
            return;
        }
        // Connected before update() and for a single shot, so later frames of the window do not
        // emit frameDrawn for this request.
        connect(window, &QQuickWindow::frameSwapped, this, &AppForeground::frameDrawn,
            Qt::SingleShotConnection);
        window->update();
    }
};

} // namespace

AppForeground &AppForeground::application()
{
    static ApplicationForeground instance;
    return instance;
}

QCoro::Task<void> waitForForeground(AppForeground &app, Clock &clock)
{
    // The first wait can last eight seconds, and app may be destroyed meanwhile; it must not be
    // asked for a frame then.
    QPointer<AppForeground> alive(&app);
    if (!app.isForeground()) {
        auto front = firstOf(app, &AppForeground::foregrounded, clock, kForegroundWaitMs);
        co_await front;
        if (!alive)
            co_return;
    }
    auto frame = firstOf(
        app, &AppForeground::frameDrawn, clock, kFrameWaitMs, [&app] { app.requestFrame(); });
    co_await frame;
}

bool businessesUnavailable(const BusinessService &businesses)
{
    return businesses.cloudUnavailableWithoutBusinesses();
}

} // namespace kp

#include "sign_in_helpers.moc"
