#pragma once

// An analytics backend that keeps what the analytics facade hands on, for tests that check an
// event's name and fields, the screens tracked, or the user data set.

#include "core/analytics_service.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariantMap>

namespace kp::test {

class RecordingAnalytics : public AppAnalyticsBackend
{
public:
    void logEvent(const QString &name, const QVariantMap &parameters) override
    {
        events.append({ name, parameters });
    }
    void logScreenView(const QString &name, const QString &) override { screens << name; }
    void setUserId(const std::optional<QString> &id) override { userIds << id.value_or("-"); }
    void setUserProperty(const QString &name, const QString &value) override
    {
        properties << name + "=" + value;
    }
    void setCollectionEnabled(bool on) override { collection = on; }

    QList<QPair<QString, QVariantMap>> events;
    QStringList screens, userIds, properties;
    bool collection = true;
};

} // namespace kp::test
