/*
 * Expands the macros that define the `ocr_corrections` row and partial-write records.
 */
#include "database/rows/ocr_correction.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(OcrCorrection, KP_OCR_CORRECTIONS)
KP_DEFINE_COMPANION(OcrCorrectionsCompanion)

} // namespace kp::db
