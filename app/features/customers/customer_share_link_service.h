#pragma once

// The customer's balance link: a random token stored in the customer's row, which reaches the
// backend with the row's ordinary upload; the backend's "bakiye" page finds the customer by it.
// The service creates the token, makes sure the row is uploaded, builds the link, tells
// whether the link works yet, and renews the token (the old link stops working once the new
// token is uploaded). Calls for one customer run one after another, so two overlapping first
// calls never hand out a link whose token the other then replaces.
//
//   auto task = CustomerShareLinkService::instance()->getOrCreateLink(customerId);
//   Result<QString> link = co_await task;

#include "core/backup_uploader.h"
#include "core/clock.h"
#include "core/result.h"

#include "database/database_handle.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

namespace kp {

/// What a renewal did: the new link, and whether the backend has its token yet.
struct RenewedLink
{
    QString link;
    bool published = false;
};

class CustomerShareLinkService
{
public:
    /// The address the links start with (SUPABASE_URL as configured; empty: none).
    using AddressSource = std::function<QString()>;
    static constexpr int kPolls = 8;
    static constexpr qint64 kPollMs = 400;

    CustomerShareLinkService(db::DatabaseHandle database, AddressSource address,
        std::shared_ptr<BackupUploader> uploader, Clock &clock = Clock::system());

    /// The process-wide service: the open gate's ledger, the backend client's address, the
    /// sync engine's upload.
    static std::shared_ptr<CustomerShareLinkService> instance();
    static void setInstance(std::shared_ptr<CustomerShareLinkService> service);

    /// The customer's link, making and publishing a token first when the row has none (NULL or
    /// shorter than 20 characters). Failures: "customer_not_found", "missing_supabase_url"
    /// (the token stays stored), any other error as "Bağlantı üretilemedi: {0}".
    QCoro::Task<Result<QString>> getOrCreateLink(QString customerId);
    /// The row exists, is uploaded (needs_sync 0) and holds a token.
    QCoro::Task<bool> isLinkPublished(QString customerId);
    /// A new token for the customer, stored and published. Without a backend address nothing
    /// is changed and the failure is "missing_supabase_url"; an upload that did not get
    /// through is a success with published false (the token goes with a later upload).
    QCoro::Task<Result<RenewedLink>> renewLink(QString customerId);

    /// One UPDATE: the token, its time, needs_sync 1 and updated_at (one instant for both).
    QCoro::Task<Result<>> storeToken(QString customerId, QString token);
    /// Uploads the business's waiting rows, then looks up to kPolls times, kPollMs apart,
    /// whether the customer's row was uploaded.
    QCoro::Task<bool> publishToken(QString businessId, QString customerId);

    /// address + "/functions/v1/bakiye?t=" + token; empty without an address.
    QString linkUrl(const QString &token) const;
    /// 24 random bytes of the system's secure source in URL-safe Base64 without "=" (32
    /// characters of A–Z, a–z, 0–9, "-", "_").
    static QString newLinkToken();

private:
    /// Waits until no other call for the key runs; the caller then holds the key until
    /// release(key).
    class Turn;
    Turn turnFor(const QString &customerId);
    void release(const QString &customerId);

    QCoro::Task<Result<QString>> createLink(QString customerId);
    QCoro::Task<Result<RenewedLink>> renew(QString customerId);

    db::DatabaseHandle m_database;
    AddressSource m_address;
    std::shared_ptr<BackupUploader> m_uploader;
    Clock &m_clock;
    /// The customers with a call running, and the calls waiting behind each.
    QHash<QString, std::deque<std::coroutine_handle<>>> m_turns;
};

} // namespace kp
