#pragma once

// The product rows whose photo still waits on this computer: a photo kept as a local file
// (an account-less shop, no network at the save, a refused upload) is a product whose
// image_url is a file address. Once the photo is stored, the row takes its public address and
// waits for upload like any edit, so every computer of the business gets an address it can
// load.

#include "core/clock.h"
#include "core/result.h"
#include "database/database_handle.h"

#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

namespace kp {

/// A product whose photo is a local file.
struct WaitingProductPhoto
{
    QString productId;
    QString businessId;
    /// The file address the row holds ("file:///…").
    QString localUrl;
    bool operator==(const WaitingProductPhoto &) const = default;
};

class ProductPhotoRepository
{
public:
    /// How many waiting photos one pass takes at most.
    static constexpr int kPassLimit = 50;

    explicit ProductPhotoRepository(
        db::DatabaseHandle database = {}, Clock &clock = Clock::system());

    /// Live products whose photo is a file address starting with `folderUrl` (this computer's
    /// photo folder: an address another computer made is no photo to upload here), oldest
    /// edit first, at most kPassLimit.
    QCoro::Task<Result<QVector<WaitingProductPhoto>>> waitingPhotos(QString folderUrl);
    /// Gives the product the photo's public address when it still holds `localUrl` (a user
    /// who changed or removed the photo meanwhile keeps the change), marked for upload and
    /// stamped later than the edit it replaces. Answers whether the row changed.
    QCoro::Task<Result<bool>> replaceLocalPhoto(
        QString productId, QString localUrl, QString publicUrl);

private:
    db::DatabaseHandle m_database;
    Clock &m_clock;
};

} // namespace kp
