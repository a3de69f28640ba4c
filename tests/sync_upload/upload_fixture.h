#pragma once

// A signed-in owner's ledger with two businesses, a real action queue that stays offline (so it
// keeps every action the test reads back), the backup status over an in-memory secure store,
// and the sync service over all of them.

#include "core/clock.h"
#include "core/connectivity.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "support/await_task.h"
#include "sync/action_queue_processor.h"
#include "sync/backup_status_service.h"
#include "sync/sync_service.h"
#include "sync_fakes.h"

#include <QJsonDocument>

namespace kp::test {

inline const QString kShop = QStringLiteral("b-shop");
inline const QString kOther = QStringLiteral("b-other");
inline const QString kOwner = QStringLiteral("owner-1");

struct UploadFixture
{
    TestLedger ledger;
    LedgerRows rows { ledger };
    SessionBackend backend;
    // Offline: the queue keeps every action, so the test reads what the run queued.
    ManualConnectivity connectivity { { QStringLiteral("none") } };
    FakeClock clock;
    SequentialIds ids;
    sync::ActionQueueProcessor queue { ledger.handle(), backend, connectivity, clock, ids };
    std::shared_ptr<MemorySecureStoreBackend> storage
        = std::make_shared<MemorySecureStoreBackend>();
    SecureStore store { storage };
    sync::BackupStatusService status { ledger.handle(), backend, store, connectivity, clock };
    sync::SyncService service { ledger.handle(), backend, queue, status, clock };

    UploadFixture()
    {
        rows.business(kShop, kOwner);
        rows.business(kOther, QStringLiteral("owner-2"));
        backend.signIn(kOwner);
    }

    /// The queued uploads as "table:id", in queue order.
    QStringList queued()
    {
        return ledger.sync([](db::SqliteConnection &c) {
            QStringList out;
            for (const db::Row &r :
                c.query(QStringLiteral("SELECT payload FROM action_queue ORDER BY rowid"))) {
                const QJsonObject p
                    = QJsonDocument::fromJson(r.value(QStringLiteral("payload")).toByteArray())
                          .object();
                out << p.value(QStringLiteral("table")).toString() + QLatin1Char(':')
                        + p.value(QStringLiteral("data"))
                              .toObject()
                              .value(QStringLiteral("id"))
                              .toString();
            }
            return out;
        });
    }
    /// The queued server form of one row.
    QJsonObject queuedData(const QString &table, const QString &id)
    {
        return ledger.sync([table, id](db::SqliteConnection &c) {
            for (const db::Row &r : c.query(QStringLiteral("SELECT payload FROM action_queue"))) {
                const QJsonObject p
                    = QJsonDocument::fromJson(r.value(QStringLiteral("payload")).toByteArray())
                          .object();
                const QJsonObject data = p.value(QStringLiteral("data")).toObject();
                if (p.value(QStringLiteral("table")).toString() == table
                    && data.value(QStringLiteral("id")).toString() == id)
                    return data;
            }
            return QJsonObject();
        });
    }
    Result<sync::SyncReport> upload(const QString &business = kShop)
    {
        return test::awaitTask(service.uploadAllExclusive(business));
    }
    bool stamped(const QString &business = kShop)
    {
        return storage->read(sync::lastBackupKey(kOwner, business)).has_value();
    }
};

} // namespace kp::test
