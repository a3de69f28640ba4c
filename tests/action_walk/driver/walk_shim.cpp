// Loaded into the real program before its start (LD_PRELOAD) by the action walk, and by
// nothing else. It links Qt alone, so the program starts exactly as it does for a user: the app
// module is loaded by the program's own QML engine. Once the program's window is shown, the
// shim loads the walk's driver (KP_WALK_DRIVER), which links the app, and hands it the window.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <dlfcn.h>

namespace {

using StartWalk = void (*)(QQuickWindow *);

void watchForWindow()
{
    // The programs this one starts (a browser's stand-in, the web view's helper) start plain.
    qunsetenv("LD_PRELOAD");
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    auto *poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (!quick || !quick->isExposed())
                continue;
            poll->stop();
            poll->deleteLater();
            const QByteArray path = qgetenv("KP_WALK_DRIVER");
            void *driver = dlopen(path.constData(), RTLD_NOW | RTLD_GLOBAL);
            auto start
                = driver ? reinterpret_cast<StartWalk>(dlsym(driver, "kp_walk_start")) : nullptr;
            if (!start) {
                std::fprintf(
                    stderr, "walk: driver %s not loaded: %s\n", path.constData(), dlerror());
                QCoreApplication::exit(3);
                return;
            }
            start(quick);
            return;
        }
    });
    poll->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForWindow)
