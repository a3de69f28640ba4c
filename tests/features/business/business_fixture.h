#pragma once

// A business context over an in-memory ledger, a fake backend, an in-memory secure store and a
// scripted sync engine, for the business tests and the screen tests.

#include "backend_client/settings_service.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "features/business/business_service.h"
#include "features/business/business_sync_port.h"
#include "features/business/fake_rest_backend.h"
#include "support/await_task.h"
#include "support/test_ledger.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace kp::test {

/// The sync engine as the business context sees it: fetches run a scripted step.
class FakeSyncPort : public BusinessSyncPort
{
public:
    QCoro::Task<QStringList> fetchUserBusinesses() override
    {
        ++fetches;
        if (throwOnFetch)
            throw std::runtime_error("connection reset");
        if (onFetch)
            onFetch();
        co_return QStringList();
    }
    QCoro::Task<void> startRealtime(QString businessId) override
    {
        realtime << businessId;
        co_return;
    }
    QCoro::Task<Result<>> syncBusiness(QString businessId) override
    {
        syncs << businessId;
        co_return Success();
    }
    QCoro::Task<Result<>> uploadAll(QString businessId) override
    {
        uploads << businessId;
        co_return Success();
    }
    int fetches = 0;
    bool throwOnFetch = false;
    std::function<void()> onFetch;
    QStringList realtime, syncs, uploads;
};

/// The collaborators of a business context for tests.
inline BusinessService::Collaborators testCollaborators(TestLedger &ledger, BackendClient &backend,
    std::shared_ptr<SettingsService> selection, std::shared_ptr<BusinessSyncPort> sync,
    Clock &clock, IdSource &ids)
{
    BusinessService::Collaborators c;
    c.ledger = ledger.handle();
    c.backend = [&backend]() -> BackendClient & { return backend; };
    c.selection = std::move(selection);
    c.sync = std::move(sync);
    c.clock = &clock;
    c.ids = &ids;
    return c;
}

/// A business row written straight into the ledger.
inline void addBusinessRow(TestLedger &ledger, const QString &id, const QString &owner,
    const QString &type = QStringLiteral("retail"), const QString &name = {})
{
    ledger.sync([&](db::SqliteConnection &c) {
        c.execute(
            QStringLiteral("INSERT INTO businesses (id, user_id, name, business_type, updated_at) "
                           "VALUES (?, ?, ?, ?, ?)"),
            { id, owner, name.isEmpty() ? QStringLiteral("Dükkan ") + id : name, type,
                // stamped before any test clock: an edit is never stamped earlier than its base
                qint64(1'600'000'000) });
    });
}

/// Everything a business context stands on, and the context itself: an in-memory ledger, a
/// fake backend (signed out), an in-memory secure store, a fake clock, sequential ids and a
/// scripted sync engine. Test fixtures derive from it to reach the parts by name.
struct BusinessWorld
{
    TestLedger ledger;
    FakeRestBackend backend;
    std::shared_ptr<MemorySecureStoreBackend> store = std::make_shared<MemorySecureStoreBackend>();
    std::shared_ptr<SecureStore> secureStore = std::make_shared<SecureStore>(store);
    FakeClock clock;
    SequentialIds ids;
    std::shared_ptr<SettingsService> selection = std::make_shared<SettingsService>(
        secureStore, [this]() -> BackendClient & { return backend; }, clock);
    std::shared_ptr<FakeSyncPort> sync = std::make_shared<FakeSyncPort>();
    std::unique_ptr<BusinessService> service = std::make_unique<BusinessService>(
        testCollaborators(ledger, backend, selection, sync, clock, ids));
};

} // namespace kp::test
