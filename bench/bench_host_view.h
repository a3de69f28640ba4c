#pragma once

// The window a benchmark measures is the program's own: its root component loaded into a view
// the way the host program loads it (the module's import path, the entry arguments, the native
// services in their order).

#include "host_decisions.h"
#include "native_services.h"

#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QStringList>

#include <cstdio>

namespace kp::bench {

/// Loads the app's root into view; false (with the reason on stderr) when it cannot be made.
inline bool loadAppRoot(QQuickView &view, const QStringList &arguments)
{
    QQmlEngine *engine = view.engine();
    engine->addImportPath(QStringLiteral(KP_DATA_DIR "/qml"));
    engine->rootContext()->setContextProperty(
        QStringLiteral("entryArguments"), host::entryArguments(arguments));
    host::registerNativeServices(engine);
    auto *component = new QQmlComponent(engine, &view);
    component->setData("import Kalvoren\nAppRoot {}\n", QUrl(QStringLiteral("kalvoren:/host")));
    if (component->isLoading()) {
        QEventLoop loading;
        QObject::connect(component, &QQmlComponent::statusChanged, &loading, &QEventLoop::quit);
        loading.exec();
    }
    QObject *root = component->isError() ? nullptr : component->create();
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component->errorString()));
        return false;
    }
    view.setContent(component->url(), component, root);
    return true;
}

} // namespace kp::bench
