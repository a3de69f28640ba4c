#include "features/business/file_dialogs.h"

#include "core/log.h"
#include "core/translation_service.h"
#include "ui/snack_bars.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

namespace kp {

const QUrl FileDialogs::kQuickFileDialog(
    QStringLiteral("qrc:/qt-project.org/imports/QtQuick/Dialogs/quickimpl/qml/FileDialog.qml"));

namespace {
/// Loads the QML at the address as Qt does before opening its own dialog: every module the
/// dialog imports (Qt.labs.folderlistmodel among them) must be installed. Returns the errors;
/// empty when it loads.
QString loadErrors(QQmlEngine &engine, const QUrl &dialog)
{
    const auto errorsOf = [](const QQmlComponent &component) {
        if (component.isReady())
            return QString();
        const QString errors = component.errorString();
        return errors.isEmpty() ? QStringLiteral("did not load at once") : errors;
    };
    // Qt's dialog file is a resource of the QtQuick.Dialogs module: import it first.
    QQmlComponent module(&engine);
    module.setData("import QtQuick.Dialogs\nimport QtQml\nQtObject {}\n",
        QUrl(QStringLiteral("file:///kalvoren/file-dialog-probe.qml")));
    if (const QString errors = errorsOf(module); !errors.isEmpty())
        return errors;
    return errorsOf(QQmlComponent(&engine, dialog));
}
} // namespace

FileDialogs::FileDialogs(QQmlEngine *engine, QUrl dialog, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_dialog(std::move(dialog))
{ }

FileDialogs *FileDialogs::create(QQmlEngine *engine, QJSEngine *)
{
    return new FileDialogs(engine);
}

bool FileDialogs::ready()
{
    if (!m_loads) {
        const QString why
            = m_engine ? loadErrors(*m_engine, m_dialog) : QStringLiteral("no QML engine");
        m_loads = why.isEmpty();
        if (!*m_loads)
            logError(QStringLiteral("The file dialog cannot open"), why);
    }
    if (!*m_loads)
        showErrorSnackBar(
            translate(QStringLiteral("Dosya seçici açılamadı: uygulamanın bir parçası eksik.")));
    return *m_loads;
}

} // namespace kp
