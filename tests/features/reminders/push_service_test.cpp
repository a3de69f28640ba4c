/*
 * Tests PushService with a recording backend, a fake messaging layer and a recording phone. The
 * first test follows a signed-in start: the token goes to the backend, the team channel is
 * created, and a foreground message becomes a local notification and a join signal. It then shows
 * that without a messaging layer nothing starts. The second test checks the order of work when a
 * user signs out and another sign-in follows at once.
 */
#include "backend_client/platform_record.h"
#include "core/clock.h"
#include "features/home/notification_service.h"
#include "features/home/push_service.h"

#include "recording_platform.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/settle.h"

#include <gtest/gtest.h>

namespace kp {
namespace {

/// A backend whose session the test sets and whose procedure calls it records.
class RecordingBackend : public BackendClient
{
public:
    bool isConfigured() const override { return true; }
    std::optional<BackendSession> currentSession() const override { return session; }
    QCoro::Task<Result<QJsonValue>> rpc(QString name, QJsonObject params) override
    {
        // Recorded before the answer, which is a success for every procedure, so tests can check
        // the name and the parameters of each call.
        calls.append({ name, params });
        co_return Success(QJsonValue(true));
    }
    // Sets the session without emitting authStateChanged. A test that needs the service to react
    // has to emit the signal itself, after the session is in place.
    void signIn() { session = BackendSession { QStringLiteral("u1"), {}, {}, {}, true }; }
    std::optional<BackendSession> session;
    QList<QPair<QString, QJsonObject>> calls;
};

// Hands out a settable token and logs token and delete requests in the order they arrive, which is
// what the sign-out test compares. It drops the second and third listeners, so just the foreground
// one can be called later.
class FakeMessaging : public PushMessaging
{
public:
    QCoro::Task<std::optional<QString>> token() override
    {
        log << QStringLiteral("token");
        co_return currentToken;
    }
    QCoro::Task<void> deleteToken() override
    {
        log << QStringLiteral("delete");
        co_return;
    }
    QCoro::Task<std::optional<PushMessage>> initialMessage() override { co_return std::nullopt; }
    void listen(std::function<void(PushMessage)> foreground, std::function<void(PushMessage)>,
        std::function<void(QString)>) override
    {
        onForeground = std::move(foreground);
    }
    // Held as an optional because the interface allows having no token. The default lets a start
    // register without further setup.
    std::optional<QString> currentToken = QStringLiteral("tok-1");
    std::function<void(PushMessage)> onForeground;
    QStringList log;
};

TEST(PushServiceTest, ThePlatformsOwnNameGoesWithTheTokenAndADesktopNeverRuns)
{
    RecordingBackend backend;
    backend.signIn();
    FakeClock clock;
    test::RecordingPlatform phone;
    NotificationService notifications(&phone, &clock, [](const QString &, const QVariantMap &) {});
    FakeMessaging messaging;
    // Holds references to the objects above, so they are declared first and are destroyed after
    // it.
    PushService push(&messaging, backend, notifications, PlatformRecorder::platformName());
    test::awaitTask(push.start());
    // One call is expected from the start: the token with the platform's name as the service was
    // given it.
    ASSERT_EQ(backend.calls.size(), 1);
    EXPECT_EQ(backend.calls[0].first, QStringLiteral("push_token_kaydet"));
    EXPECT_EQ(backend.calls[0].second.value(QStringLiteral("p_token")).toString(), u"tok-1");
    EXPECT_EQ(backend.calls[0].second.value(QStringLiteral("p_platform")).toString(),
        PlatformRecorder::platformName());
    EXPECT_NE(PlatformRecorder::platformName(), QStringLiteral("android"))
        << "this build runs on a desktop";
    EXPECT_EQ(phone.channels, QStringList { QStringLiteral("ekip_hareketleri_v2") });

    // A message without a title shows the program's name; a join request reloads the team.
    int joins = 0;
    push.setJoinRequestListener([&] { ++joins; });
    PushMessage message;
    message.messageId = QStringLiteral("m-1");
    message.hasNotification = true;
    message.body = QStringLiteral("Yeni katılım isteği");
    message.data.insert(QStringLiteral("tip"), QStringLiteral("ekip_katilim"));
    // Calls the handler directly and waits for it, so the notification and the join count are
    // complete when they are checked.
    test::awaitTask(push.onForegroundMessage(message));
    EXPECT_EQ(joins, 1);
    ASSERT_EQ(phone.shown.size(), 1);
    EXPECT_TRUE(phone.shown[0].contains(QStringLiteral("Kalvoren Plus: Yeni katılım isteği")));

    NotificationService desktopNotifications(
        nullptr, &clock, [](const QString &, const QVariantMap &) {});
    // The backend is still signed in and has one recorded call. The count staying at 1 shows that
    // the missing messaging layer, not a missing session, stops the registration.
    PushService desktop(nullptr, backend, desktopNotifications, PlatformRecorder::platformName());
    test::awaitTask(desktop.start());
    EXPECT_FALSE(desktop.started());
    EXPECT_EQ(backend.calls.size(), 1);
}

TEST(PushServiceTest, ARegistrationAfterASignOutWaitsForTheRelease)
{
    RecordingBackend backend;
    FakeClock clock;
    test::RecordingPlatform phone;
    NotificationService notifications(&phone, &clock, [](const QString &, const QVariantMap &) {});
    FakeMessaging messaging;
    PushService push(&messaging, backend, notifications, QStringLiteral("android"));
    // No session exists yet, so this start must not ask for a token. The log checked at the end
    // begins with the delete.
    test::awaitTask(push.start());
    // The sign-out and the new sign-in are emitted back to back, with no wait between them. The
    // release of the old token may still be under way when the registration is requested.
    emit backend.authStateChanged(AuthEvent::signedOut, std::nullopt);
    backend.signIn();
    emit backend.authStateChanged(AuthEvent::signedIn, backend.currentSession());
    // The signal handlers leave no task to await here, so the test waits until the registration
    // reaches the backend.
    ASSERT_TRUE(test::settleUntil([&] { return backend.calls.size() == 1; }));
    // Were the token fetched first, the delete that follows would remove the token just registered
    // for the new session.
    EXPECT_EQ(messaging.log, (QStringList { QStringLiteral("delete"), QStringLiteral("token") }));
}

} // namespace
} // namespace kp
