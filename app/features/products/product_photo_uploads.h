#pragma once

// Product photos on their way to the backend's "products" bucket. A product's photo is first
// kept as the app's own copy (ProductImageFiles); with an account the form uploads it at once
// and the product keeps the public address, which every computer and team member of the
// business can load. A photo that could not go up (no account yet, no network, a refused
// upload) keeps its file address and waits here: the queue is the products whose image_url is
// still a file address, so it survives a restart and needs no table of its own. A pass uploads
// each waiting photo and gives its product the public address; it runs when the account
// appears, when the network comes back, after a save that left a photo waiting, and on a
// backed-off timer while anything waits (from 30 s, doubling to 30 min). Nothing runs while
// nothing waits.
//
// Object names follow the bucket's rule: "<business id>/<ms>_new.<ext>" for a new product's
// photo, "<business id>/<product id>_<ms>.<ext>" for an existing one's: the kept copy's file
// name.

#include "core/backup_uploader.h"
#include "core/clock.h"
#include "core/result.h"
#include "database/database_handle.h"
#include "features/products/product_photo_repository.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class StorageService;

class ProductPhotoUploads : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kBucket = "products";
    static constexpr qint64 kFirstRetryMs = 30 * 1000;
    static constexpr qint64 kLastRetryMs = 30 * 60 * 1000;

    struct Collaborators
    {
        db::DatabaseHandle database {};
        Clock *clock = &Clock::system();
        /// Where photos are stored; none: the process-wide storage service.
        StorageService *storage = nullptr;
        /// Whether a user is signed in; none: the process-wide backend client's session.
        std::function<bool()> signedIn {};
        /// The backup run after a product took its public address; none: the process-wide one.
        std::shared_ptr<BackupUploader> backup {};
    };

    /// Over the open gate's ledger, the process-wide storage, session and backup.
    ProductPhotoUploads();
    explicit ProductPhotoUploads(Collaborators collaborators, QObject *parent = nullptr);
    ~ProductPhotoUploads() override;

    /// The process-wide queue over the open gate's ledger.
    static std::shared_ptr<ProductPhotoUploads> instance();
    static void setInstance(std::shared_ptr<ProductPhotoUploads> uploads);

    /// The address a saved product keeps for the kept copy `localUrl` of business
    /// `businessId`: the public address when it went up now, else `localUrl` itself (the
    /// photo then waits, and the retry timer runs). Never fails.
    QCoro::Task<QString> publish(QString businessId, QString localUrl);

    /// One pass over the waiting photos: each goes up and its product takes the public
    /// address. Stops at the first failed upload (the network is likely gone) and arms the
    /// retry; a photo whose file is gone or lies outside the photo folder is skipped. Without an
    /// account nothing is tried. Answers how many products took a public address.
    QCoro::Task<int> uploadWaiting();

    /// Starts a pass in the background, unless one runs (then that pass is followed by one
    /// more). The account, the network and the save call it.
    void nudge();

    /// A retry is armed (something waits).
    bool retryArmed() const { return m_retry.has_value(); }
    /// The wait of the armed retry (of the last one armed when none is).
    qint64 retryDelayMs() const { return m_retryDelayMs; }

Q_SIGNALS:
    /// A pass ended; `uploaded` products took a public address.
    void passFinished(int uploaded);

private:
    QCoro::Task<void> runPasses();
    QCoro::Task<std::optional<QString>> upload(QString businessId, QString localUrl);
    bool signedIn() const;
    StorageService &storage() const;
    void armRetry();
    void disarmRetry();

    Collaborators m_c;
    ProductPhotoRepository m_repository;
    std::optional<Clock::TimerId> m_retry;
    qint64 m_retryDelayMs = kFirstRetryMs;
    /// The wait the next armed retry takes: doubled by every retry, reset by a pass that
    /// leaves nothing waiting.
    qint64 m_nextRetryMs = kFirstRetryMs;
    bool m_running = false;
    bool m_again = false;
};

} // namespace kp
