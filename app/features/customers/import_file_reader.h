#pragma once

// The bytes of a picked import file as text, read so that a wrong file costs nothing: a file
// past the size cap is refused on its reported size before any byte is read, and the read
// itself stops one byte past the cap (a file that grew meanwhile, or a pipe, is refused the
// same way); bytes that are not valid UTF-8 are refused rather than decoded into replacement
// characters that would be written into names. Nothing is ever written from a refused file.

#include "core/result.h"

#include <QByteArray>
#include <QString>

namespace kp {

/// The most bytes an import file may have (2 MB).
inline constexpr qint64 kImportMaxBytes = 2'097'152;

/// The text of the file at `path`, or a failure whose message says why it cannot be read
/// ("Dosya en fazla 2 MB olabilir", "Dosya UTF-8 biçiminde değil. …", "Dosya açılamadı").
Result<QString> readImportFile(const QString &path);

/// Bytes decoded as strict UTF-8, a leading byte-order mark dropped; none for any invalid
/// sequence.
std::optional<QString> strictUtf8(const QByteArray &bytes);

} // namespace kp
