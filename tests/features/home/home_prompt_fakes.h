/*
 * In-memory ports that a test scripts through public fields and then reads back through others.
 * The answers come straight from those fields, so a test sets them before the prompts ask, and the
 * calls are stored in the order they arrive.
 */
#pragma once

// Stand-ins for the team and the platform's notification permission, recording what the home
// prompts asked of them.

#include "features/home/home_prompt_ports.h"

#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace kp::test {

class FakeJoinRequests : public JoinRequestPort
{
public:
    bool isMembershipKnown() const override { return known; }
    TeamRole role() const override { return teamRole; }
    QList<JoinRequest> pendingJoinRequests() const override { return requests; }
    QCoro::Task<Result<>> decideJoinRequest(QString requestId, bool approve) override
    {
        // Recorded before the failure check, so a decision that is answered with a failure still
        // appears in the list.
        decisions.push_back({ requestId, approve });
        if (failure)
            co_return Failure(*failure);
        co_return Success();
    }
    QCoro::Task<void> load(QString businessId) override
    {
        // The signal fires before the task ends and the requests stay as the test set them, so a
        // listener rereads the scripted list.
        loads.push_back(businessId);
        emit changed();
        co_return;
    }

    bool known = true;
    TeamRole teamRole = TeamRole::owner;
    QList<JoinRequest> requests;
    std::optional<AppFailure> failure;
    std::vector<std::pair<QString, bool>> decisions;
    QStringList loads;
};

class RecordingPermission : public NotificationPermissionPort
{
public:
    bool permissionGranted() override { return granted; }
    bool requestNotificationPermission(const QString &source) override
    {
        sources.append(source);
        // Leaves `granted` untouched: a test that wants the permission to hold afterwards sets
        // that field itself.
        return grantOnRequest;
    }
    void refreshTokenRegistration() override { ++refreshes; }

    bool granted = false;
    bool grantOnRequest = false;
    QStringList sources;
    int refreshes = 0;
};

} // namespace kp::test
