#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct OcrCorrectionsCompanion;

/// One row of `ocr_corrections`: a learned correction of text read from a photo.
struct OcrCorrection
{
    KP_ROW_RECORD(OcrCorrection, OcrCorrectionsCompanion, KP_OCR_CORRECTIONS)
};

/// A partial write of `ocr_corrections`: each field present or absent.
struct OcrCorrectionsCompanion
{
    KP_COMPANION(OcrCorrectionsCompanion, OcrCorrection, KP_OCR_CORRECTIONS)
    KP_COMPANION_INSERT(OcrCorrectionsCompanion, KP_OCR_CORRECTIONS)
};

KP_DEFINE_COMPANION_INSERT(OcrCorrectionsCompanion, KP_OCR_CORRECTIONS)

KP_RECORD_HASH(OcrCorrection)
KP_RECORD_HASH(OcrCorrectionsCompanion)

} // namespace kp::db
