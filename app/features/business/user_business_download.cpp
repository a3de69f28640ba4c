/*
 * Copies the signed-in user's businesses and their membership rows from the backend into the local
 * database. The business rows are read and written first; the ids gathered on the way then set the
 * scope of the membership step, which also deletes local memberships the backend no longer lists.
 * Network reads happen in the coroutines, while the two apply functions run as database jobs on
 * the connection they are given. If reading or writing the businesses fails, the caller gets an
 * empty list; a failure in the membership step is logged and leaves the returned ids unchanged.
 */
#include "features/business/user_business_download.h"

#include "backend_client/backend_client.h"
#include "backend_client/session_user.h"
#include "core/log.h"
#include "database/record_statements.h"
#include "database/rows/business.h"
#include "database/rows/business_member.h"

#include <QJsonObject>

#include <stdexcept>

namespace kp {

namespace {

// Tries the format with milliseconds, then the one without. An absent key or a value that is not
// text reads as an empty string, fits neither and throws, so no invalid time reaches the database.
QDateTime requiredTime(const QJsonObject &row, const QString &key)
{
    const QString text = row.value(key).toString();
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        throw std::runtime_error("unreadable " + key.toStdString() + ": " + text.toStdString());
    return time;
}

// Absent, null, empty and non-text values all throw: a JSON number 7, for instance, reads as an
// empty string here.
QString requiredText(const QJsonObject &row, const QString &key)
{
    const QString text = row.value(key).toString();
    if (text.isEmpty())
        throw std::runtime_error("missing " + key.toStdString());
    return text;
}

// Keeps "no value" apart from "empty value": null, an absent key or a number gives none, while an
// empty string is returned as text.
std::optional<QString> optionalText(const QJsonObject &row, const QString &key)
{
    const QJsonValue value = row.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// The fallback replaces an absent value, not an empty one: a null currency becomes TRY, an empty
// string stays empty.
QString textOr(const QJsonObject &row, const QString &key, const QString &fallback)
{
    return optionalText(row, key).value_or(fallback);
}

/// The columns a download writes on insert and on update alike.
db::BusinessesCompanion downloadedColumns(
    const QJsonObject &row, const QDateTime &serverUpdatedAt, const QDateTime &now)
{
    // Anything but a JSON boolean, such as null or an absent key, counts as active.
    const QJsonValue active = row.value(u"is_active");
    // updatedAt takes the server's time and not the device's, so the same row downloaded again
    // compares as equal in applyBusinessRows and is not rewritten. The id and the user id are left
    // out because they are set on insert alone.
    return db::BusinessesCompanion {
        .name = row.value(u"name").toString(),
        .description = optionalText(row, QStringLiteral("description")),
        .address = optionalText(row, QStringLiteral("address")),
        .phone = optionalText(row, QStringLiteral("phone")),
        .email = optionalText(row, QStringLiteral("email")),
        .taxNumber = optionalText(row, QStringLiteral("tax_number")),
        .logoUrl = optionalText(row, QStringLiteral("logo_url")),
        .businessType = textOr(row, QStringLiteral("business_type"), QStringLiteral("retail")),
        .businessMode = textOr(row, QStringLiteral("business_mode"), QStringLiteral("retail")),
        .currency = textOr(row, QStringLiteral("currency"), QStringLiteral("TRY")),
        .isActive = active.isBool() ? active.toBool() : true,
        .lastSyncedAt = std::optional<QDateTime>(now),
        .needsSync = false,
        .updatedAt = serverUpdatedAt,
    };
}

// Builds the marks for an IN list: 3 gives "?, ?, ?" and 0 gives an empty string. The values
// themselves are bound separately, in the same order.
QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(u", ");
}

QVariantList asVariants(const QStringList &values)
{
    return QVariantList(values.cbegin(), values.cend());
}

} // namespace

UserBusinessDownload::UserBusinessDownload(
    db::DatabaseHandle ledger, std::function<BackendClient &()> backend, Clock &clock)
    : m_ledger(std::move(ledger))
    , m_backend(std::move(backend))
    , m_clock(clock)
{ }

// Returns the id of every row, including those left unchanged, because the membership step needs
// the full set of businesses. A row without an id or a readable updated_at throws and ends the
// run.
QStringList UserBusinessDownload::applyBusinessRows(
    db::SqliteConnection &c, const QJsonArray &rows, const QDateTime &now)
{
    QStringList ids;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        const QString id = requiredText(row, QStringLiteral("id"));
        ids << id;
        const QDateTime serverUpdatedAt = requiredTime(row, QStringLiteral("updated_at"));
        db::BusinessesCompanion columns = downloadedColumns(row, serverUpdatedAt, now);
        // Which copy is newer is decided in whole seconds. A local 12:00:05.200 and a server
        // 12:00:05.900 count as equal and the row is left alone; a server time of 12:00:06.000
        // replaces it.
        const std::optional<db::Business> local = db::findRecordById<db::Business>(c, id);
        if (!local) {
            columns.id = id;
            columns.userId = row.value(u"user_id").toString();
            db::insertRecord(c, columns);
        } else if (local->updatedAt.toSecsSinceEpoch() < serverUpdatedAt.toSecsSinceEpoch()) {
            // The server's copy wins even over a local edit still waiting for upload.
            db::updateRecordById(c, id, columns);
        }
    }
    return ids;
}

// Brings the user's local memberships in the given businesses in line with the rows and returns
// how many were deleted for no longer being listed. One transaction covers it all, so a row that
// throws halfway does not leave a partly updated team.
int UserBusinessDownload::applyMemberships(db::SqliteConnection &c, const QString &userId,
    const QStringList &businessIds, const QJsonArray &rows)
{
    return db::inTransaction(c, [&] {
        QStringList kept;
        for (const QJsonValue &value : rows) {
            const QJsonObject row = value.toObject();
            const QString id = requiredText(row, QStringLiteral("id"));
            const QString businessId = requiredText(row, QStringLiteral("business_id"));
            const QString memberUserId = requiredText(row, QStringLiteral("user_id"));
            kept << id;
            // Another local row of the same business and user would break the unique key.
            c.execute(QStringLiteral("DELETE FROM business_members WHERE business_id = ? AND "
                                     "user_id = ? AND id <> ?"),
                { businessId, memberUserId, id });
            // A right that is absent or not a boolean is stored as not granted.
            const db::BusinessMembersCompanion member {
                .businessId = businessId,
                .userId = memberUserId,
                .role = textOr(row, QStringLiteral("role"), QStringLiteral("owner")),
                .urunYetkisi = row.value(u"urun_yetkisi").toBool(false),
                .raporYetkisi = row.value(u"rapor_yetkisi").toBool(false),
                .createdAt = requiredTime(row, QStringLiteral("created_at")),
            };
            // The update doubles as the test for existence: zero changed rows means the id is new,
            // and only then is the id added to the columns and the row inserted.
            if (db::updateRecordById(c, id, member) == 0) {
                db::BusinessMembersCompanion inserted = member;
                inserted.id = id;
                db::insertRecord(c, inserted);
            }
        }
        // Limited to this user and these businesses, so colleagues' rows and other businesses
        // stay. For businesses b1 and b2 and one kept row m1, the statement ends up with IN (?, ?)
        // and NOT IN (?), bound to the user, b1, b2 and m1; a local membership in b2 is deleted.
        QString sql
            = QStringLiteral("DELETE FROM business_members WHERE user_id = ? AND business_id IN (")
            + placeholders(businessIds.size()) + QStringLiteral(")");
        QVariantList args { userId };
        args += asVariants(businessIds);
        // With no rows kept, the exclusion is left out and all of the user's memberships in these
        // businesses go.
        if (!kept.isEmpty()) {
            sql += QStringLiteral(" AND id NOT IN (") + placeholders(kept.size())
                + QStringLiteral(")");
            args += asVariants(kept);
        }
        // Counts this statement's deletions alone; duplicates replaced in the loop above are not
        // included.
        return c.execute(sql, args);
    });
}

QCoro::Task<QStringList> UserBusinessDownload::fetchUserBusinesses()
{
    const auto sessionUser = sessionUserId(m_backend());
    if (!sessionUser)
        co_return QStringList();
    // Held from the start, so the membership step works for the same user even if the session
    // changes during a wait.
    const QString userId = *sessionUser;

    RestRequest select { .table = QStringLiteral("businesses"),
        .orderBy = QStringLiteral("created_at") };
    QCoro::Task<Result<QJsonValue>> fetching = m_backend().rest(select);
    const Result<QJsonValue> fetched = co_await fetching;
    if (fetched.isFailure()) {
        logError(QStringLiteral("❌ [SYNC] Failed to fetch user businesses: ")
            + db::failureText(fetched.failure()));
        co_return QStringList();
    }
    const QJsonArray rows = fetched.value().toArray();
    // An empty answer ends here, before any write, so local businesses and memberships remain as
    // they are.
    if (rows.isEmpty())
        co_return QStringList();

    const QDateTime now = m_clock.now();
    // The job captures copies and not this object, so it does not depend on the download object
    // while it runs.
    auto writing = m_ledger.job(
        [rows, now](db::SqliteConnection &c) { return applyBusinessRows(c, rows, now); });
    const Result<QStringList> written = co_await writing;
    if (written.isFailure()) {
        logError(QStringLiteral("❌ [SYNC] Failed to fetch user businesses: ")
            + db::failureText(written.failure()));
        co_return QStringList();
    }
    QCoro::Task<void> reconciling = reconcileMemberships(userId, written.value());
    co_await reconciling;
    co_return written.value();
}

QCoro::Task<void> UserBusinessDownload::reconcileMemberships(
    QString userId, QStringList businessIds)
{
    // The two filters must cover the same user and businesses as the delete in applyMemberships. A
    // narrower request would make memberships that still exist look removed.
    RestRequest select { .table = QStringLiteral("business_members"),
        .filters = { RestFilter { QStringLiteral("user_id"), QStringLiteral("eq"), userId },
            RestFilter { QStringLiteral("business_id"), QStringLiteral("in"),
                QJsonArray::fromStringList(businessIds) } } };
    QCoro::Task<Result<QJsonValue>> fetching = m_backend().rest(select);
    const Result<QJsonValue> fetched = co_await fetching;
    // Stopping here matters: a failed read treated as an empty answer would delete the user's
    // memberships in all these businesses.
    if (fetched.isFailure()) {
        logError(QStringLiteral("⚠️ [SYNC] Failed to fetch business_members: ")
            + db::failureText(fetched.failure()));
        co_return;
    }
    const QJsonArray rows = fetched.value().toArray();
    auto writing = m_ledger.job([userId, businessIds, rows](db::SqliteConnection &c) {
        return applyMemberships(c, userId, businessIds, rows);
    });
    const Result<int> removed = co_await writing;
    if (removed.isFailure()) {
        logError(QStringLiteral("⚠️ [SYNC] Failed to fetch business_members: ")
            + db::failureText(removed.failure()));
        co_return;
    }
    if (removed.value() > 0)
        logLine(QStringLiteral("🔐 [SYNC] ") + QString::number(removed.value())
            + QStringLiteral(" üyelik cihazdan kaldırıldı (ekipten çıkarılmış)."));
}

} // namespace kp
