#pragma once

// Where the app's file dialogs open: a photo is looked for in the user's pictures folder and a
// document in the documents folder, each falling back to the home folder when the desktop has
// no such folder. Qt's dialog would otherwise open in the folder the program was started from.
//
//   FileDialog { currentFolder: FileFolders.pictures }

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace kp {

class FileFolders : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The folder a photo dialog opens in.
    Q_PROPERTY(QUrl pictures READ pictures CONSTANT)
    /// The folder a document (a list of customers, a sound file) dialog opens in.
    Q_PROPERTY(QUrl documents READ documents CONSTANT)
public:
    using QObject::QObject;

    static QUrl pictures();
    static QUrl documents();
};

} // namespace kp
