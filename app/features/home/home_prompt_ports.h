#pragma once

// What the home prompts need from the rest of the app, as small interfaces, so the prompts
// are decided and tested without a platform, a backend or a window.

#include "core/result.h"
#include "features/business/team_role.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kp {

/// The platform's notification permission and push registration. On a desktop there is no
/// permission to ask for: nothing is granted, nothing is asked, nothing is registered.
class NotificationPermissionPort
{
public:
    virtual ~NotificationPermissionPort() = default;
    virtual bool permissionGranted() = 0;
    /// Asks the platform; true when granted. source names the screen that asked.
    virtual bool requestNotificationPermission(const QString &source) = 0;
    virtual void refreshTokenRegistration() = 0;
};

/// The desktop's permission port: grants nothing and asks nothing.
class DesktopNotificationPermission : public NotificationPermissionPort
{
public:
    bool permissionGranted() override { return false; }
    bool requestNotificationPermission(const QString &) override { return false; }
    void refreshTokenRegistration() override { }
};

/// The team's pending join requests and the decision on one. changed() is raised whenever the
/// standing or the request list may have changed.
class JoinRequestPort : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isMembershipKnown() const = 0;
    virtual TeamRole role() const = 0;
    virtual QList<JoinRequest> pendingJoinRequests() const = 0;
    virtual QCoro::Task<Result<>> decideJoinRequest(QString requestId, bool approve) = 0;
    virtual QCoro::Task<void> load(QString businessId) = 0;

Q_SIGNALS:
    void changed();
};

} // namespace kp
