/*
 * Keeps three maps in step under one mutex: channels by socket and topic, entries by number, and
 * per source table the numbers of its entries, filed by filter value or left open. Setting a
 * channel writes all three, and removing one unwinds them through the channel's own list of entry
 * numbers. A lookup goes from the notice's table to entry numbers and from each entry back to its
 * channel for the current subscriber. Results hold shared pointers, so they outlive the lock and
 * even the channel.
 */
#include "realtime_subscribers.h"

#include <QMutexLocker>

namespace kpb {

void SubscriberIndex::setChannel(quint64 socket, const QString &topic, const Subscriber &subscriber,
    const QList<ChangeBinding> &bindings)
{
    QMutexLocker lock(&m_mutex);
    // Setting a topic again replaces its bindings. Old entries left behind would be listed by no
    // channel, so no later removal could find them.
    removeLocked(socket, topic);
    Channel &channel = m_channels[socket][topic];
    channel.subscriber = std::make_shared<const Subscriber>(subscriber);
    for (const ChangeBinding &b : bindings) {
        const quint64 id = m_nextEntry++;
        m_entries.insert(id, Entry { socket, topic, std::make_shared<const ChangeBinding>(b) });
        channel.entries.append(id);
        Table &table = m_tables[b.sourceTable];
        if (b.quickColumn.isEmpty()) {
            table.open.insert(id);
            continue;
        }
        // A binding with values A and B files one id under both, so a notice holding either value
        // finds it, and finds it once.
        auto &values = table.byValue[b.quickColumn];
        for (const QString &v : b.quickValues)
            values[v].insert(id);
    }
}

void SubscriberIndex::setSubscriber(
    quint64 socket, const QString &topic, const Subscriber &subscriber)
{
    QMutexLocker lock(&m_mutex);
    const auto s = m_channels.find(socket);
    if (s == m_channels.end())
        return;
    // Only the subscriber pointer is swapped and the entries stay filed. Subscriptions already
    // returned by a lookup keep the subscriber they were given.
    const auto c = s->find(topic);
    if (c != s->end())
        c->subscriber = std::make_shared<const Subscriber>(subscriber);
}

void SubscriberIndex::removeChannel(quint64 socket, const QString &topic)
{
    QMutexLocker lock(&m_mutex);
    removeLocked(socket, topic);
}

void SubscriberIndex::removeSocket(quint64 socket)
{
    QMutexLocker lock(&m_mutex);
    // The topics are copied out first, because removeLocked erases from the very map being walked.
    const QStringList topics = m_channels.value(socket).keys();
    for (const QString &t : topics)
        removeLocked(socket, t);
    m_channels.remove(socket);
}

// The caller must hold m_mutex, which is not recursive. Unknown sockets and topics are ignored,
// and containers left empty are erased so that past filter values do not pile up.
void SubscriberIndex::removeLocked(quint64 socket, const QString &topic)
{
    const auto s = m_channels.find(socket);
    if (s == m_channels.end())
        return;
    const auto c = s->find(topic);
    if (c == s->end())
        return;
    for (quint64 id : std::as_const(c->entries)) {
        const auto e = m_entries.find(id);
        if (e == m_entries.end())
            continue;
        const ChangeBinding &b = *e->binding;
        const auto t = m_tables.find(b.sourceTable);
        if (t != m_tables.end()) {
            if (b.quickColumn.isEmpty()) {
                t->open.remove(id);
            } else {
                auto &values = t->byValue[b.quickColumn];
                for (const QString &v : b.quickValues) {
                    const auto found = values.find(v);
                    if (found != values.end() && found->remove(id) && found->isEmpty())
                        values.erase(found);
                }
                if (values.isEmpty())
                    t->byValue.remove(b.quickColumn);
            }
            if (t->open.isEmpty() && t->byValue.isEmpty())
                m_tables.erase(t);
        }
        m_entries.erase(e);
    }
    s->erase(c);
    if (s->isEmpty())
        m_channels.erase(s);
}

QList<Subscription> SubscriberIndex::candidates(const ChangeNotice &notice) const
{
    QMutexLocker lock(&m_mutex);
    QList<Subscription> out;
    const auto t = m_tables.constFind(notice.table);
    if (t == m_tables.cend())
        return out;
    // The value lookup only narrows the search; noticeMatches still decides on the whole binding.
    auto take = [&](quint64 id) {
        const auto e = m_entries.constFind(id);
        if (e == m_entries.cend() || !noticeMatches(*e->binding, notice))
            return;
        const auto socket = m_channels.constFind(e->socket);
        if (socket == m_channels.cend())
            return;
        const auto channel = socket->constFind(e->topic);
        if (channel == socket->cend())
            return;
        out.append(Subscription { e->socket, e->topic, e->binding, channel->subscriber });
    };
    for (quint64 id : t->open)
        take(id);
    for (auto column = t->byValue.cbegin(); column != t->byValue.cend(); ++column) {
        if (notice.image.isEmpty()) {
            // Without the row every value may match; a binding of several values is taken once.
            QSet<quint64> all;
            for (const QSet<quint64> &ids : column.value())
                all.unite(ids);
            for (quint64 id : std::as_const(all))
                take(id);
            continue;
        }
        const QJsonValue value = notice.image.value(column.key());
        // Values are filed as text, so a null, missing or non-text column value can match none of
        // them.
        if (!value.isString())
            continue;
        const auto ids = column->constFind(value.toString());
        if (ids != column->cend())
            for (quint64 id : *ids)
                take(id);
    }
    return out;
}

} // namespace kpb
