#pragma once

// The live channels as the realtime service opens and closes them: one channel per table,
// named, with one "postgres_changes" listener and a status callback. RealtimeClientChannelHost
// is the app's, over the backend's realtime client; tests give a fake that records the
// channels and plays changes and statuses into them.

#include "backend_client/realtime_client.h"

#include <QHash>
#include <QPointer>

namespace kp::sync {

class RealtimeChannelHost
{
public:
    using ChannelId = quint64;

    virtual ~RealtimeChannelHost() = default;
    /// Creates and subscribes a channel; its callbacks run until it is closed or removed.
    virtual ChannelId open(const QString &name, const ChangeFilter &filter, ChangeCallback onChange,
        StatusCallback onStatus)
        = 0;
    /// Leaves the channel (it reports closed) and forgets it.
    virtual void close(ChannelId channel) = 0;
    /// Drops the channel at once, without waiting for the server.
    virtual void remove(ChannelId channel) = 0;
};

class RealtimeClientChannelHost : public RealtimeChannelHost
{
public:
    explicit RealtimeClientChannelHost(RealtimeClient *client)
        : m_client(client)
    { }

    ChannelId open(const QString &name, const ChangeFilter &filter, ChangeCallback onChange,
        StatusCallback onStatus) override;
    void close(ChannelId channel) override;
    void remove(ChannelId channel) override;

private:
    QPointer<RealtimeClient> m_client;
    QHash<ChannelId, QPointer<RealtimeChannel>> m_channels;
    ChannelId m_next = 1;
};

} // namespace kp::sync
