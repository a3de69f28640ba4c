// Runs when the host's QML engine loads the app module: the app owns its UI style and its
// translator, the host knows nothing of either.

#include "shared/qml_translator.h"

#include <QCoreApplication>
#include <QQuickStyle>

namespace {
void appModuleLoaded()
{
    if (QQuickStyle::name().isEmpty())
        QQuickStyle::setStyle(QStringLiteral("Material"));
    kp::QmlTranslator::install();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(appModuleLoaded)
