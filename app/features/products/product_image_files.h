#pragma once

// The app's own copies of product photos: the chosen file is checked like an upload (image
// type, at most 5 MB) and copied into the app's data folder, so it survives the original being
// moved or deleted while it waits for its upload (ProductPhotoUploads). Only files in this
// folder are ever uploaded or removed: a file address a product row brought from elsewhere
// never makes the app read another file of the computer.

#include "core/result.h"

#include <QString>

namespace kp {

class ProductImageFiles
{
public:
    /// Copies the picked file (a path or a file URL) as "<stem>.<ext>" into the business's
    /// photo folder and gives its file URL. Refusals: "invalid_file_type", "file_too_large";
    /// a failed copy: "upload_failed".
    static Result<QString> keep(
        const QString &businessId, const QString &file, const QString &stem);
    /// The folder photos are kept in (tests point it at a temporary folder); empty: the app's
    /// data folder.
    static void setRootFolder(const QString &folder);
    /// The file address of the photo folder, ending in "/": every kept copy's address starts so.
    static QString folderUrl();
    /// The local path of a file address when it names a regular file (no link) inside the
    /// photo folder; empty otherwise.
    static QString keptFilePath(const QString &fileUrl);
};

} // namespace kp
