#include "sync/realtime_channel_host.h"

namespace kp::sync {

RealtimeChannelHost::ChannelId RealtimeClientChannelHost::open(const QString &name,
    const ChangeFilter &filter, ChangeCallback onChange, StatusCallback onStatus)
{
    const ChannelId id = m_next++;
    if (!m_client)
        return id;
    RealtimeChannel *channel = m_client->channel(name);
    channel->onChanges(filter, std::move(onChange));
    channel->subscribe(std::move(onStatus));
    m_channels.insert(id, channel);
    return id;
}

void RealtimeClientChannelHost::close(ChannelId channel)
{
    // The client's removal leaves the channel on the server and forgets it, so a closed
    // channel can never deliver again (the service subscribes anew each time).
    remove(channel);
}

void RealtimeClientChannelHost::remove(ChannelId channel)
{
    const QPointer<RealtimeChannel> c = m_channels.take(channel);
    if (c && m_client)
        m_client->removeChannel(c);
}

} // namespace kp::sync
