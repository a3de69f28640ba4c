#pragma once

// The sign-out's world for tests: a backend whose logout a test scripts, a sync engine whose
// counts, upload and drain a test scripts and whose calls it records, a ledger with one row in
// each of the 26 tables, and a secure store holding the keys a signed-in app keeps.

#include "backend_client/settings_service.h"
#include "core/analytics_service.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "core/sign_out_sync.h"
#include "database/sqlite_connection.h"
#include "features/auth/auth_controller.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/sign_out_guard.h"
#include "features/business/fake_rest_backend.h"
#include "support/test_ledger.h"

#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace kp::test {

/// What the backend's logout does.
enum class LogoutOutcome {
    /// Answered: the session ends here and there, a signed-out event follows.
    ended,
    /// No answer: the session stays.
    offline,
};

class SignOutBackend : public FakeRestBackend
{
public:
    QCoro::Task<Result<>> signOut(SignOutScope scope) override
    {
        scopes.append(scope);
        if (logout == LogoutOutcome::offline)
            co_return Failure(OfflineFailure(QStringLiteral("İnternet bağlantısı yok"),
                QStringLiteral("no_connection"), QStringLiteral("SocketException: unreachable")));
        session.reset();
        emit authStateChanged(AuthEvent::signedOut, std::nullopt);
        co_return Success();
    }
    /// A sign-up that waits for its code: no session yet.
    QCoro::Task<Result<std::optional<BackendSession>>> signUp(
        AuthIdentity, QString, QJsonObject) override
    {
        co_return Success(std::optional<BackendSession>());
    }
    QCoro::Task<Result<QJsonValue>> rpc(QString name, QJsonObject params) override
    {
        rpcCalls.append({ name, params });
        if (rpcAnswer.isFailure())
            co_return Failure(rpcAnswer.failure());
        co_return Success(QJsonValue());
    }
    QCoro::Task<Result<FunctionResponse>> invokeFunction(QString name, QJsonValue, qint64) override
    {
        functionCalls.append(name);
        if (functionStatuses.isEmpty())
            co_return Success(FunctionResponse { 200, {} });
        const int status = functionStatuses.takeFirst();
        if (status == 0)
            co_return Failure(OfflineFailure(QStringLiteral("İnternet bağlantısı yok")));
        co_return Success(FunctionResponse { status, {} });
    }

    LogoutOutcome logout = LogoutOutcome::ended;
    QList<SignOutScope> scopes;
    QList<QPair<QString, QJsonObject>> rpcCalls;
    Result<> rpcAnswer = Success();
    QStringList functionCalls;
    /// The statuses of the next function answers in order (0: no answer); 200 once empty.
    QList<int> functionStatuses;
};

class FakeSignOutSync : public SignOutSync
{
public:
    QCoro::Task<Result<int>> unsyncedRowCount() override
    {
        calls << QStringLiteral("unsynced");
        co_return unsynced;
    }
    QCoro::Task<Result<int>> queuedActionCount() override
    {
        calls << QStringLiteral("queued");
        co_return queued;
    }
    QCoro::Task<Result<>> uploadBusiness(QString businessId) override
    {
        calls << QStringLiteral("upload:") + businessId;
        // A run that worked queued every waiting row; the drain then sends what it can.
        if (upload.isSuccess() && drained.isSuccess() && drained.value() == 0)
            unsynced = Success(0);
        co_return upload;
    }
    QCoro::Task<Result<int>> drainQueue() override
    {
        calls << QStringLiteral("drain");
        co_return drained;
    }
    QCoro::Task<Result<int>> liveActionCount() override
    {
        calls << QStringLiteral("live");
        co_return live;
    }
    QCoro::Task<void> stopForWipe() override
    {
        calls << QStringLiteral("stop");
        if (onStop)
            onStop();
        co_return;
    }

    /// Three rows whose actions one pass cannot send: the state of a computer offline.
    void stuck(int rows)
    {
        unsynced = Success(rows);
        queued = Success(rows);
        drained = Success(rows);
        live = Success(rows);
    }

    Result<int> unsynced = Success(0);
    Result<int> queued = Success(0);
    Result<> upload = Success();
    Result<int> drained = Success(0);
    Result<int> live = Success(0);
    std::function<void()> onStop;
    QStringList calls;
};

/// Puts one row into each of the 26 tables: "r1" as id and as every *_id column, so every
/// reference between them points at an existing row.
inline void fillEveryTable(TestLedger &ledger)
{
    ledger.sync([](db::SqliteConnection &c) {
        // Parents first, the reverse of the order the wipe empties them.
        QStringList tables = SignOutGuard::clearedTables();
        std::reverse(tables.begin(), tables.end());
        for (const QString &table : tables) {
            QStringList columns;
            QVariantList values;
            const QVector<db::Row> info
                = c.query(QStringLiteral("PRAGMA table_info(") + db::quoteIdentifier(table) + u')');
            for (const db::Row &column : info) {
                const QString name = column.value(QStringLiteral("name")).toString();
                const bool required = column.value(QStringLiteral("notnull")).toInt() == 1
                    && column.value(QStringLiteral("dflt_value")).isNull();
                const bool reference = name == u"id" || name.endsWith(QStringLiteral("_id"));
                if (!required && !reference)
                    continue;
                columns << db::quoteIdentifier(name);
                const QString type = column.value(QStringLiteral("type")).toString().toUpper();
                if (reference || type.contains(QStringLiteral("TEXT")))
                    values << QStringLiteral("r1");
                else
                    values << 1;
            }
            c.execute(QStringLiteral("INSERT INTO ") + db::quoteIdentifier(table) + u'('
                    + columns.join(u',') + QStringLiteral(") VALUES (")
                    + QStringList(columns.size(), QStringLiteral("?")).join(u',') + u')',
                values);
        }
    });
}

/// The number of rows over the 26 tables.
inline int rowsInEveryTable(TestLedger &ledger)
{
    int total = 0;
    for (const QString &table : SignOutGuard::clearedTables())
        total += ledger.count(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    return total;
}

/// The key of the ledger that every wipe keeps.
inline const QString kLedgerKey = QStringLiteral("yerel_db_anahtari_v1");

/// A signed-in computer: one row in each of the 26 tables, the secure keys a signed-in app
/// keeps, a backend session, and an auth controller whose sign-out runs over this world.
class SignedInComputer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fillEveryTable(ledger);
        for (const auto &[key, value] : std::initializer_list<std::pair<QString, QString>> {
                 { kLedgerKey, QStringLiteral("anahtar") },
                 { QStringLiteral("SUPABASE_PERSIST_SESSION_KEY"), QStringLiteral("{}") },
                 { QStringLiteral("user_id"), QStringLiteral("u1") },
                 { SettingsService::selectedBusinessKey, QStringLiteral("r1") },
                 { GuestModeService::activeKey, QStringLiteral("0") },
                 { QStringLiteral("app_lock_enabled"), QStringLiteral("1") },
             })
            memory->write(key, value);
        backend.signIn(QStringLiteral("u1"));
        auth = makeController();
        backend.emitAuth(AuthEvent::initialSession);
        ASSERT_EQ(auth->status(), AuthStatus::Authenticated);
    }

    std::unique_ptr<AuthController> makeController()
    {
        AuthController::Collaborators c;
        c.backend = [this]() -> BackendClient & { return backend; };
        c.guestMode = [this]() -> GuestModeService & { return guest; };
        c.clock = &clock;
        c.analytics = &analytics;
        auto controller = std::make_unique<AuthController>(c);
        SignOutGuard::Collaborators g;
        g.backend = c.backend;
        g.store = store;
        g.ledger = ledgerHandle;
        g.sync = [this] { return sync; };
        g.settings = [this]() -> SettingsService & { return settings; };
        g.forgetHolders = [this] { ++holdersForgotten; };
        controller->setSignOutGuard(std::make_unique<SignOutGuard>(*controller, g));
        return controller;
    }

    QStringList secureKeys() const
    {
        QStringList keys = memory->keys();
        keys.sort();
        return keys;
    }
    std::optional<QString> marker() { return memory->read(SignOutGuard::markerKey); }

    TestLedger ledger;
    db::DatabaseHandle ledgerHandle = ledger.handle();
    SignOutBackend backend;
    FakeClock clock;
    SequentialIds ids;
    std::shared_ptr<MemorySecureStoreBackend> memory = std::make_shared<MemorySecureStoreBackend>();
    std::shared_ptr<SecureStore> store = std::make_shared<SecureStore>(memory);
    GuestModeService guest { store, ledger.handle(), clock, ids };
    SettingsService settings { store, [this]() -> BackendClient & { return backend; }, clock };
    std::shared_ptr<FakeSignOutSync> sync = std::make_shared<FakeSignOutSync>();
    AnalyticsService analytics;
    int holdersForgotten = 0;
    std::unique_ptr<AuthController> auth;
};

} // namespace kp::test
