// The app's entry. It runs when the host's QML engine loads the app module: the crash
// reporter (off unless an address is set; this build sends nothing) starts the app shell,
// which silences the console printer, installs the app's font, UI style and translator.
// The host knows nothing of any of this; the host view AppRoot then runs the start-up.

#include "core/exception_text.h"
#include "core/log.h"
#include "core/qml_translator.h"
#include "core/qt_own_translations.h"
#include "database/db_open_gate.h"
#include "shell/console_printer.h"
#include "shell/crash_reporting.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickStyle>

namespace {

void runAppShell()
{
    kp::installSilentConsolePrinter();
    kp::installAppFonts();
    // The app's look is its own: the desktop's default style (Fusion on many Linux desktops)
    // does not carry the app's colours and shapes. A developer may still pick another style.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        QQuickStyle::setStyle(QStringLiteral("Material"));
    kp::QmlTranslator::install();
    // Qt's own buttons and dialogs in the app's language; installed on the application's thread.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { kp::QtOwnTranslations::install(); });
}

void appModuleLoaded()
{
    // Command-line tools link the library too; only a program with a window runs the app.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    // Closing the window ends the event loop while a database job may still run; the database
    // thread is ended before exec() returns, so the exit handlers never run beside it.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
        [] { kp::db::DbOpenGate::stopProcessDatabase(); });
    kp::OffCrashReporter reporter;
    try {
        kp::runEntry(reporter, kp::crashReportDsnSetting(), runAppShell);
    } catch (...) {
        kp::logError(QStringLiteral("App shell start error: ") + kp::exceptionText());
    }
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(appModuleLoaded)
