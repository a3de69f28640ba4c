#pragma once

// Fakes for live sync tests: an engine whose steps answer at once (or are refused while its
// running flag is held) and count their calls, and a channel host that records the channels opened
// and plays changes and statuses into them.

#include "core/clock.h"
#include "database/sqlite_connection.h"
#include "support/test_ledger.h"
#include "sync/realtime_channel_host.h"
#include "sync/realtime_sync_engine.h"

#include <QJsonObject>
#include <QMap>
#include <QStringList>

namespace kp::test {

class FakeSyncEngine : public sync::RealtimeSyncEngine
{
public:
    FakeSyncEngine() = default;

    bool running = false;
    bool signedIn = true;
    bool online = true;
    bool heartbeatAnswers = true;
    std::optional<AppFailure> uploadFailure;
    std::optional<AppFailure> downloadFailure;
    std::optional<QDateTime> highWaterMark;
    std::optional<QDateTime> storedCursor;
    QString storedCursorBusiness;

    int uploads = 0;
    QList<std::optional<QDateTime>> downloads;
    int cursorWrites = 0;
    int cursorResets = 0;
    QStringList watched;

    bool isSyncRunning() const override { return running; }
    void setStepEndedHandler(std::function<void()> handler) override
    {
        stepEnded = std::move(handler);
    }
    /// A step of another part lets the running flag go.
    void endStep()
    {
        running = false;
        if (stepEnded)
            stepEnded();
    }
    std::function<void()> stepEnded;
    QCoro::Task<Result<>> uploadAll(QString) override
    {
        ++uploads;
        if (running)
            co_return Failure(
                AppFailure(QStringLiteral("busy"), QStringLiteral("sync_in_progress")));
        if (uploadFailure)
            co_return Failure(*uploadFailure);
        co_return Success();
    }
    QCoro::Task<Result<std::optional<QDateTime>>> downloadAll(
        QString, std::optional<QDateTime> since) override
    {
        downloads << since;
        if (running)
            co_return Failure(
                AppFailure(QStringLiteral("busy"), QStringLiteral("sync_in_progress")));
        if (downloadFailure)
            co_return Failure(*downloadFailure);
        co_return Success(highWaterMark);
    }
    std::optional<QDateTime> readCursor(const QString &businessId) override
    {
        return businessId == storedCursorBusiness ? storedCursor : std::nullopt;
    }
    bool writeCursor(const QString &businessId, const QDateTime &cursor) override
    {
        ++cursorWrites;
        storedCursorBusiness = businessId;
        storedCursor = cursor;
        return true;
    }
    void resetCursor() override
    {
        ++cursorResets;
        storedCursor.reset();
        storedCursorBusiness.clear();
    }
    void watchWrites(const QString &businessId) override { watched << businessId; }
    bool isSignedIn() const override { return signedIn; }
    QCoro::Task<bool> isOnline() override { co_return online; }
    QCoro::Task<bool> heartbeat() override { co_return heartbeatAnswers; }
};

class FakeChannelHost : public sync::RealtimeChannelHost
{
public:
    struct Opened
    {
        QString name;
        ChangeFilter filter;
        ChangeCallback onChange;
        StatusCallback onStatus;
    };

    ChannelId open(const QString &name, const ChangeFilter &filter, ChangeCallback onChange,
        StatusCallback onStatus) override
    {
        const ChannelId id = m_next++;
        open_.insert(id, { name, filter, onChange, onStatus });
        all.insert(id, { name, filter, std::move(onChange), std::move(onStatus) });
        order << id;
        return id;
    }
    void close(ChannelId id) override
    {
        open_.remove(id);
        ++closed;
    }
    void remove(ChannelId id) override
    {
        open_.remove(id);
        ++removed;
    }

    /// The channels open now.
    QMap<ChannelId, Opened> open_;
    /// Every channel ever opened, so a test can play a change into one the service let go.
    QMap<ChannelId, Opened> all;
    QList<ChannelId> order;
    int closed = 0;
    int removed = 0;

    const Opened *channelOf(const QString &table) const
    {
        for (auto it = open_.cbegin(); it != open_.cend(); ++it) {
            if (it->filter.table == table)
                return &it.value();
        }
        return nullptr;
    }

private:
    ChannelId m_next = 1;
};

/// A server row change as the realtime client delivers it.
inline RealtimeChange changeOf(const QString &type, const QString &table, const QJsonObject &record)
{
    RealtimeChange c;
    c.type = type;
    c.table = table;
    c.schema = QStringLiteral("public");
    if (type == QLatin1String("DELETE"))
        c.oldRecord = record;
    else
        c.record = record;
    return c;
}

} // namespace kp::test
