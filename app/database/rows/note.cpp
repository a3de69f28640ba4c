/*
 * Expands the macros that define the `notes` row and partial-write records.
 */
#include "database/rows/note.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(Note, KP_NOTES)
KP_DEFINE_COMPANION(NotesCompanion)

} // namespace kp::db
