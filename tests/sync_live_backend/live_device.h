#pragma once

// Two running copies of the app's sync engine (sync_device.h) against one real gateway.

#include "client_fixture.h"
#include "sync_device.h"

#include "support/await_task.h"
#include "support/settle.h"

namespace kp::test {

using namespace kp::sync;

/// Two devices signed in as the same owner of business "B", each with its realtime service
/// started and every channel joined.
class LiveDevicesTest : public ClientTest
{
protected:
    void startDevices(const QString &email)
    {
        m_email = email;
        m_owner = account(email);
        ASSERT_FALSE(m_owner.isEmpty());
        seed("businesses",
            { kpb::test::row({ { "id", "B" }, { "user_id", m_owner }, { "name", "Dükkan" },
                { "updated_at", "2025-01-01T09:00:00.000Z" } }) });
        const QString url = m_gateway->url();
        const QString anonKey = QString::fromLatin1(m_gateway->anonKey());
        for (auto &d : m_devices) {
            d = std::make_unique<Device>(url, anonKey);
            d->queue->start();
            const auto signedIn = awaitTask(d->http->signInWithPassword({ email, {} }, kPassword));
            ASSERT_TRUE(signedIn.isSuccess()) << qPrintable(signedIn.failure().toString());
            awaitTask(d->service->start(QStringLiteral("B")));
            ASSERT_EQ(d->service->status(), RealtimeSyncService::Status::connected);
            ASSERT_EQ(d->service->channelCount(), 23);
            // The device holds the business row from its first download.
            ASSERT_EQ(d->count("SELECT COUNT(*) FROM businesses WHERE id = 'B'"), 1);
        }
        ASSERT_TRUE(bothSettle([&] { return joined(*m_devices[0]) && joined(*m_devices[1]); }));
    }

    void TearDown() override
    {
        for (auto &d : m_devices)
            d.reset();
        ClientTest::TearDown();
    }

    /// Every channel of the device joined on the gateway.
    static bool joined(Device &d)
    {
        for (RealtimeChannel *c : d.realtime.channels()) {
            if (c->state() != RealtimeChannel::State::joined)
                return false;
        }
        return !d.realtime.channels().isEmpty();
    }

    /// Runs both devices' event loops and database threads until done holds (bounded).
    bool bothSettle(const std::function<bool()> &done, int limitMs = 15000)
    {
        return settleUntil(done, limitMs, [&] {
            for (auto &d : m_devices)
                d->ledger.flush();
        });
    }

    QString m_email;
    QString m_owner;
    std::unique_ptr<Device> m_devices[2];
};

} // namespace kp::test
