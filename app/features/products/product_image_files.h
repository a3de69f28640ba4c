#pragma once

// Where a product photo goes while the app has no object storage to upload it to: the chosen
// file is checked like an upload (image type, at most 5 MB) and copied into the app's own data
// folder, and the product keeps the copy's file address. The copy stays on this computer; it
// survives the original being moved or deleted.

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
};

} // namespace kp
