#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct NotesCompanion;

/// One row of `notes`: a note of a business.
struct Note
{
    KP_ROW_RECORD(Note, NotesCompanion, KP_NOTES)
};

/// A partial write of `notes`: each field present or absent.
struct NotesCompanion
{
    KP_COMPANION(NotesCompanion, Note, KP_NOTES)
    KP_COMPANION_INSERT(NotesCompanion, KP_NOTES)
};

KP_DEFINE_COMPANION_INSERT(NotesCompanion, KP_NOTES)

KP_RECORD_HASH(Note)
KP_RECORD_HASH(NotesCompanion)

} // namespace kp::db
