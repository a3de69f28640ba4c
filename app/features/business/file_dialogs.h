#pragma once

// Opens file dialogs only when they can show. Where the desktop offers no native file dialog,
// Qt Quick shows its own QML one; when a QML module that one imports is not installed, Qt 6.4
// still "opens" an empty dialog and the program crashes. Asking ready() first turns that into
// a Turkish error snack bar.
//
//   MouseArea { onClicked: if (FileDialogs.ready()) logoDialog.open() }

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace kp {

class FileDialogs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    /// Qt Quick's own file dialog, the one shown where there is no native dialog; Qt loads
    /// it from this address when a FileDialog opens.
    static const QUrl kQuickFileDialog;

    /// Checks, on the given engine, that the dialog at `dialog` loads.
    explicit FileDialogs(
        QQmlEngine *engine, QUrl dialog = kQuickFileDialog, QObject *parent = nullptr);
    static FileDialogs *create(QQmlEngine *engine, QJSEngine *);

    /// True when a file dialog can open. Otherwise shows "Dosya seçici açılamadı: uygulamanın bir
    /// parçası eksik." as an error snack bar, logs why once, and returns false: the caller opens
    /// nothing. The answer is worked out once per engine.
    Q_INVOKABLE bool ready();

private:
    QQmlEngine *m_engine;
    QUrl m_dialog;
    std::optional<bool> m_loads;
};

} // namespace kp
