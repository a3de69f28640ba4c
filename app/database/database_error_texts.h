#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kp::db {

/// What the database error view shows for a failure kind, given by the member's name
/// ("anahtarYok"); an unknown name counts as "acilamadi".
class DatabaseErrorTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit DatabaseErrorTexts(QObject *parent = nullptr);

    /// The kind's message in the current language; when the ledger's folder (or else its
    /// file) cannot be written, the sentence that says so and names it: a retry cannot help
    /// until its permissions change.
    Q_INVOKABLE QString message(const QString &kindName, const QString &unwritableFolder = {},
        const QString &unwritableFile = {}) const;
    /// The kind's support code, e.g. "DB_KEY_MISSING".
    Q_INVOKABLE QString supportCode(const QString &kindName) const;
};

} // namespace kp::db
