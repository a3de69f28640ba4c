// kalvoren_plus: the host program. Keeps one instance per user, opens the window "Kalvoren+"
// and lets the QML engine load the app module from <program folder>/data/qml. The host never
// calls the app's code; command-line arguments reach the app through the engine unchanged.

#include "cursor_rest.h"
#include "host_decisions.h"
#include "link_scheme.h"
#include "native_services.h"
#include "quiet_spell.h"
#include "single_instance.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QStandardPaths>

#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char *argv[])
{
#if defined(__GLIBC__)
    // Every thread that allocates (the GUI, the renderer, the database, the QML loader, the
    // pool's workers, the GL rasteriser's) would get an allocator arena of its own, each keeping
    // its peak; two serve them all with a fraction of the memory. Set before any thread exists.
    mallopt(M_ARENA_MAX, 2);
#endif
    // The app's controls are drawn in the Material style; the style must be chosen before the
    // engine resolves QtQuick.Controls for the first time.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    // The e-Arşiv screen's web view (Qt WebEngine, loaded with its screen) draws through a GL
    // context shared with the window's, which must be asked for before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A QApplication, not a QGuiApplication: the reports' charts (Qt Charts for QML) need it.
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kalvoren Plus"));
    app.setOrganizationName(QStringLiteral("Kalvoren"));
    app.setApplicationVersion(QStringLiteral("1.39.8+139"));
    // The style hints are the application's: the cursor's rest is set up here, on its thread.
    kp::host::CursorRest cursorRest(app);

    // The guard lives in the user's private runtime folder (Qt makes it, owned by the user and
    // closed to others, when the session has none); never in the shared temporary folder.
    const QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    kp::host::SingleInstance guard(QString::fromLatin1(kp::host::kSingleInstanceName), runtimeDir);
    guard.setArguments(kp::host::entryArguments(app.arguments()));
    switch (guard.acquire()) {
    case kp::host::SingleInstance::Outcome::Primary:
        break;
    case kp::host::SingleInstance::Outcome::HandedOver:
        std::fprintf(stdout, "Kalvoren Plus zaten açık; açık olan pencere öne getirildi.\n");
        return 0;
    case kp::host::SingleInstance::Outcome::Unreachable:
        std::fprintf(stderr,
            "Kalvoren Plus bu kullanıcı için zaten çalışıyor ama yanıt vermiyor (kilit: %s). "
            "Açık olan pencereyi kapatın ya da programı sonlandırıp yeniden başlatın.\n",
            qPrintable(QDir::toNativeSeparators(guard.lockPath())));
        return 1;
    case kp::host::SingleInstance::Outcome::GuardUnavailable:
        std::fprintf(stderr,
            "Kalvoren Plus tek kopya korumasını kuramadı (çalışma klasörü özel değil: %s); "
            "program korumasız açılıyor.\n",
            qPrintable(QDir::toNativeSeparators(runtimeDir)));
        break;
    }

#if defined(Q_OS_LINUX)
    // The link scheme follows the program wherever it is installed; when the files cannot be
    // written, links simply open nothing, so start-up goes on.
    if (!kp::host::registerLinkSchemeForUser(QCoreApplication::applicationFilePath()))
        std::fprintf(stderr, "Kalvoren Plus bağlantı şemasını kaydedemedi.\n");
#endif

    QQuickView view;
    view.setTitle(QString::fromUtf16(kp::host::kWindowTitle));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setPosition(kp::host::kWindowOrigin);
    view.setMinimumSize(kp::host::kMinimumWindowSize);
    view.resize(kp::host::kWindowSize);

    QQmlEngine *engine = view.engine();
    engine->addImportPath(QDir(app.applicationDirPath()).filePath(QStringLiteral("data/qml")));
    QObject::connect(engine, &QQmlEngine::quit, &app, &QApplication::quit);
    engine->rootContext()->setContextProperty(
        QStringLiteral("entryArguments"), kp::host::entryArguments(app.arguments()));
    kp::host::registerNativeServices(engine);

    QQmlComponent component(engine);
    component.setData("import Kalvoren\nAppRoot {}\n", QUrl(QStringLiteral("kalvoren:/host")));
    if (component.isLoading()) {
        QEventLoop loading;
        QObject::connect(&component, &QQmlComponent::statusChanged, &loading, &QEventLoop::quit);
        loading.exec();
    }
    if (component.isError()) {
        qWarning().noquote() << component.errorString();
        return 1;
    }
    QObject *root = component.create();
    if (!root) {
        qWarning().noquote() << component.errorString();
        return 1;
    }
    view.setContent(component.url(), &component, root);

    QObject::connect(&guard, &kp::host::SingleInstance::activationRequested, &view, [&view] {
        if (view.windowState() & Qt::WindowMinimized)
            view.showNormal();
        view.raise();
        view.requestActivate();
    });

    // An app link opened while the program runs (a password-reset mail's link) arrives as the
    // arguments of a later start; the app decides what they mean.
    QObject::connect(&guard, &kp::host::SingleInstance::argumentsReceived, root,
        [root](const QStringList &arguments) {
            QMetaObject::invokeMethod(root, "openLinks", Q_ARG(QVariant, QVariant(arguments)));
        });

    // A long quiet spell of the user's is the moment to tidy up, never while a screen is being
    // worked nor in a cashier's short pause between two customers: the components of screens
    // since closed (their compiled types, kept by the engine for a next opening), the scene's
    // cached buffers and unused images, and the script heap's dead objects go; then what the
    // screens and the database thread freed (a list's rows out of its window, a report's
    // readings) is handed back from every thread's allocator arena, where it would otherwise
    // stay. The next opening of a closed screen loads its component again.
    kp::host::QuietSpell quietSpell(app);
    QObject::connect(&quietSpell, &kp::host::QuietSpell::quiet, &view, [&view] {
        view.engine()->collectGarbage();
        view.engine()->trimComponentCache();
        view.releaseResources();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });

    view.show();
    return app.exec();
}
