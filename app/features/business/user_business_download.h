#pragma once

// Brings the signed-in user's businesses and own memberships from the backend into the local
// `businesses` and `business_members` tables, so the business list can be read offline. A
// server row replaces the local one only when it is newer; a membership the backend no longer
// lists for a returned business is removed (the owner took the user out of the team).

#include "core/clock.h"
#include "database/database_handle.h"

#include <QJsonArray>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kp {

class BackendClient;

class UserBusinessDownload
{
public:
    UserBusinessDownload(db::DatabaseHandle ledger, std::function<BackendClient &()> backend,
        Clock &clock = Clock::system());

    /// The ids of the businesses the backend returned, in its order (by created_at). Never
    /// fails: without a session, or on any error of the business step, the list is empty (rows
    /// written before the error stay); a failing membership step only logs.
    QCoro::Task<QStringList> fetchUserBusinesses();

    /// Writes the backend's business rows into the local table; the ids in order. Throws on a
    /// row without id or without a readable updated_at (rows before it stay written).
    static QStringList applyBusinessRows(
        db::SqliteConnection &c, const QJsonArray &rows, const QDateTime &now);
    /// Makes the local memberships of the user in these businesses those of the backend;
    /// answers how many local memberships were removed.
    static int applyMemberships(db::SqliteConnection &c, const QString &userId,
        const QStringList &businessIds, const QJsonArray &rows);

private:
    QCoro::Task<void> reconcileMemberships(QString userId, QStringList businessIds);

    db::DatabaseHandle m_ledger;
    std::function<BackendClient &()> m_backend;
    Clock &m_clock;
};

} // namespace kp
