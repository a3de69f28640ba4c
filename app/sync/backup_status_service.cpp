/*
 * Works out how far a business's records have reached the cloud and puts that into words, an icon
 * and a tone. getStatus() gathers the count of waiting rows, the last backup stamp and the
 * connection; only when rows wait does it look for failed uploads in the queue, and only when some
 * are being retried online does it ask the server. backupStatusFace() then picks the state by a
 * fixed order of checks. Stamps are stored per user and business, and the last server probe is
 * remembered between calls.
 */
#include "sync/backup_status_service.h"

#include "backend_client/backend_client.h"
#include "core/clock.h"
#include "core/connectivity.h"
#include "core/log.h"
#include "core/number_format.h"
#include "core/secure_store.h"
#include "core/translation_service.h"
#include "database/sqlite_connection.h"
#include "sync/action_queue.h"
#include "sync/server_row_format.h"
#include "sync/synced_tables.h"
#include "ui/theme_data.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

namespace kp::sync {

namespace {

// Holds a bare pointer that nothing here deletes. It is null until setInstance() is called, so
// users of instance() have to expect null.
BackupStatusService *&sharedService()
{
    static BackupStatusService *service = nullptr;
    return service;
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

// Both ids are in the key, so two accounts on one computer keep separate stamps for the same
// business: user u1 and business b2 give last_backup_at_u1_b2. A changed format would leave the
// stamps already stored unfound.
QString lastBackupKey(const QString &userId, const QString &businessId)
{
    return QStringLiteral("last_backup_at_") + userId + QLatin1Char('_') + businessId;
}

// Writes local time without a zone, which parseBackupStamp() reads back as local time.
// Milliseconds become six digits, so 45 ms is multiplied to 45000 and written as .045000; a whole
// second gets no fraction.
QString backupStampText(const QDateTime &localTime)
{
    const QDateTime t = localTime.toLocalTime();
    QString text = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int ms = t.time().msec();
    if (ms != 0)
        text += QStringLiteral(".%1").arg(ms * 1000, 6, 10, QLatin1Char('0'));
    return text;
}

// Accepts a date and time with seconds or with minutes only, plus an optional fraction after the
// seconds or minutes. Text in another form, such as one ending in a zone letter, gives none
// instead of a guessed time.
std::optional<QDateTime> parseBackupStamp(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const qsizetype dot = trimmed.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? trimmed : trimmed.left(dot);
    QDateTime t = QDateTime::fromString(whole, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!t.isValid())
        t = QDateTime::fromString(whole, QStringLiteral("yyyy-MM-ddTHH:mm"));
    if (!t.isValid())
        return std::nullopt;
    // Fraction digits count from the left: .5 is padded to 500 and adds 500 ms, while .045000 is
    // cut to 045 and adds 45 ms. An empty fraction, more than nine digits or a character that is
    // no digit makes the whole stamp unreadable.
    if (dot >= 0) {
        const QString fraction = trimmed.mid(dot + 1);
        if (fraction.isEmpty() || fraction.size() > 9)
            return std::nullopt;
        for (const QChar ch : fraction) {
            if (!ch.isDigit())
                return std::nullopt;
        }
        // Milliseconds are the finest the clock keeps; finer digits are dropped.
        t = t.addMSecs(fraction.leftJustified(3, QLatin1Char('0')).left(3).toInt());
    }
    return t;
}

// Both times are made local first, because the choice goes by calendar date and not by hours
// passed. At 00:10 a backup from 23:50 already reads as yesterday's. Older stamps show day and
// month without padding or year, such as 3.7 14:05.
QString formatBackupTime(const QDateTime &backupAt, const QDateTime &now)
{
    const QDateTime t = backupAt.toLocalTime();
    const QDateTime n = now.toLocalTime();
    const QString hhmm
        = twoDigits(t.time().hour()) + QLatin1Char(':') + twoDigits(t.time().minute());
    if (t.date() == n.date())
        return hhmm;
    if (t.date() == n.addSecs(-24 * 3600).date())
        return translate(QStringLiteral("dün {0}"), { hhmm });
    return QString::number(t.date().day()) + QLatin1Char('.') + QString::number(t.date().month())
        + QLatin1Char(' ') + hhmm;
}

// The first match wins, so the order of the tests decides when an error text holds several marks.
// A text with both the missing parent mark and 409 names the missing parent. Codes in parentheses
// match only with them, while 409 matches anywhere in the text.
QString refusedReasonText(const QString &lastError)
{
    const auto has = [&](const char *mark) { return lastError.contains(QLatin1String(mark)); };
    if (has("(42501)") || has("(403)") || has("(401)"))
        return translate(QStringLiteral("bu işletmeye yazma izniniz yok"));
    if (has("(23514)") || has("(23502)") || has("(22P02)"))
        return translate(QStringLiteral("kayıt sunucunun kurallarına uymuyor"));
    if (has(kMissingParentMark))
        return translate(QStringLiteral("bağlı olduğu kayıt sunucuda yok"));
    if (has("409"))
        return translate(QStringLiteral("sunucudaki kayıtla çakışıyor"));
    return translate(QStringLiteral("sunucu kaydı kabul etmedi"));
}

BackupStatusFace backupStatusFace(const BackupStatus &status, const QDateTime &now)
{
    // A count that failed is not the same as zero: it gets a state of its own, so unsent rows are
    // never reported as backed up.
    if (!status.pendingCount) {
        return { BackupState::unverified, BackupTone::warning, BackupIcon::cloudOff,
            translate(QStringLiteral("Buluta gönderim durumu doğrulanamadı")), false };
    }
    const int pending = *status.pendingCount;
    // Counts are grouped the way every other number of the app is ("24.500").
    const QString pendingText = groupThousands(QString::number(pending));
    // A refused row is not sent again by itself, whatever the connection: the user has to see
    // it, and why, instead of a send that never ends.
    if (pending > 0 && status.refusedCount > 0) {
        // The two numbers come from separate database reads, between which rows may change, so the
        // refused count is capped: 5 refused with 3 pending shows 3.
        return { BackupState::refused, BackupTone::danger, BackupIcon::cloudAlert,
            translate(QStringLiteral("{0} kayıt sunucu tarafından reddedildi: {1}"),
                { groupThousands(QString::number(qMin(status.refusedCount, pending))),
                    status.refusedReason }),
            false };
    }
    // Tested before the unreachable server, since without a connection the server's state says
    // nothing. The ring stays on here, unlike in the refused and unreachable states.
    if (pending > 0 && !status.isOnline) {
        return { BackupState::offline, BackupTone::warning, BackupIcon::cloudOff,
            translate(QStringLiteral("İnternet yok · {0} kayıt bu bilgisayarda güvende"),
                { pendingText }),
            true };
    }
    if (pending > 0 && status.serverUnreachable) {
        return { BackupState::unreachable, BackupTone::warning, BackupIcon::cloudOff,
            translate(QStringLiteral("Sunucuya ulaşılamıyor · {0} kayıt bu bilgisayarda güvende"),
                { pendingText }),
            false };
    }
    // Rows wait and none of the troubles above applies, so the upload counts as under way.
    if (pending > 0) {
        return { BackupState::sending, BackupTone::inProgress, BackupIcon::cloudUpload,
            translate(QStringLiteral("{0} kayıt buluta gönderiliyor"), { pendingText }), true };
    }
    // From here on no row is waiting, and only the stamp tells a finished backup from records that
    // have none on file.
    if (!status.lastBackupAt) {
        return { BackupState::localOnly, BackupTone::neutral, BackupIcon::computer,
            translate(QStringLiteral("Kayıtlar bu bilgisayarda · henüz yedeklenmedi")), false };
    }
    return { BackupState::backedUp, BackupTone::done, BackupIcon::cloudDone,
        translate(QStringLiteral("Buluta yedeklendi · {0}"),
            { formatBackupTime(*status.lastBackupAt, now) }),
        false };
}

// Warning and danger take their colour from the palette of the look, neutral has one shade for
// each, and the blue and green are the same in both.
QColor backupToneColor(BackupTone tone, bool dark)
{
    switch (tone) {
    case BackupTone::warning:
        return (dark ? darkPalette() : lightPalette()).warning;
    case BackupTone::inProgress:
        return QColor(0x3B, 0x82, 0xF6);
    case BackupTone::neutral:
        return dark ? QColor(0xCB, 0xD5, 0xE1) : QColor(0x64, 0x74, 0x8B);
    case BackupTone::done:
        return QColor(0x10, 0xB9, 0x81);
    case BackupTone::danger:
        return (dark ? darkPalette() : lightPalette()).danger;
    }
    return {};
}

QString backupIconName(BackupIcon icon)
{
    switch (icon) {
    case BackupIcon::cloudOff:
        return QStringLiteral("cloudOff");
    case BackupIcon::cloudUpload:
        return QStringLiteral("cloudUpload");
    case BackupIcon::cloudDone:
        return QStringLiteral("cloudDone");
    case BackupIcon::computer:
        return QStringLiteral("computer");
    case BackupIcon::cloudAlert:
        return QStringLiteral("cloudAlert");
    }
    return {};
}

BackupStatusService::BackupStatusService(db::DatabaseHandle database, BackendClient &client,
    SecureStore &store, Connectivity &connectivity, Clock &clock)
    : m_database(std::move(database))
    , m_client(client)
    , m_store(store)
    , m_connectivity(connectivity)
    , m_clock(clock)
{ }

BackupStatusService *BackupStatusService::instance()
{
    return sharedService();
}

void BackupStatusService::setInstance(BackupStatusService *service)
{
    sharedService() = service;
}

// Adds up the rows marked needs_sync over the tables of backupCountOrder(), one query each on the
// database thread: 3 in one table and 2 in another give 5. Table names are joined into the
// statement and so must come from that list; the business id is bound.
QCoro::Task<Result<int>> BackupStatusService::countPending(QString businessId)
{
    auto counting = m_database.job(
        [businessId](db::SqliteConnection &c) {
            int total = 0;
            for (const QString &table : backupCountOrder()) {
                // A row of businesses is itself the business, so it is matched by its own id
                // instead of by business_id.
                const QString condition = table == QStringLiteral("businesses")
                    ? QStringLiteral("needs_sync = 1 AND id = ?")
                    : QStringLiteral("needs_sync = 1 AND business_id = ?");
                try {
                    const QVariant c0 = c.scalar(QStringLiteral("SELECT COUNT(*) AS c FROM ")
                            + table + QStringLiteral(" WHERE ") + condition,
                        { businessId });
                    total += c0.isValid() ? c0.toInt() : 0;
                } catch (...) {
                    logLine(QStringLiteral("⚠️ ") + table
                        + QStringLiteral(" bekleyen kayıt sayılamadı: ")
                        + db::errorText(std::current_exception()));
                    // Thrown on after logging, so one unreadable table fails the whole count.
                    // Skipping it would give a total that is too low, and zero would read as fully
                    // backed up.
                    throw;
                }
            }
            return total;
        },
        { AppFailure(translate(QStringLiteral("Bekleyen kayıtlar sayılamadı")),
            QStringLiteral("count_pending_failed")) });
    co_return co_await counting;
}

// Takes the ids by value, because the coroutine goes on using them after it has waited for the
// store. Without a user id there is no key to write under, so it logs and leaves the old stamp as
// it was.
QCoro::Task<void> BackupStatusService::writeBackupStamp(QString businessId, QString userId)
{
    if (userId.isEmpty()) {
        logError(QStringLiteral("⚠️ Yedek zamanı yazılamadı: ")
            + translate(QStringLiteral("Oturum bulunamadı")));
        co_return;
    }
    const QString key = lastBackupKey(userId, businessId);
    const QString value = backupStampText(m_clock.now().toLocalTime());
    QPointer<BackupStatusService> self(this);
    auto writing = m_store.write(key, value);
    const Result<> written = co_await writing;
    if (written.isFailure()) {
        logLine(QStringLiteral("⚠️ Yedek zamanı yazılamadı: ")
            + db::failureText(written.failure()));
        co_return;
    }
    // Announced only after the write has succeeded, so a listener that reads the stamp again finds
    // the new one. The service may have been destroyed during the wait, hence the check.
    if (self)
        emit self->stampWritten(businessId);
}

// Reads the stamp of the signed-in user only. No session, a failed read, no stored value and an
// unreadable one all answer none.
QCoro::Task<std::optional<QDateTime>> BackupStatusService::readLastBackup(QString businessId)
{
    const std::optional<BackendSession> session = m_client.currentSession();
    if (!session || session->userId.isEmpty())
        co_return std::nullopt;
    auto reading = m_store.read(lastBackupKey(session->userId, businessId));
    const Result<std::optional<QString>> read = co_await reading;
    if (read.isFailure() || !read.value())
        co_return std::nullopt;
    co_return parseBackupStamp(*read.value());
}

QCoro::Task<BackupStatus> BackupStatusService::getStatus(QString businessId)
{
    BackupStatus status;
    auto counting = countPending(businessId);
    const Result<int> pending = co_await counting;
    // On failure pendingCount stays empty, which backupStatusFace() shows as unverified.
    if (pending.isSuccess())
        status.pendingCount = pending.value();
    auto reading = readLastBackup(businessId);
    status.lastBackupAt = co_await reading;
    auto checking = isOnline();
    status.isOnline = co_await checking;
    // With no waiting rows, or no count, the queue and the server are not asked, and the refused
    // and unreachable fields keep their defaults.
    if (!status.pendingCount || *status.pendingCount == 0)
        co_return status;
    auto troubleReading = readUploadTrouble(businessId);
    const UploadTrouble trouble = co_await troubleReading;
    status.refusedCount = trouble.refusedCount;
    status.refusedReason = trouble.refusedReason;
    // Only a failed upload that will be tried again raises the question whether the server
    // answers. Refused rows alone, or rows not yet tried, cause no request, and neither does being
    // offline.
    if (trouble.retrying && status.isOnline) {
        auto probing = serverAnswers(businessId);
        status.serverUnreachable = !co_await probing;
    }
    co_return status;
}

// Looks through the failed row uploads for those of this business whose row still waits, and sorts
// them into refused for good and still being retried.
QCoro::Task<BackupStatusService::UploadTrouble> BackupStatusService::readUploadTrouble(
    QString businessId)
{
    auto reading = m_database.job([businessId](db::SqliteConnection &c) {
        UploadTrouble trouble;
        // Only uploads that failed at least once; few, so their payloads are read here.
        const QVector<db::Row> actions
            = c.query(QStringLiteral("SELECT payload, last_error, next_try_at FROM action_queue "
                                     "WHERE action_type = ? AND attempt_count > 0 ORDER BY rowid"),
                { QString::fromLatin1(kSyncUpsert) });
        // An action is dead when its next try lies at or beyond this date; an earlier next try
        // means it is retried.
        const qint64 dead = db::unixSeconds(deadLetterDate());
        QSet<QString> refused;
        // A payload that is not valid JSON parses to an empty object, so its id is empty and the
        // action is skipped below.
        for (const db::Row &action : actions) {
            const QJsonObject payload
                = QJsonDocument::fromJson(action.value(QStringLiteral("payload")).toByteArray())
                      .object();
            const QString table = payload.value(QStringLiteral("table")).toString();
            const QJsonObject data = payload.value(QStringLiteral("data")).toObject();
            const QString id = data.value(QStringLiteral("id")).toString();
            const QString business = table == QStringLiteral("businesses")
                ? id
                : data.value(QStringLiteral("business_id")).toString();
            // Only a catalogue name of an uploaded table reaches the statement below.
            if (business != businessId || id.isEmpty() || !uploadedTableInfo(table))
                continue;
            // The action may have outlived its reason: a row that was marked synced meanwhile no
            // longer waits, and its old failure must not be shown.
            const bool waiting
                = c.scalar(QStringLiteral("SELECT needs_sync FROM ") + db::quoteIdentifier(table)
                           + QStringLiteral(" WHERE id = ?"),
                       { id })
                      .toLongLong()
                == 1;
            if (!waiting)
                continue;
            if (action.value(QStringLiteral("next_try_at")).toLongLong() >= dead) {
                // Keyed by table and row id, so two dead actions of the same row count as one
                // refused record.
                refused.insert(table + QLatin1Char('/') + id);
                // Overwritten by each dead action in rowid order, so the reason shown is that of
                // the last one.
                trouble.refusedReason
                    = refusedReasonText(action.value(QStringLiteral("last_error")).toString());
            } else {
                trouble.retrying = true;
            }
        }
        trouble.refusedCount = int(refused.size());
        return trouble;
    });
    const Result<UploadTrouble> read = co_await reading;
    if (read.isFailure()) {
        logLine(QStringLiteral("⚠️ Yükleme kuyruğu okunamadı: ")
            + db::failureText(read.failure()));
        // Without the queue's answer no trouble is reported, and the waiting rows then show as
        // sending, or as offline when there is no connection.
        co_return UploadTrouble {};
    }
    co_return read.value();
}

// Asks the server at most once per kProbeIntervalMs for the same business and answers from memory
// in between, since the status is loaded far more often than the server should be asked. Another
// business asks anew.
QCoro::Task<bool> BackupStatusService::serverAnswers(QString businessId)
{
    const QDateTime now = m_clock.now();
    if (m_probedAt && m_probedBusiness == businessId && m_probedAt->msecsTo(now) < kProbeIntervalMs)
        co_return m_probeAnswered;
    // Noted before the wait, so a call for the same business that comes in while the request is
    // under way does not send another.
    m_probedAt = now;
    m_probedBusiness = businessId;
    // The smallest useful question: one column of at most one row. An empty result is a success
    // too, so it counts as an answer.
    RestRequest request;
    request.table = QStringLiteral("businesses");
    request.columns = QStringLiteral("id");
    request.filters = { RestFilter { QStringLiteral("id"), QStringLiteral("eq"), businessId } };
    request.limit = 1;
    auto asking = m_client.rest(request);
    const Result<QJsonValue> answer = co_await asking;
    bool answered = true;
    // The number is the failure's cause read as an integer: 503 means unreachable, while 403 or a
    // cause that is no number leaves the server as answering.
    if (answer.isFailure()) {
        const AppException &failure = answer.failure();
        // No answer at all, or the server's own failure: unreachable. A refusal (401, 403) is
        // an answer.
        answered = failure.kind() != FailureKind::Offline
            && !(failure.kind() == FailureKind::Remote && failure.cause().toInt() >= 500);
    }
    m_probeAnswered = answered;
    co_return answered;
}

QCoro::Task<bool> BackupStatusService::isOnline()
{
    auto checking = m_connectivity.currentKinds();
    const Result<QStringList> kinds = co_await checking;
    // A check that fails counts as offline, which also keeps getStatus() from probing the server.
    co_return kinds.isSuccess() && Connectivity::isOnline(kinds.value());
}

} // namespace kp::sync
