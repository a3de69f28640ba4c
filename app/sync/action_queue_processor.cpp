#include "sync/action_queue_processor.h"

#include "backend_client/backend_client.h"
#include "core/background_task.h"
#include "core/connectivity.h"
#include "core/log.h"
#include "database/sqlite_connection.h"
#include "sync/action_queue.h"
#include "sync/downloaded_row_merge.h"
#include "sync/edit_order.h"
#include "sync/edit_versions.h"
#include "sync/mark_synced.h"
#include "sync/upload_progress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>

namespace kp::sync {

/// Why one action failed, in the three kinds the error table tells apart.
struct JobError
{
    enum class Kind {
        /// The REST interface refused the row: a PostgreSQL code (or the HTTP status when the
        /// answer named none) and a message.
        rest,
        /// An edge function answered with a status outside 2xx, with its body as details.
        function,
        /// No answer, a time-out, a payload that cannot be read, a local database error.
        other,
    };
    Kind kind = Kind::other;
    QString code {};
    QString message {};
    int status = 0;
    QJsonValue details {};
    /// The error's text form.
    QString text {};
};

/// Rows of a batch the backend took, still to be marked synced and taken off the queue.
struct LandedRows
{
    QString table {};
    QVector<QJsonObject> rows {};
    QVector<QueuedAction> actions {};
    /// The rows the server answered with, by id: the row it holds after each write.
    QHash<QString, QJsonObject> answered {};
};

/// What sending a batch left: the rows that landed, and each refused upload with its error.
struct BatchOutcome
{
    LandedRows landed {};
    QList<std::pair<QueuedAction, JobError>> refused {};
};

namespace {

QPointer<ActionQueueProcessor> &current()
{
    static QPointer<ActionQueueProcessor> processor;
    return processor;
}

constexpr qint64 kMinTimerMs = 2'000;
constexpr qint64 kMaxTimerMs = 2 * 60 * 60 * 1000;
constexpr qint64 kUnauthorizedRetryS = 5;
constexpr qint64 kSignOutPollMs = 200;
/// Rows queued per transaction by enqueueAllAbsent.
constexpr qsizetype kEnqueueChunk = 500;

/// A failure outside a single action ends the drain with this report.
void reportCrash(const AppException &failure)
{
    logError(QStringLiteral("🔥 Queue Processor Crashed: ") + db::failureText(failure));
}

JobError otherError(const QString &text)
{
    return JobError { JobError::Kind::other, {}, {}, 0, {}, text };
}

JobError errorOfFailure(const AppException &failure)
{
    if (failure.kind() == FailureKind::Remote)
        return JobError { JobError::Kind::rest, failure.code().value_or(QString()),
            failure.message(), 0, {}, failure.toString() };
    return otherError(db::failureText(failure));
}

QString compactText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return value.toVariant().toString();
}

JobError functionError(const QString &name, const FunctionResponse &answer)
{
    return JobError { JobError::Kind::function, {}, {}, answer.status, answer.data,
        QStringLiteral("FunctionException(%1, status: %2, details: %3)")
            .arg(name)
            .arg(answer.status)
            .arg(compactText(answer.data)) };
}

/// The REST codes that no retry can cure: insufficient privilege, check violation, not-null
/// violation, invalid text representation. A foreign-key violation (23503) is not among them:
/// the row's parent (a credit's sale, a sale line's sale) may simply not have arrived yet, so
/// the upload waits for it (waitsForParent), due again as soon as another row reaches the
/// server, without spending its retries.
bool isPermanentRestCode(const QString &code)
{
    static const QStringList codes { QStringLiteral("42501"), QStringLiteral("23514"),
        QStringLiteral("23502"), QStringLiteral("22P02") };
    return codes.contains(code);
}

/// A refusal because the row's parent (a credit's sale, a sale line's sale) is not on the
/// server yet.
bool waitsForParent(const JobError &error)
{
    return error.kind == JobError::Kind::rest && error.code == QStringLiteral("23503");
}

/// How long an upload that waits for its parent waits at most before it is tried again (it is
/// due at once whenever another row lands).
constexpr qint64 kParentWaitS = 300;

/// A next try further ahead than this was set by a clock that has gone back since (a clock
/// put right, a queue written while the clock was ahead): such an action is due again at once.
/// Six hours lie well past every wait the queue sets (the back-off caps at an hour, a parent
/// is waited for five minutes) and past the two-hour ceiling of its timer.
constexpr qint64 kLongestWaitS = 6 * 3600;
static_assert(
    kLongestWaitS > 3600 && kLongestWaitS > kParentWaitS && kLongestWaitS * 1000 > kMaxTimerMs);

/// What the error table decides for one failure.
struct Decision
{
    QString reason;
    /// None: the action is dead.
    std::optional<QDateTime> nextTry;
};

QDateTime backoffTime(const QDateTime &now, int attempt)
{
    return now.addSecs(ActionQueueProcessor::backoffSeconds(attempt));
}

Decision decide(const JobError &error, int attempt, const QDateTime &now, const QString &actionId)
{
    switch (error.kind) {
    case JobError::Kind::rest:
        if (isPermanentRestCode(error.code)) {
            const QString reason = QStringLiteral("Sunucu reddetti (") + error.code
                + QStringLiteral("): ") + error.message;
            logError(QStringLiteral("🛑 Kalıcı sunucu reddi, DLQ: ") + reason);
            return { reason, std::nullopt };
        }
        return { QStringLiteral("Postgrest ")
                + (error.code.isEmpty() ? QString()
                                        : QStringLiteral("(") + error.code + QStringLiteral(") "))
                + error.message,
            backoffTime(now, attempt) };
    case JobError::Kind::function:
        if (error.status == 409) {
            logError(QStringLiteral("🛑 409 Conflict. Dropping job: ") + actionId);
            return { QStringLiteral("409 Conflict: ")
                    + (error.details.isString() ? error.details.toString() : error.text),
                std::nullopt };
        }
        if (error.status == 401) {
            logError(QStringLiteral("🔒 401 Unauthorized."));
            return { error.text, now.addSecs(kUnauthorizedRetryS) };
        }
        if (error.status < 500 && attempt >= 4)
            return { error.text, std::nullopt };
        return { error.text, backoffTime(now, attempt) };
    case JobError::Kind::other:
        break;
    }
    return { error.text, backoffTime(now, attempt) };
}

/// A refusal that one row of a multi-row write causes (a bad value, a broken key or rule, a row
/// the access rules refuse), after which the other rows can go without it. Any other failure
/// (no answer, a server fault) belongs to the whole request.
bool isRowFault(const JobError &error)
{
    if (error.kind != JobError::Kind::rest)
        return false;
    const QString &code = error.code;
    return code.startsWith(QStringLiteral("22")) || code.startsWith(QStringLiteral("23"))
        || code == QStringLiteral("42501") || code == QStringLiteral("P0001")
        || code == QStringLiteral("42804") || code == QStringLiteral("21000");
}

/// The rows of a batch that still have to go, as positions in it.
using Piece = QVector<int>;

/// Failures without a row at fault, one after another within a batch, that make it an outage.
constexpr int kFailuresOfAnOutage = 3;

/// A download may have let a newer server version (or its deletion) replace a local row since
/// its upload was queued; sending the old version would overwrite it on the server. Such
/// uploads of a batch leave the queue unsent and the batch; answers how many did.
int dropStaleUploads(db::SqliteConnection &c, DueBatch &batch)
{
    if (batch.table.isEmpty())
        return 0;
    DueBatch fresh { {}, batch.table, {} };
    const QVector<bool> stale = staleUpserts(c, batch.table, batch.rows);
    QStringList droppedIds;
    for (int i = 0; i < batch.actions.size(); ++i) {
        if (!stale[i]) {
            fresh.actions << batch.actions[i];
            fresh.rows << batch.rows[i];
            continue;
        }
        logLine(QStringLiteral("⚠️ [SYNC] Eski yükleme atlandı: ") + batch.table
            + QLatin1Char('/') + batch.rows[i].value(QStringLiteral("id")).toString()
            + QStringLiteral(" (action ") + batch.actions[i].id + QLatin1Char(')'));
        droppedIds << batch.actions[i].id;
    }
    deleteActions(c, droppedIds);
    const int dropped = int(batch.actions.size() - fresh.actions.size());
    batch = std::move(fresh);
    return dropped;
}

/// Why a row upload's payload cannot be sent: its "table" is not a text or its "data" not an
/// object.
JobError upsertFormatError(const QJsonObject &payload)
{
    if (!payload.value(QStringLiteral("table")).isString())
        return otherError(QStringLiteral("FormatException: \"table\" is not a text"));
    return otherError(QStringLiteral("FormatException: \"data\" is not an object"));
}

/// Whether the server's answer holds a deletion the uploaded row did not: a deletion made
/// elsewhere, which the server keeps under any later edit.
bool deletedByAnother(const QJsonObject &sent, const QJsonObject &answer)
{
    const auto holds = [](const QJsonValue &v) { return !v.isNull() && !v.isUndefined(); };
    return holds(answer.value(QStringLiteral("deleted_at")))
        && !holds(sent.value(QStringLiteral("deleted_at")));
}

/// A row is marked synced only from the server's answer: an edit the server took is marked
/// (while the local row is unchanged since the upload) and keeps the version the server gave
/// it; an edit the server answered with another computer's row stands as a conflict, and the
/// local row (unchanged since) becomes the kept one; a later edit of this computer's own that the
/// server holds leaves the row waiting, unless the server kept a deletion made elsewhere: the
/// row is then deleted here too and the later edit stands as a conflict. An edit taken while
/// the row was edited here again since leaves it waiting with that later edit, now made from
/// the taken version: the columns the later edit left as they went up take the taken
/// version's values. A row the answer does not name (a server that answers no rows) is marked
/// as it was sent.
void settleAnswers(db::SqliteConnection &c, const QString &table, const QVector<QJsonObject> &rows,
    const QHash<QString, QJsonObject> &answered, const QDateTime &now)
{
    const QString device = thisDeviceId(c);
    QVector<QJsonObject> taken;
    QVector<QJsonObject> takenAnswers;
    QVector<QJsonObject> kept;
    QVector<QJsonObject> keptSent;
    taken.reserve(rows.size());
    for (const QJsonObject &row : rows) {
        const QJsonValue id = row.value(QStringLiteral("id"));
        if (!id.isString())
            continue;
        const auto answer = answered.constFind(id.toString());
        if (answer == answered.constEnd()) {
            taken << row;
            takenAnswers << QJsonObject();
            continue;
        }
        switch (uploadAnswerOf(row, *answer, device)) {
        case UploadAnswer::taken:
            taken << row;
            takenAnswers << *answer;
            break;
        case UploadAnswer::keptOther:
            kept << *answer;
            keptSent << row;
            break;
        case UploadAnswer::keptOwnLater:
            break;
        }
    }
    const QVector<MarkOutcome> outcomes = markAllSyncedIfUnchanged(c, table, taken, now);
    // A marked row's own upload leaves the queue with this batch, and no later one waits for
    // it (the row would not be unchanged): its answer needs no search of the queue.
    MergeContext context { {}, now, false, device };
    for (qsizetype i = 0; i < taken.size(); ++i) {
        const QJsonObject &answer = takenAnswers[i];
        const std::optional<ServerMicros> version = serverStampOf(answer);
        if (answer.isEmpty() || !version)
            continue;
        const QString id = answer.value(QStringLiteral("id")).toString();
        const bool marked = outcomes[i] == MarkOutcome::marked;
        context.businessId = answer.value(QStringLiteral("business_id")).toString();
        if (!marked && deletedByAnother(taken[i], answer) && remoteDeleteTables().contains(table)) {
            // The edit was taken into a row another computer had deleted, and the row was
            // edited here again since: that later edit was made of a row that is gone. It is
            // not made an edit of the deleted version (the server would take an edit of that
            // version for a bring-back): the deletion is taken, as from a download, and the
            // later edit stands as a conflict.
            takeAnsweredVersion(c, table, answer, context);
            continue;
        }
        // The server's row may hold more than the upload carried (another computer's edit of
        // a column it did not keep): the later edit here goes up from that version, so it
        // must hold those values, or it would write them back over it.
        if (!marked && remoteDeleteTables().contains(table))
            takeAnsweredColumnsUnderLaterEdit(c, table, taken[i], answer);
        rememberTakenEdit(c, table, id, *version, !marked);
        // The server's row may hold more than the edit did (a one-way state kept, a figure it
        // computed): a synced row takes it as the version the server gave it.
        if (marked && remoteDeleteTables().contains(table))
            takeAnsweredVersion(c, table, answer, context);
    }
    // The kept row replaces the local one only while that is still the edit that lost: a row
    // changed since (a deletion, a later edit) waits on, made from the same base, and the
    // server weighs it in its turn.
    const QVector<MarkOutcome> keptOutcomes = uploadOutcomes(c, table, keptSent);
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const QJsonObject &answer = kept[i];
        context.businessId = answer.value(QStringLiteral("business_id")).toString();
        if (keptOutcomes[i] == MarkOutcome::marked && remoteDeleteTables().contains(table))
            takeKeptServerRow(c, table, answer, context);
    }
}

} // namespace

ActionQueueProcessor::ActionQueueProcessor(db::DatabaseHandle db, BackendClient &client,
    Connectivity &connectivity, Clock &clock, IdSource &ids, QObject *parent)
    : QObject(parent)
    , m_db(std::move(db))
    , m_client(client)
    , m_connectivity(connectivity)
    , m_clock(clock)
    , m_ids(ids)
    , m_progress(UploadProgress::instance())
{ }

ActionQueueProcessor::~ActionQueueProcessor()
{
    setProcessing(false);
    if (m_retryTimer)
        m_clock.cancel(*m_retryTimer);
}

ActionQueueProcessor *ActionQueueProcessor::instance()
{
    return current().data();
}

void ActionQueueProcessor::setInstance(ActionQueueProcessor *processor)
{
    current() = processor;
}

void ActionQueueProcessor::start()
{
    if (!m_started) {
        m_started = true;
        connect(&m_connectivity, &Connectivity::kindsChanged, this, [this](const QStringList &k) {
            if (Connectivity::isOnline(k))
                wake();
        });
        // A session that comes (a sign-in, a refreshed token) sends what waited without one.
        connect(&m_client, &BackendClient::sessionChanged, this, [this] {
            if (m_client.isSignedIn())
                wake();
        });
    }
    wake();
}

void ActionQueueProcessor::wake()
{
    startInBackground(processQueue(), QStringLiteral("🔥 Queue Processor Crashed: "));
}

void ActionQueueProcessor::setProcessing(bool processing)
{
    if (m_processing == processing)
        return;
    m_processing = processing;
    if (processing)
        m_progress.drainStarted();
    else
        m_progress.drainEnded();
}

void ActionQueueProcessor::setBatchLimits(int rows, qsizetype bytes)
{
    m_batchRows = qMax(rows, 1);
    m_batchBytes = qMax<qsizetype>(bytes, 1);
}

qint64 ActionQueueProcessor::backoffSeconds(int attempt)
{
    if (attempt >= 12)
        return 3600;
    return qMin<qint64>(qint64(1) << qMax(attempt, 0), 3600);
}

QCoro::Task<void> ActionQueueProcessor::processQueue()
{
    // Taken before the first wait: every call that arrives while a drain starts or runs
    // returns here, so actions are never sent twice or in parallel.
    if (m_processing)
        co_return;
    // Without a session the server would take every row as a stranger's and refuse it for
    // good (42501), so the rows would die unsent: they wait for a session instead, as they do
    // for a connection.
    if (!m_client.isSignedIn())
        co_return;
    setProcessing(true);
    QPointer<ActionQueueProcessor> self(this);

    auto kindsTask = m_connectivity.currentKinds();
    Result<QStringList> kinds = co_await kindsTask;
    if (!self)
        co_return;
    if (kinds.isFailure() || !Connectivity::isOnline(kinds.value())) {
        // Offline: no timer either; connectivity coming back wakes the queue.
        setProcessing(false);
        if (kinds.isFailure())
            logError(
                QStringLiteral("Bağlantı durumu okunamadı: ") + db::failureText(kinds.failure()));
        co_return;
    }

    // The rows the last batch landed are marked synced while the next batch travels: the
    // next batch is read first (without the landed uploads), then the marking is posted, so
    // the database thread marks while the backend writes.
    // The batch after the one that travels is read meanwhile too: it passes over the uploads
    // of the travelling batch and of the batch being marked, and goes out only once the
    // travelling batch is answered, so the order of requests stays the queue's.
    auto readNext = [this](QSet<QString> skipped) {
        const QDateTime now = m_clock.now();
        const int rows = m_batchRows * kRequestsAtOnce;
        const qsizetype bytes = m_batchBytes * kRequestsAtOnce;
        return m_db.transaction([now, rows, bytes, skipped](db::SqliteConnection &c) {
            makeActionsOfAnEarlierClockDue(c, now, kLongestWaitS);
            DueBatch batch = nextDueBatch(c, now, rows, bytes, skipped);
            const int dropped = dropStaleUploads(c, batch);
            return std::pair { batch, dropped };
        });
    };
    using Reading = decltype(readNext(QSet<QString>()));
    std::optional<LandedRows> landed;
    std::optional<Reading> prefetched;
    for (;;) {
        QSet<QString> sending;
        if (landed)
            for (const QueuedAction &a : std::as_const(landed->actions))
                sending.insert(a.id);
        std::optional<Reading> reading;
        if (prefetched)
            reading.swap(prefetched);
        else
            reading.emplace(readNext(sending));
        auto &nextTask = *reading;
        std::optional<QCoro::Task<Result<>>> marking;
        if (landed)
            marking.emplace(markLanded(*landed));
        landed.reset();
        Result<std::pair<DueBatch, int>> next = co_await nextTask;
        if (!self)
            co_return;
        const bool marksPending = marking.has_value();
        Result<> marked = Success();
        if (next.isFailure()) {
            if (marking)
                marked = co_await *marking;
            if (!self)
                co_return;
            reportCrash(next.failure());
            break;
        }
        const auto &[batch, dropped] = next.value();
        if (dropped > 0)
            emit queueChanged();
        if (batch.actions.isEmpty() || batch.table.isEmpty()) {
            // Nothing more to send with the marking in flight: it ends first (it may make
            // uploads that waited for their parent due again).
            if (marking)
                marked = co_await *marking;
            if (!self)
                co_return;
            if (marked.isFailure()) {
                reportCrash(marked.failure());
                break;
            }
            if (batch.actions.isEmpty()) {
                if (marksPending || dropped > 0)
                    continue;
                break;
            }
            auto jobTask = runJob(batch.actions.first());
            Result<> ran = co_await jobTask;
            if (!self)
                co_return;
            if (ran.isFailure()) {
                reportCrash(ran.failure());
                break;
            }
            continue;
        }
        QSet<QString> passedOver = sending;
        for (const QueuedAction &a : std::as_const(batch.actions))
            passedOver.insert(a.id);
        auto sendTask = sendBatch(batch);
        prefetched.emplace(readNext(passedOver));
        BatchOutcome outcome = co_await sendTask;
        if (!self)
            co_return;
        if (marking)
            marked = co_await *marking;
        if (!self)
            co_return;
        if (marked.isFailure()) {
            reportCrash(marked.failure());
            break;
        }
        if (outcome.refused.isEmpty()) {
            landed = std::move(outcome.landed);
            continue;
        }
        // The batch read ahead was read before these rows took their errors (an outage backs
        // every row off, a row may wait for its parent): it is read again afterwards.
        {
            Result<std::pair<DueBatch, int>> ahead = co_await *prefetched;
            prefetched.reset();
            if (!self)
                co_return;
            if (ahead.isSuccess() && ahead.value().second > 0)
                emit queueChanged();
        }
        // The refused rows take their errors once the rest of the batch is marked: a row that
        // waits for its parent is due again whenever another row reaches the server, and the
        // rows of its own batch are not that parent (the refused request held them too).
        auto markTask = markLanded(outcome.landed);
        Result<> batchMarked = co_await markTask;
        if (!self)
            co_return;
        Result<> handled = batchMarked;
        if (batchMarked.isSuccess()) {
            auto refusedTask = handleRefused(outcome.refused);
            handled = co_await refusedTask;
            if (!self)
                co_return;
        }
        if (handled.isFailure()) {
            reportCrash(handled.failure());
            break;
        }
    }
    if (prefetched) {
        // A drain that stopped on a failure still lets its read ahead end.
        co_await *prefetched;
        prefetched.reset();
        if (!self)
            co_return;
    }
    if (landed) {
        auto markTask = markLanded(*landed);
        Result<> marked = co_await markTask;
        if (!self)
            co_return;
        if (marked.isFailure())
            reportCrash(marked.failure());
    }

    setProcessing(false);
    auto scheduleTask = scheduleNextRun();
    co_await scheduleTask;
}

QCoro::Task<Result<>> ActionQueueProcessor::runJob(QueuedAction action)
{
    QPointer<ActionQueueProcessor> self(this);
    auto sendTask = sendAction(action);
    std::optional<JobError> error = co_await sendTask;
    if (!self)
        co_return Success();
    if (!error) {
        emit queueChanged();
        co_return Success();
    }
    auto handleTask = handleJobError(action, *error);
    Result<> handled = co_await handleTask;
    co_return handled;
}

QCoro::Task<std::optional<JobError>> ActionQueueProcessor::sendAction(QueuedAction action)
{
    QPointer<ActionQueueProcessor> self(this);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(action.payload.toUtf8(), &parseError);
    if (!document.isObject())
        co_return otherError(QStringLiteral("FormatException: payload is not a JSON object (%1)")
                                 .arg(parseError.errorString()));
    const QJsonObject payload = document.object();

    if (action.actionType == QLatin1String(kSyncUpsert)) {
        // A readable row upload always travels in a batch (nextDueBatch): one that comes here
        // on its own has a payload without its table or row.
        co_return upsertFormatError(payload);
    } else {
        auto invokeTask = m_client.invokeFunction(action.actionType, payload);
        Result<FunctionResponse> answer = co_await invokeTask;
        if (!self)
            co_return std::nullopt;
        if (answer.isFailure())
            co_return errorOfFailure(answer.failure());
        if (!answer.value().isOk())
            co_return functionError(action.actionType, answer.value());
    }

    // The send succeeded; a failure from here on is handled like a failed send: the action runs
    // again later and the backend's merge makes the repeated upsert harmless.
    const QString id = action.id;
    auto deleteTask = m_db.job([id](db::SqliteConnection &c) { deleteAction(c, id); });
    Result<> deleted = co_await deleteTask;
    if (deleted.isFailure())
        co_return otherError(db::failureText(deleted.failure()));
    co_return std::nullopt;
}

QCoro::Task<BatchOutcome> ActionQueueProcessor::sendBatch(DueBatch batch)
{
    QPointer<ActionQueueProcessor> self(this);
    BatchOutcome outcome;
    outcome.landed.table = batch.table;
    const auto requestOf = [&](const Piece &piece) {
        QJsonArray body;
        for (int i : piece)
            body.append(batch.rows[i]);
        RestRequest request;
        request.method = RestRequest::Method::Upsert;
        request.table = batch.table;
        // A write of many rows succeeds or fails whole; the answer holds the row the server
        // kept for each: this computer's edit, or the concurrent row that won over it.
        request.columns = QStringLiteral("*");
        // One row travels as the object it is, as the hosted API takes a single write.
        request.body = piece.size() == 1 ? QJsonValue(batch.rows[piece.first()]) : QJsonValue(body);
        return request;
    };
    int failuresInARow = 0;
    // What one answered piece leaves: its rows land, or take their error, or go again in the
    // parts this answers (in sending order); an outage backs off `rest` too and empties it.
    const auto settle = [&](const Piece &piece, const Result<QJsonValue> &sent,
                            QList<Piece> &rest) -> QList<Piece> {
        if (sent.isSuccess()) {
            for (int i : piece) {
                outcome.landed.rows << batch.rows[i];
                outcome.landed.actions << batch.actions[i];
            }
            const QJsonValue &answer = sent.value();
            const QJsonArray rows
                = answer.isArray() ? answer.toArray() : QJsonArray { answer.toObject() };
            for (const QJsonValue &row : rows) {
                const QJsonValue id = row.toObject().value(QStringLiteral("id"));
                if (id.isString())
                    outcome.landed.answered.insert(id.toString(), row.toObject());
            }
            failuresInARow = 0;
            return {};
        }
        const JobError error = errorOfFailure(sent.failure());
        if (!isRowFault(error)) {
            // No answer or a server fault: a passing one (a dropped connection, a busy server)
            // must not hold back the whole batch, so a piece of several rows goes again in
            // halves; after kFailuresOfAnOutage such failures in a row the backend is down,
            // and every row still to send backs off.
            ++failuresInARow;
            if (failuresInARow >= kFailuresOfAnOutage) {
                for (const Piece &left : QList<Piece> { piece } + rest)
                    for (int i : left)
                        outcome.refused.append({ batch.actions[i], error });
                rest.clear();
                return {};
            }
            if (piece.size() > 1) {
                const qsizetype half = piece.size() / 2;
                return { piece.mid(0, half), piece.mid(half) };
            }
        } else if (piece.size() > 1) {
            // The backend wrote nothing of the piece. The row it names takes the error; the
            // rows before it were taken in its probe and go again at once, the rows after it
            // are sent on their own. Without a name, the halves go separately.
            const std::optional<int> named = refusedRowIndex(sent.failure());
            if (named && *named < piece.size()) {
                const int at = *named;
                outcome.refused.append({ batch.actions[piece[at]], error });
                QList<Piece> parts;
                if (at > 0)
                    parts << piece.mid(0, at);
                if (at + 1 < piece.size())
                    parts << piece.mid(at + 1);
                return parts;
            }
            const qsizetype half = piece.size() / 2;
            return { piece.mid(0, half), piece.mid(half) };
        }
        for (int i : piece)
            outcome.refused.append({ batch.actions[i], error });
        return {};
    };

    // The batch goes out as requests within the limits of one, all sent at once: the backend
    // writes one while it reads the next. Their answers are then taken in sending order.
    QList<Piece> first;
    {
        Piece piece;
        qsizetype bytes = 0;
        for (int i = 0; i < batch.actions.size(); ++i) {
            const qsizetype size = batch.actions[i].payload.size();
            if (!piece.isEmpty() && (piece.size() >= m_batchRows || bytes + size > m_batchBytes)) {
                first << piece;
                piece.clear();
                bytes = 0;
            }
            piece << i;
            bytes += size;
        }
        if (!piece.isEmpty())
            first << piece;
    }
    std::vector<QCoro::Task<Result<QJsonValue>>> answers;
    answers.reserve(first.size());
    for (const Piece &piece : std::as_const(first))
        answers.push_back(m_client.rest(requestOf(piece)));
    QList<Piece> pieces;
    for (qsizetype k = 0; k < first.size(); ++k) {
        Result<QJsonValue> sent = co_await answers[size_t(k)];
        if (!self)
            co_return outcome;
        const QList<Piece> parts = settle(first[k], sent, pieces);
        pieces += parts;
    }
    // Pieces still to send, one after another, the next one first; a refused piece is
    // replaced by its parts.
    while (!pieces.isEmpty()) {
        const Piece piece = pieces.takeFirst();
        auto restTask = m_client.rest(requestOf(piece));
        Result<QJsonValue> sent = co_await restTask;
        if (!self)
            co_return outcome;
        const QList<Piece> parts = settle(piece, sent, pieces);
        pieces = parts + pieces;
    }
    co_return outcome;
}

QCoro::Task<Result<>> ActionQueueProcessor::markLanded(LandedRows landed)
{
    QPointer<ActionQueueProcessor> self(this);
    if (landed.actions.isEmpty())
        co_return Success();
    const QString table = landed.table;
    const QVector<QJsonObject> rows = landed.rows;
    QStringList actionIds;
    for (const QueuedAction &a : std::as_const(landed.actions))
        actionIds << a.id;
    const QDateTime now = m_clock.now();
    const QHash<QString, QJsonObject> answered = landed.answered;
    auto markTask
        = m_db.transaction([table, rows, actionIds, now, answered](db::SqliteConnection &c) {
              QStringList sentIds;
              for (const QJsonObject &row : rows) {
                  const QJsonValue id = row.value(QStringLiteral("id"));
                  if (id.isString())
                      sentIds << id.toString();
              }
              settleAnswers(c, table, rows, answered, now);
              settleAfterSentRows(c, table, sentIds, now);
              // An upload whose row was written into it anew while it travelled leaves with it too:
              // what it now holds was made from the version before the one this answer gives the
              // row. The row, changed since, waits, and the next run queues it from that version.
              deleteActions(c, actionIds);
          });
    Result<> marked = co_await markTask;
    if (!self)
        co_return Success();
    if (marked.isSuccess()) {
        m_progress.addSent(int(actionIds.size()));
        emit queueChanged();
        co_return Success();
    }
    // The send succeeded; the marking did not. The uploads run again later, as after a failed
    // send, and the backend's merge makes the repeated upsert harmless.
    QList<std::pair<QueuedAction, JobError>> failed;
    const JobError error = otherError(db::failureText(marked.failure()));
    for (const QueuedAction &action : std::as_const(landed.actions))
        failed.append({ action, error });
    auto handling = handleRefused(failed);
    co_return co_await handling;
}

QCoro::Task<Result<>> ActionQueueProcessor::handleRefused(
    QList<std::pair<QueuedAction, JobError>> refused)
{
    QPointer<ActionQueueProcessor> self(this);
    for (const auto &[action, error] : std::as_const(refused)) {
        auto handleTask = handleJobError(action, error);
        Result<> handled = co_await handleTask;
        if (!self)
            co_return Success();
        if (handled.isFailure())
            co_return handled;
    }
    co_return Success();
}

QCoro::Task<Result<>> ActionQueueProcessor::handleJobError(QueuedAction action, JobError error)
{
    QPointer<ActionQueueProcessor> self(this);
    const QDateTime now = m_clock.now();
    if (waitsForParent(error)) {
        // The row's parent is not on the server yet: the upload waits for it (it is due again
        // as soon as another row lands, else after a while) and spends none of its retries.
        const QString id = action.id;
        const int attempts = action.attemptCount;
        const QDateTime next = now.addSecs(kParentWaitS);
        const QString reason = decide(error, attempts + 1, now, action.id).reason;
        auto waitTask = m_db.job([id, attempts, next, reason](db::SqliteConnection &c) {
            rescheduleAction(c, id, attempts, next, reason);
        });
        Result<> waiting = co_await waitTask;
        if (self && waiting.isSuccess())
            emit queueChanged();
        co_return waiting;
    }
    const int attempt = action.attemptCount + 1;
    const Decision decision = decide(error, attempt, now, action.id);

    if (attempt > action.maxRetries) {
        logError(QStringLiteral("☠️ Max retries reached. Moving to DLQ."));
        auto deadTask = makeDead(action, attempt, decision.reason, error.text);
        Result<> dead = co_await deadTask;
        co_return dead;
    }
    if (decision.nextTry) {
        const QString id = action.id;
        const QDateTime next = *decision.nextTry;
        const QString reason = decision.reason;
        auto updateTask = m_db.job([id, attempt, next, reason](db::SqliteConnection &c) {
            rescheduleAction(c, id, attempt, next, reason);
        });
        Result<> updated = co_await updateTask;
        if (self && updated.isSuccess())
            emit queueChanged();
        co_return updated;
    }
    auto deadTask = makeDead(action, attempt, decision.reason, error.text);
    Result<> dead = co_await deadTask;
    co_return dead;
}

QCoro::Task<Result<>> ActionQueueProcessor::makeDead(
    QueuedAction action, int attempt, QString reason, QString errorText)
{
    QPointer<ActionQueueProcessor> self(this);
    logError(QStringLiteral("ActionQueue işi kalıcı başarısız: ") + action.actionType
            + QStringLiteral(" (id=") + action.id + QStringLiteral(", deneme=")
            + QString::number(action.attemptCount) + QLatin1Char(')'),
        errorText);
    const QString id = action.id;
    const QString lastError = QStringLiteral("DEAD: ") + reason;
    auto updateTask = m_db.job([id, attempt, lastError](db::SqliteConnection &c) {
        rescheduleAction(c, id, attempt, deadLetterDate(), lastError);
    });
    Result<> updated = co_await updateTask;
    if (updated.isFailure())
        co_return updated;
    logError(QStringLiteral("❌ Job Permanently Failed → DLQ: ") + id);
    if (self)
        emit queueChanged();
    co_return Success();
}

QCoro::Task<void> ActionQueueProcessor::scheduleNextRun()
{
    QPointer<ActionQueueProcessor> self(this);
    if (m_retryTimer) {
        m_clock.cancel(*m_retryTimer);
        m_retryTimer.reset();
    }
    auto earliestTask = m_db.job([](db::SqliteConnection &c) { return earliestLiveTry(c); });
    Result<std::optional<QDateTime>> earliest = co_await earliestTask;
    if (!self)
        co_return;
    if (earliest.isFailure()) {
        reportCrash(earliest.failure());
        co_return;
    }
    if (!earliest.value())
        co_return;
    // Another drain may have armed a timer while this one read the queue: one timer only.
    if (m_retryTimer)
        m_clock.cancel(*m_retryTimer);
    const qint64 delay
        = std::clamp(m_clock.now().msecsTo(*earliest.value()), kMinTimerMs, kMaxTimerMs);
    m_retryTimer = m_clock.schedule(delay, [self] {
        if (!self)
            return;
        self->m_retryTimer.reset();
        self->wake();
    });
}

QCoro::Task<Result<>> ActionQueueProcessor::enqueueIfAbsent(QJsonObject row, QString table)
{
    QPointer<ActionQueueProcessor> self(this);
    // The id is drawn here, for a new upload.
    const QString newId = m_ids.newId();
    const QDateTime now = m_clock.now();
    auto writeTask = m_db.transaction([row, table, newId, now](db::SqliteConnection &c) {
        QHash<QString, QString> queued;
        if (const std::optional<QString> id = dedupeId(row))
            if (const std::optional<QString> waiting = liveUpsertActionId(c, table, *id))
                queued.insert(*id, *waiting);
        writePlannedUploads(c, table, planUploads({ row }, queued, [&] { return newId; }), now);
    });
    Result<> written = co_await writeTask;
    if (written.isFailure() || !self)
        co_return written;
    emit queueChanged();
    wake();
    co_return Success();
}

QCoro::Task<Result<QHash<QString, QString>>> ActionQueueProcessor::liveRowIds(QString table)
{
    auto readTask
        = m_db.job([table](db::SqliteConnection &c) { return liveUpsertActionIds(c, table); });
    Result<QHash<QString, QString>> read = co_await readTask;
    co_return read;
}

QCoro::Task<QVector<std::optional<AppException>>> ActionQueueProcessor::enqueueAllAbsent(
    QVector<QJsonObject> rows, QString table)
{
    QPointer<ActionQueueProcessor> self(this);
    QVector<std::optional<AppException>> outcomes(rows.size());
    if (rows.isEmpty())
        co_return outcomes;
    auto readTask = liveRowIds(table);
    Result<QHash<QString, QString>> read = co_await readTask;
    if (!self)
        co_return outcomes;
    if (read.isFailure()) {
        outcomes.fill(read.failure());
        co_return outcomes;
    }
    auto queueing
        = enqueueAllAbsent(rows, table, std::make_shared<QHash<QString, QString>>(read.value()));
    outcomes = co_await queueing;
    co_return outcomes;
}

QCoro::Task<QVector<std::optional<AppException>>> ActionQueueProcessor::enqueueAllAbsent(
    QVector<QJsonObject> rows, QString table, std::shared_ptr<QHash<QString, QString>> known)
{
    QPointer<ActionQueueProcessor> self(this);
    QVector<std::optional<AppException>> outcomes(rows.size());
    if (rows.isEmpty())
        co_return outcomes;
    QHash<QString, QString> &queued = *known;
    bool wroteAny = false;
    // A chunk per transaction keeps other callers of the database thread from waiting long.
    for (qsizetype start = 0; start < rows.size(); start += kEnqueueChunk) {
        const QVector<QJsonObject> chunk = rows.mid(start, kEnqueueChunk);
        // The chunk's new uploads join the map in place (a copy of it per chunk made a long run
        // quadratic); a chunk that is not written takes them out again.
        const QVector<PlannedUpload> plan
            = planUploads(chunk, queued, [this] { return m_ids.newId(); });
        if (plan.isEmpty())
            continue;
        const QDateTime now = m_clock.now();
        auto writeTask = m_db.transaction([table, plan, now](db::SqliteConnection &c) {
            writePlannedUploads(c, table, plan, now);
        });
        Result<> written = co_await writeTask;
        if (!self)
            co_return outcomes;
        if (written.isFailure()) {
            // Nothing of the chunk was written: each of its rows waits for the next run.
            for (qsizetype i = start; i < start + chunk.size(); ++i)
                outcomes[i] = written.failure();
            for (const PlannedUpload &planned : plan) {
                if (planned.refresh)
                    continue;
                if (const std::optional<QString> id = dedupeId(planned.upload.data))
                    queued.remove(*id);
            }
            continue;
        }
        // The first rows travel while the rest are queued (a drain already running reads
        // them as it goes; the wake then answers at once).
        if (!wroteAny)
            wake();
        wroteAny = true;
    }
    if (wroteAny) {
        emit queueChanged();
        wake();
    }
    co_return outcomes;
}

QCoro::Task<Result<QString>> ActionQueueProcessor::enqueueUpsert(QString table, QJsonObject data)
{
    QPointer<ActionQueueProcessor> self(this);
    const QString id = m_ids.newId();
    const QDateTime now = m_clock.now();
    auto insertTask = m_db.job([table, data, id, now](db::SqliteConnection &c) {
        return enqueueUpsertRow(c, table, data, id, now);
    });
    Result<QString> inserted = co_await insertTask;
    if (inserted.isFailure() || !self)
        co_return inserted;
    emit queueChanged();
    wake();
    co_return inserted;
}

QCoro::Task<Result<int>> ActionQueueProcessor::countLive()
{
    auto countTask = m_db.job([](db::SqliteConnection &c) { return countLiveActions(c); });
    Result<int> count = co_await countTask;
    co_return count;
}

QCoro::Task<Result<int>> ActionQueueProcessor::makeWaitingDueNow()
{
    const QDateTime now = m_clock.now();
    auto dueTask
        = m_db.job([now](db::SqliteConnection &c) { return makeWaitingActionsDue(c, now); });
    Result<int> made = co_await dueTask;
    co_return made;
}

QCoro::Task<Result<int>> ActionQueueProcessor::drainBeforeSignOut(qint64 timeoutMs)
{
    QPointer<ActionQueueProcessor> self(this);
    const qint64 deadline = m_clock.nowMs() + timeoutMs;
    while (m_clock.nowMs() < deadline) {
        if (m_processing) {
            auto sleepTask = m_clock.sleep(kSignOutPollMs);
            co_await sleepTask;
            if (!self)
                co_return Success(0);
            continue;
        }
        auto beforeTask = countLive();
        Result<int> before = co_await beforeTask;
        if (before.isFailure() || before.value() == 0 || !self)
            co_return before;
        auto drainTask = processQueue();
        co_await drainTask;
        if (!self)
            co_return before;
        auto afterTask = countLive();
        Result<int> after = co_await afterTask;
        if (after.isFailure() || after.value() == 0 || after.value() >= before.value())
            co_return after;
    }
    auto lastTask = countLive();
    Result<int> left = co_await lastTask;
    co_return left;
}

} // namespace kp::sync
