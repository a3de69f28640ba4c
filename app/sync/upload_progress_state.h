#pragma once

// What the upload progress bar shows: whether a long upload runs, how far it has come and its
// text, following the process-wide UploadProgress (or the one it is given) and the language.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kp::sync {

class UploadProgress;

class UploadProgressState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// A long upload runs: the bar shows.
    Q_PROPERTY(bool active READ active NOTIFY progressChanged)
    /// The share of its rows the backend took, 0 to 1.
    Q_PROPERTY(double fraction READ fraction NOTIFY progressChanged)
    /// "1.250 / 10.000 kayıt yüklendi".
    Q_PROPERTY(QString text READ text NOTIFY progressChanged)

public:
    explicit UploadProgressState(QObject *parent = nullptr);
    UploadProgressState(UploadProgress &progress, QObject *parent = nullptr);

    bool active() const;
    double fraction() const;
    QString text() const;

Q_SIGNALS:
    void progressChanged();

private:
    QPointer<UploadProgress> m_progress;
};

} // namespace kp::sync
