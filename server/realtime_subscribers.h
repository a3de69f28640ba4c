#pragma once

// Who follows what, as the change reader sees it. The hub writes it on the sockets' thread as
// channels are joined, renewed and left; the reader asks it, on its own thread, which bindings
// a change notice may concern. A binding on an eq or in filter of a text column is found by
// the value the notice's row holds, so a change costs nothing for the bindings of other values
// (other businesses), however many there are; only bindings without such a filter are walked.

#include "realtime_hub.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

#include <memory>

namespace kpb {

/// As whom a channel's changes are judged: the caller of its token.
struct Subscriber
{
    RequestContext context {};
    /// The context's claims as compact JSON.
    QByteArray claims {};
    /// When the token runs out (seconds since the epoch); 0 for never.
    qint64 expiresAt = 0;
};

/// One binding of one channel of one socket. The binding and the subscriber are shared with
/// the index, never copied, so that finding thousands costs little.
struct Subscription
{
    /// The hub's number for the socket (never reused, unlike its address).
    quint64 socket = 0;
    QString topic {};
    std::shared_ptr<const ChangeBinding> binding {};
    std::shared_ptr<const Subscriber> subscriber {};
};

class SubscriberIndex
{
public:
    /// The channel's bindings, in the place of any the channel held before.
    void setChannel(quint64 socket, const QString &topic, const Subscriber &subscriber,
        const QList<ChangeBinding> &bindings);
    /// A renewed token of a channel.
    void setSubscriber(quint64 socket, const QString &topic, const Subscriber &subscriber);
    void removeChannel(quint64 socket, const QString &topic);
    void removeSocket(quint64 socket);

    /// The bindings the notice may concern, as noticeMatches judges them; the notice's row must
    /// be at hand (an empty image finds every binding on the table).
    QList<Subscription> candidates(const ChangeNotice &notice) const;

private:
    struct Entry
    {
        quint64 socket = 0;
        QString topic {};
        std::shared_ptr<const ChangeBinding> binding {};
    };
    struct Table
    {
        /// By filter column, then value: the entries whose filter names that value.
        QHash<QString, QHash<QString, QSet<quint64>>> byValue {};
        /// Entries without a filter the notice alone can settle.
        QSet<quint64> open {};
    };
    void removeLocked(quint64 socket, const QString &topic);

    mutable QMutex m_mutex;
    quint64 m_nextEntry = 1;
    QHash<quint64, Entry> m_entries;
    QHash<QString, Table> m_tables;
    /// Per socket and topic: the channel's subscriber and its entries.
    struct Channel
    {
        std::shared_ptr<const Subscriber> subscriber {};
        QList<quint64> entries {};
    };
    QHash<quint64, QHash<QString, Channel>> m_channels;
};

} // namespace kpb
