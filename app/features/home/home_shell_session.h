#pragma once

// What the home shell reads of the session: the current business, how many businesses the user
// has, whether an account is signed in and by which name. The app's own answers come from the
// auth controller and the business context; tests hand the shell a session of their own.

#include "database/rows/business.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace kp {

class AuthController;
class BusinessService;

class HomeShellSession : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<db::Business> currentBusiness() const = 0;
    /// Number of businesses the user may open.
    virtual int businessCount() const = 0;
    /// An account is signed in (the auth controller's status is authenticated).
    virtual bool isAuthenticated() const = 0;
    /// The signed-in account's display name (its phone, else its e-mail); empty without one.
    virtual QString accountName() const = 0;
    /// The current business still carries the product's name and its owner should name it.
    virtual bool needsBusinessName() const = 0;

Q_SIGNALS:
    /// Any of the answers above may have changed.
    void changed();
};

/// The running app's session: the auth controller and the business context.
class AppHomeShellSession : public HomeShellSession
{
    Q_OBJECT
public:
    AppHomeShellSession(
        AuthController &auth, BusinessService &businesses, QObject *parent = nullptr);

    std::optional<db::Business> currentBusiness() const override;
    int businessCount() const override;
    bool isAuthenticated() const override;
    QString accountName() const override;
    bool needsBusinessName() const override;

private:
    QPointer<AuthController> m_auth;
    QPointer<BusinessService> m_businesses;
};

} // namespace kp
