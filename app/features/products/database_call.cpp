/*
 * Makes the accessors that find the database at call time, and a probe that answers null instead
 * of throwing.
 */
#include "features/products/database_call.h"

#include "database/db_open_gate.h"

namespace kp {

DatabaseAccessor gateDatabase()
{
    // The gate is asked when the accessor runs, so one may be made before the database opens.
    return []() -> db::AppDatabase & { return db::requireDatabase(); };
}

DatabaseAccessor fixedDatabase(db::AppDatabase *database)
{
    return [database]() -> db::AppDatabase & {
        if (!database)
            throw db::notInitializedFailure();
        return *database;
    };
}

db::AppDatabase *currentDatabase(const DatabaseAccessor &access)
{
    if (!access)
        return nullptr;
    try {
        return &access();
    } catch (...) {
        return nullptr;
    }
}

} // namespace kp
