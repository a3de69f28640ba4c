#pragma once

// File names for documents written into a user's folder.

#include <QString>

namespace kp {

/// A path in the folder that does not exist yet: "a.pdf", else "a (2).pdf", "a (3).pdf", ...
QString uniqueFileName(const QString &folder, const QString &fileName);

/// The extension of a file path without its point ("JPG" for "foto.JPG"); empty when none.
QString fileExtension(const QString &path);

} // namespace kp
