#pragma once

// What the password screens' states share: the app's AuthController (or a test's), its busy
// flag for the screen's overlay, and the one way a screen shows a failed operation: the
// controller's message, or the screen's own fallback when there is none, then the message
// cleared on the controller so no other screen shows it again.
//
//   class ChangePasswordForm : public AuthScreenForm { ... };
//   if (!ok) emit errorOccurred(takeError(translate(QStringLiteral("Şifre değiştirilemedi"))));

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace kp {

class AuthController;

class AuthScreenForm : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    /// An operation of the controller runs: the screen's loading overlay covers it.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    /// Over the app's AuthController.
    explicit AuthScreenForm(QObject *parent = nullptr);
    /// Another controller (tests).
    void setController(std::function<AuthController &()> controller);

    bool busy() const;

Q_SIGNALS:
    void busyChanged();
    /// A failure for the screen's error snack bar (translated).
    void errorOccurred(const QString &message);
    /// A success for the screen's success snack bar (translated).
    void succeeded(const QString &message);

protected:
    AuthController &auth() const;
    /// The controller's error message, else the fallback; the controller's error is cleared
    /// with a notification.
    QString takeError(const QString &fallback);

private:
    /// Announces busyChanged with the controller's isLoadingChanged from the first look on.
    void follow() const;

    std::function<AuthController &()> m_controller;
    mutable QPointer<AuthController> m_followed;
};

} // namespace kp
