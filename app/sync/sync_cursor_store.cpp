/*
 * Stores one download cursor together with the business it belongs to; advance reads through
 * cursor(), so both follow the same ownership check.
 */
#include "sync/sync_cursor_store.h"

#include "core/local_preferences.h"
#include "core/preferences.h"

namespace kp::sync {

SyncCursorStore::SyncCursorStore(Preferences &preferences)
    : m_preferences(preferences)
{ }

SyncCursorStore::SyncCursorStore()
    : SyncCursorStore(Preferences::instance())
{ }

std::optional<QDateTime> SyncCursorStore::cursor(const QString &businessId) const
{
    const LocalPreferences prefs(m_preferences);
    if (businessId.isEmpty() || prefs.readSyncCursorBusiness() != businessId)
        return std::nullopt;
    return prefs.readSyncCursor();
}

void SyncCursorStore::advance(const QString &businessId, const QDateTime &mark)
{
    if (businessId.isEmpty() || !mark.isValid())
        return;
    const std::optional<QDateTime> stored = cursor(businessId);
    // With 1000 ms stored, a mark of 900 or 1000 is dropped and 1001 is written. Another
    // business's cursor reads as none, so even an earlier mark replaces it.
    if (stored && mark.toMSecsSinceEpoch() <= stored->toMSecsSinceEpoch())
        return;
    LocalPreferences(m_preferences).writeSyncCursor(mark, businessId);
}

void SyncCursorStore::reset()
{
    LocalPreferences(m_preferences).clearSyncCursor();
}

} // namespace kp::sync
