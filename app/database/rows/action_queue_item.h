#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct ActionQueueCompanion;

/// One row of `action_queue`: a background job for the backend, kept until it succeeds.
struct ActionQueueItem
{
    KP_ROW_RECORD(ActionQueueItem, ActionQueueCompanion, KP_ACTION_QUEUE)
};

/// A partial write of `action_queue`: each field present or absent.
struct ActionQueueCompanion
{
    KP_COMPANION(ActionQueueCompanion, ActionQueueItem, KP_ACTION_QUEUE)
};

KP_RECORD_HASH(ActionQueueItem)
KP_RECORD_HASH(ActionQueueCompanion)

} // namespace kp::db
