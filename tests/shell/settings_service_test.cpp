/*
 * Checks how the business selected on the remote side is copied into the local preferences. The
 * test swaps the remote reader between calls: first one that throws, then one that answers, and
 * compares the stored id and the log after each sync.
 */
#include "backend/backend_client.h"
#include "core/preferences.h"
#include "shell/settings_service.h"
#include "support/await_task.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kp;

namespace {

// Reports a configured backend with user u1 signed in, and every rpc fails. A remote selection can
// thus come only from the reader the test installs.
class SignedInBackend : public BackendClient
{
public:
    bool isConfigured() const override { return true; }
    std::optional<BackendSession> currentSession() const override
    {
        return BackendSession { QStringLiteral("u1"), {}, {}, {}, true };
    }
    QCoro::Task<Result<QJsonValue>> rpc(QString, QJsonObject) override
    {
        co_return Failure(RemoteFailure(QStringLiteral("yok")));
    }
};

} // namespace

TEST(SettingsService, ARemoteSelectionIsCopiedAndAFailedReadKeepsTheLocalOneAndIsLogged)
{
    SignedInBackend backend;
    MemoryPreferences prefs;
    prefs.setValue(QStringLiteral("selected_business_id"), QStringLiteral("yerel"));
    SettingsService service(&backend, prefs);
    kp::test::LogCapture log;

    // The unreachable co_return makes this lambda a coroutine. The exception is then kept in the
    // task and appears when it is awaited, not when the reader is called.
    service.setRemoteSelectionReader([](QString) -> QCoro::Task<std::optional<QString>> {
        throw std::runtime_error("bağlantı koptu");
        co_return std::nullopt;
    });
    kp::test::awaitTask(service.ensureRemoteSelectionSynced());
    EXPECT_EQ(prefs.string(QStringLiteral("selected_business_id")), u"yerel");
    EXPECT_FALSE(service.cachedSelectedBusinessId().has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("bağlantı koptu")));

    // The copy ran once in this process, whatever its outcome; a direct sync still copies.
    service.setRemoteSelectionReader([](QString userId) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("uzak-") + userId;
    });
    kp::test::awaitTask(service.ensureRemoteSelectionSynced());
    EXPECT_EQ(prefs.string(QStringLiteral("selected_business_id")), u"yerel");
    kp::test::awaitTask(service.syncSelectedBusinessFromRemote());
    EXPECT_EQ(prefs.string(QStringLiteral("selected_business_id")), u"uzak-u1");
    EXPECT_EQ(
        service.cachedSelectedBusinessId(), std::optional<QString>(QStringLiteral("uzak-u1")));
}
