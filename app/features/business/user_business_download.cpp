#include "features/business/user_business_download.h"

#include "database/record_statements.h"
#include "database/rows/business.h"
#include "database/rows/business_member.h"
#include "features/business/session_user.h"
#include "core/log.h"
#include "backend/backend_client.h"

#include <QJsonObject>

#include <stdexcept>

namespace kp {

namespace {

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

QString requiredText(const QJsonObject &row, const QString &key)
{
    const QString text = row.value(key).toString();
    if (text.isEmpty())
        throw std::runtime_error("missing " + key.toStdString());
    return text;
}

std::optional<QString> optionalText(const QJsonObject &row, const QString &key)
{
    const QJsonValue value = row.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString textOr(const QJsonObject &row, const QString &key, const QString &fallback)
{
    return optionalText(row, key).value_or(fallback);
}

/// The columns a download writes on insert and on update alike.
db::BusinessesCompanion downloadedColumns(const QJsonObject &row, const QDateTime &serverUpdatedAt,
                                          const QDateTime &now)
{
    const QJsonValue active = row.value(u"is_active");
    return db::BusinessesCompanion{
            .name = row.value(u"name").toString(),
            .description = optionalText(row, u"description"_qs),
            .address = optionalText(row, u"address"_qs),
            .phone = optionalText(row, u"phone"_qs),
            .email = optionalText(row, u"email"_qs),
            .taxNumber = optionalText(row, u"tax_number"_qs),
            .logoUrl = optionalText(row, u"logo_url"_qs),
            .businessType = textOr(row, u"business_type"_qs, u"retail"_qs),
            .businessMode = textOr(row, u"business_mode"_qs, u"retail"_qs),
            .currency = textOr(row, u"currency"_qs, u"TRY"_qs),
            .isActive = active.isBool() ? active.toBool() : true,
            .lastSyncedAt = std::optional<QDateTime>(now),
            .needsSync = false,
            .updatedAt = serverUpdatedAt,
    };
}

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
{
}

QStringList UserBusinessDownload::applyBusinessRows(db::SqliteConnection &c, const QJsonArray &rows,
                                                    const QDateTime &now)
{
    QStringList ids;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        const QString id = requiredText(row, u"id"_qs);
        ids << id;
        const QDateTime serverUpdatedAt = requiredTime(row, u"updated_at"_qs);
        db::BusinessesCompanion columns = downloadedColumns(row, serverUpdatedAt, now);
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

int UserBusinessDownload::applyMemberships(db::SqliteConnection &c, const QString &userId,
                                           const QStringList &businessIds, const QJsonArray &rows)
{
    return db::inTransaction(c, [&] {
        QStringList kept;
        for (const QJsonValue &value : rows) {
            const QJsonObject row = value.toObject();
            const QString id = requiredText(row, u"id"_qs);
            const QString businessId = requiredText(row, u"business_id"_qs);
            const QString memberUserId = requiredText(row, u"user_id"_qs);
            kept << id;
            // Another local row of the same business and user would break the unique key.
            c.execute(u"DELETE FROM business_members WHERE business_id = ? AND user_id = ? AND id <> ?"_qs,
                      {businessId, memberUserId, id});
            const db::BusinessMembersCompanion member{
                    .businessId = businessId,
                    .userId = memberUserId,
                    .role = textOr(row, u"role"_qs, u"owner"_qs),
                    .urunYetkisi = row.value(u"urun_yetkisi").toBool(false),
                    .raporYetkisi = row.value(u"rapor_yetkisi").toBool(false),
                    .createdAt = requiredTime(row, u"created_at"_qs),
            };
            if (db::updateRecordById(c, id, member) == 0) {
                db::BusinessMembersCompanion inserted = member;
                inserted.id = id;
                db::insertRecord(c, inserted);
            }
        }
        QString sql = u"DELETE FROM business_members WHERE user_id = ? AND business_id IN ("_qs
                + placeholders(businessIds.size()) + u")"_qs;
        QVariantList args{userId};
        args += asVariants(businessIds);
        if (!kept.isEmpty()) {
            sql += u" AND id NOT IN ("_qs + placeholders(kept.size()) + u")"_qs;
            args += asVariants(kept);
        }
        return c.execute(sql, args);
    });
}

QCoro::Task<QStringList> UserBusinessDownload::fetchUserBusinesses()
{
    const auto sessionUser = sessionUserId(m_backend());
    if (!sessionUser)
        co_return QStringList();
    const QString userId = *sessionUser;

    RestRequest select{.table = u"businesses"_qs, .orderBy = u"created_at"_qs};
    QCoro::Task<Result<QJsonValue>> fetching = m_backend().rest(select);
    const Result<QJsonValue> fetched = co_await fetching;
    if (fetched.isFailure()) {
        logError(QStringLiteral("❌ [SYNC] Failed to fetch user businesses: ")
            + db::failureText(fetched.failure()));
        co_return QStringList();
    }
    const QJsonArray rows = fetched.value().toArray();
    if (rows.isEmpty())
        co_return QStringList();

    const QDateTime now = m_clock.now();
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

QCoro::Task<void> UserBusinessDownload::reconcileMemberships(QString userId, QStringList businessIds)
{
    RestRequest select{.table = u"business_members"_qs,
                       .filters = {RestFilter{u"user_id"_qs, u"eq"_qs, userId},
                                   RestFilter{u"business_id"_qs, u"in"_qs,
                                              QJsonArray::fromStringList(businessIds)}}};
    QCoro::Task<Result<QJsonValue>> fetching = m_backend().rest(select);
    const Result<QJsonValue> fetched = co_await fetching;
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
        logLine(u"🔐 [SYNC] "_qs + QString::number(removed.value())
                + u" üyelik cihazdan kaldırıldı (ekipten çıkarılmış)."_qs);
}

} // namespace kp
