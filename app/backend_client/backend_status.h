#pragma once

// Whether this installation talks to a backend, for the screens that lead to an account. An
// installation without one keeps its ledger on this computer only: nothing there may ask the
// owner to open an account that cannot be opened, and the place where it would ask says how
// to connect a backend instead.
//
//   GuestBanner { visible: … }   Label { visible: !BackendStatus.configured; text:
//   BackendStatus.connectHintIn(Tr.language) }

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kp {

class BackendStatus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// A backend address is configured (the client installed at start-up is a real one).
    Q_PROPERTY(bool configured READ configured CONSTANT)
    /// How to connect a backend (translated when read).
    Q_PROPERTY(QString connectHint READ connectHint CONSTANT)
public:
    using QObject::QObject;
    static bool configured();
    static QString connectHint();
    /// The hint in that language (a binding passes Tr.language and follows a switch).
    Q_INVOKABLE static QString connectHintIn(const QString &language);
};

} // namespace kp
