#pragma once

// The photo code's image work (decoding, resizing, filters, JPEG encoding) lives in a library of
// its own, libphoto_image_work.so beside the app library, opened the first time a photo is
// enhanced or graded. Its codecs pull in some hundred libraries (GDAL, HDF5, Poppler and more)
// that would otherwise be loaded, relocated and kept resident by every start of the program,
// though most shops never read a photo. These are the library's two entry points, looked up by
// name.

#include "features/smart_entry/photo_enhancer.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kp {

/// Decodes (upright by EXIF), resizes, greys, blurs, adjusts, sharpens and encodes as JPEG 95:
/// the outcome's bytes or its error. Never throws.
using PhotoEnhanceEntry = void (*)(const EnhancementJob &job, EnhancementOutcome &outcome);
/// Decodes encoded image bytes upright by EXIF into a BGR888 image; on failure a null image and,
/// where the codec said why, the reason. Never throws.
using PhotoDecodeEntry = void (*)(const QByteArray &encoded, QImage &upright, QString &error);

inline constexpr const char *photoImageWorkLibrary = "libphoto_image_work.so";
inline constexpr const char *photoEnhanceEntryName = "kp_photo_enhance";
inline constexpr const char *photoDecodeEntryName = "kp_photo_decode";

} // namespace kp
