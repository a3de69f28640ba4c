/*
 * Collects failures from the app's error sink, Qt's messages and the terminate handler, and sends
 * them to the backend in batches. A report moves to the reporter's thread, is filtered and folded
 * by fingerprint, then queued, stored and given a delayed flush. Sent records leave the queue,
 * while the others wait for a later flush. installHooks must run before anything is stored or
 * sent, because persist and flush do nothing until the stored queue is loaded.
 */
#include "backend_client/error_reporter.h"

#include "backend_client/backend_client.h"
#include "core/background_task.h"
#include "core/clock.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/preferences.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <exception>

#include <qcoro/qcorotask.h>

namespace kp {

namespace {

const QStringList &noiseMarkers()
{
    static const QStringList markers = {
        QStringLiteral("SocketException"),
        QStringLiteral("Failed host lookup"),
        QStringLiteral("Connection timed out"),
        QStringLiteral("Connection reset"),
        QStringLiteral("Connection closed"),
        QStringLiteral("Connection refused"),
        QStringLiteral("Software caused connection abort"),
        QStringLiteral("Network is unreachable"),
        QStringLiteral("HandshakeException"),
        QStringLiteral("AuthRetryableFetchException"),
    };
    return markers;
}

// The reporter whose sink is installed now. The destructor compares against it, so that an older
// reporter going away does not remove the sink of a newer one.
ErrorReporter *sinkOwner = nullptr;

// Awaits a remote call without blocking; the result goes to the callback. The call answers
// every outcome as a Result; should it raise all the same, the send's time limit settles it.
QCoro::Task<void> deliver(QCoro::Task<Result<QJsonValue>> call, std::function<void(bool ok)> then)
{
    const Result<QJsonValue> result = co_await call;
    then(result.isSuccess());
}

// Qt's message handler and the terminate handler as they were before the reporter chained in.
QtMessageHandler previousMessageHandler = nullptr;
std::terminate_handler previousTerminate = nullptr;
// Stops recursion on one thread: reporting may itself emit a Qt message, which would enter the
// handler again. Other threads keep their own flag and still report.
thread_local bool insideHandler = false;

// Messages of category "kp" are ruled out first, even critical ones. Otherwise critical and fatal
// messages count from anywhere, but a warning only when its category or file points to QML or
// JavaScript: one from Main.qml counts, one from socket.cpp in another category does not.
bool isViewError(QtMsgType type, const QMessageLogContext &context)
{
    const QLatin1String category(context.category ? context.category : "");
    if (category == QLatin1String("kp"))
        return false;
    if (type == QtCriticalMsg || type == QtFatalMsg)
        return true;
    if (type != QtWarningMsg)
        return false;
    const QLatin1String file(context.file ? context.file : "");
    return category == QLatin1String("qml") || category == QLatin1String("js")
        || file.endsWith(QLatin1String(".qml")) || file.endsWith(QLatin1String(".js"));
}

void chainedMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (!insideHandler && isViewError(type, context)) {
        insideHandler = true;
        const QString where = context.file
            ? QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line)
            : QString();
        ErrorReporter::instance().report(
            ErrorReporter::kViewErrorText, msg, where, { false, HataSeviyesi::kritik });
        insideHandler = false;
    }
    // Runs for reported and unreported messages alike, so the earlier handler's output goes on as
    // before.
    if (previousMessageHandler)
        previousMessageHandler(type, context, msg);
}

void chainedTerminate()
{
    if (!insideHandler) {
        insideHandler = true;
        ErrorReporter::instance().reportUncaughtAppError(exceptionText());
    }
    if (previousTerminate)
        previousTerminate();
    // A terminate handler must not return, so this ends the process when there was no earlier
    // handler or it came back.
    std::abort();
}

} // namespace

ErrorReporter::ErrorReporter(Clock &clock, std::function<Preferences &()> preferences,
    std::function<BackendClient *()> backend, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_preferences(std::move(preferences))
    , m_backend(std::move(backend))
{ }

ErrorReporter::~ErrorReporter()
{
    // The scheduled callback uses this reporter, so it must not stay pending.
    if (m_flushTimer)
        m_clock.cancel(*m_flushTimer);
    if (sinkOwner == this) {
        setErrorSink({});
        sinkOwner = nullptr;
    }
}

ErrorReporter &ErrorReporter::instance()
{
    static ErrorReporter *reporter = [] {
        auto *r = new ErrorReporter(
            Clock::system(), []() -> Preferences & { return Preferences::instance(); },
            [] { return &BackendClient::instance(); });
        // The first caller may be on a worker thread. The reporter is moved to the application's
        // thread, as report uses its thread to decide where the queue is touched.
        if (auto *app = QCoreApplication::instance())
            r->moveToThread(app->thread());
        return r;
    }();
    return *reporter;
}

// Message and error text are searched as one string, and case matters: "Sync failed" with the
// error "Connection refused" is dropped, while "connection refused" is kept.
bool ErrorReporter::isNetworkNoise(const QString &message, const QVariant &error)
{
    const QString text = message + QLatin1Char(' ') + errorText(error);
    for (const QString &marker : noiseMarkers())
        if (text.contains(marker))
            return true;
    return false;
}

void ErrorReporter::report(
    const QString &message, const QVariant &error, const QString &stack, Options options)
{
    if (QThread::currentThread() == thread()) {
        reportOnOwnThread(message, error, stack, options);
        return;
    }
    // The lambda copies its arguments, because the caller's references may be gone when the queued
    // call runs. With this as context object, Qt drops the call if the reporter is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this, message, error, stack, options] {
            reportOnOwnThread(message, error, stack, options);
        },
        Qt::QueuedConnection);
}

void ErrorReporter::reportUncaughtAppError(const QVariant &error, const QString &stack)
{
    report(kAppErrorText, error, stack, { false, HataSeviyesi::kritik });
}

// Decides between three outcomes: a fingerprint still in the queue only raises that record's
// count, one sent within the last hour is counted silently, and anything else becomes a new
// record.
void ErrorReporter::reportOnOwnThread(
    const QString &message, const QVariant &error, const QString &stack, Options options)
{
    if (isNetworkNoise(message, error))
        return;
    try {
        auto record = std::make_shared<ErrorRecord>(buildErrorRecord(
            message, error, stack, { m_clock.now(), m_businessId, options.severity }));
        const QString &fingerprint = record->fingerprint;
        for (const RecordPtr &queued : std::as_const(m_queue)) {
            if (queued->fingerprint == fingerprint) {
                ++queued->repeat;
                persist();
                return;
            }
        }
        const auto lastSent = m_lastSentMs.constFind(fingerprint);
        if (lastSent != m_lastSentMs.cend() && m_clock.nowMs() - *lastSent < kRepeatWindowMs) {
            ++m_suppressed[fingerprint];
            return;
        }
        // The silent repeats are added to the new record and their counter is cleared. Sent at
        // minute 0 and repeated at minutes 10 and 20, a failure that returns at minute 61 is
        // queued with a count of 1 + 2 = 3.
        record->repeat = 1 + m_suppressed.take(fingerprint);
        // Reached by new records only, so folded and silent repeats do not go to the crash
        // reporter.
        if (options.capture)
            captureToCrashReporter(*record, message, error, stack, options.severity);
        m_queue.append(record);
        // The oldest records give way: the 51st pushes out the first.
        while (m_queue.size() > kMaxQueued)
            m_queue.removeFirst();
        persist();
        scheduleFlush();
    } catch (...) {
        // The error log must never become a failure of its own, nor feed itself: a debug line.
        logLine(QStringLiteral("⚠️ Hata kaydı tutulamadı: ") + exceptionText());
    }
}

void ErrorReporter::captureToCrashReporter(const ErrorRecord &record, const QString &message,
    const QVariant &error, const QString &stack, HataSeviyesi severity)
{
    if (!m_crashCapture)
        return;
    // Caught separately, so that a failing crash reporter does not keep the record out of the
    // queue.
    try {
        m_crashCapture(message, error, stack, record.fingerprint, severity);
    } catch (...) {
        logLine(
            QStringLiteral("⚠️ Çökme raporlayıcısı hatayı almadı: ") + exceptionText());
    }
}

void ErrorReporter::installHooks()
{
    if (m_hooksInstalled)
        return;
    m_hooksInstalled = true;
    // Must come before the flush is scheduled. It also merges in what was reported earlier in this
    // run, which was held in memory only.
    loadPersisted();
    sinkOwner = this;
    // The sink can outlive the reporter, and the guarded pointer then turns it into a no-op.
    setErrorSink([guard = QPointer<ErrorReporter>(this)](
                     const QString &message, const QVariant &error, const QString &stack) {
        if (guard)
            guard->report(message, error, stack);
    });
    // The chained handlers are plain functions that report to instance(), so another reporter,
    // such as one in a test, must not install them.
    if (this == &instance())
        chainProcessHandlers();
    // Sign-ins are followed on the client found at this moment, so the real client has to be
    // installed before the hooks.
    if (BackendClient *client = m_backend ? m_backend() : nullptr) {
        connect(client, &BackendClient::sessionChanged, this, [this, client] {
            if (client->isSignedIn() && !m_queue.isEmpty())
                scheduleFlush();
        });
    }
    scheduleFlush();
}

void ErrorReporter::chainProcessHandlers()
{
    previousMessageHandler = qInstallMessageHandler(chainedMessageHandler);
    previousTerminate = std::set_terminate(chainedTerminate);
}

void ErrorReporter::loadPersisted()
{
    if (m_loaded)
        return;
    m_loaded = true;
    QList<RecordPtr> stored;
    const QString text = m_preferences().string(kStoreKey);
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    for (const QJsonValue &v : doc.array())
        if (v.isObject())
            stored.append(std::make_shared<ErrorRecord>(ErrorRecord::fromJson(v.toObject())));
    // Records of this run are newer than the stored ones; a repeat of a stored failure is
    // counted on the stored record rather than queued twice.
    for (const RecordPtr &fresh : std::as_const(m_queue)) {
        // Stored A×2 and B×1 merged with fresh A×3 and C×1 give A×5, B×1, C×1, in that order.
        auto same = std::find_if(stored.begin(), stored.end(),
            [&](const RecordPtr &r) { return r->fingerprint == fresh->fingerprint; });
        if (same != stored.end())
            (*same)->repeat += fresh->repeat;
        else
            stored.append(fresh);
    }
    while (stored.size() > kMaxQueued)
        stored.removeFirst();
    m_queue = stored;
    persist();
}

void ErrorReporter::scheduleFlush()
{
    // A pending timer is left alone: restarting it for every new record would hold back the
    // send for as long as failures keep coming.
    if (m_flushTimer)
        return;
    // The weak pointer expires together with the reporter, so the callback can tell that it is
    // gone before touching a member.
    m_flushTimer = m_clock.schedule(kFlushDelayMs, [this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.expired())
            return;
        // Cleared before the flush, so that a failure reported from here on can arm a new timer.
        m_flushTimer.reset();
        flush();
    });
}

void ErrorReporter::flush()
{
    if (!m_loaded || m_flushing || m_queue.isEmpty())
        return;
    // Holds back a second flush until finishFlush clears it, so one record is not in two sends at
    // once.
    m_flushing = true;
    // The batch shares its records with the queue, which may grow or lose its oldest entries while
    // the send runs.
    const QList<RecordPtr> batch = m_queue.mid(0, kMaxQueued);
    sendBatch(batch, [this, batch, alive = std::weak_ptr<int>(m_alive)](bool sent, bool failed) {
        if (!alive.expired())
            finishFlush(batch, sent, failed);
    });
}

void ErrorReporter::sendBatch(
    const QList<RecordPtr> &batch, std::function<void(bool sent, bool failed)> done)
{
    BackendClient *client = m_backend ? m_backend() : nullptr;
    if (!client || !client->isSignedIn()) {
        // Signed out is neither sent nor failed: the queue stays as it is and is not rewritten. A
        // later sign-in schedules the next flush.
        done(false, false);
        return;
    }
    QJsonArray records;
    for (const RecordPtr &r : batch)
        records.append(r->toJson());
    // Whichever comes first, the answer or the 10 s limit, settles the send.
    auto settled = std::make_shared<bool>(false);
    // When the limit wins, a later answer is ignored. A success arriving after 12 s therefore
    // leaves the records queued, and they are sent again.
    const auto timeout = m_clock.schedule(kSendTimeoutMs, [settled, done] {
        if (std::exchange(*settled, true))
            return;
        done(false, true);
    });
    // Named arguments: g++ 12 destroys a braced temporary argument of a coroutine twice.
    QJsonObject params { { QStringLiteral("p_kayitlar"), records } };
    QString procedure = QStringLiteral("hata_kaydet");
    // A debug line only: the error log's own trouble must not be queued as another record.
    startInBackground(
        deliver(client->rpc(std::move(procedure), std::move(params)),
            [this, settled, done, timeout, alive = std::weak_ptr<int>(m_alive)](bool ok) {
                // exchange returns the old value, so only the first of answer and timeout gets
                // past its check and done runs once.
                if (std::exchange(*settled, true))
                    return;
                // The clock is reached through the reporter, so it is left alone once the reporter
                // is gone.
                if (!alive.expired())
                    m_clock.cancel(timeout);
                done(ok, !ok);
            }),
        QStringLiteral("⚠️ Hata kayıtları gönderilemedi: "), BackgroundFailure::line);
}

void ErrorReporter::finishFlush(const QList<RecordPtr> &batch, bool sent, bool failed)
{
    if (sent) {
        const qint64 now = m_clock.nowMs();
        for (const RecordPtr &r : batch) {
            // Removes by pointer, not by position: records added meanwhile stay, and one already
            // pushed out is simply not found.
            m_queue.removeOne(r);
            // Starts the one-hour window in which repeats of this fingerprint are only counted.
            m_lastSentMs.insert(r->fingerprint, now);
        }
    }
    if (sent || failed)
        persist();
    // Cleared on every outcome, since flush would otherwise return at its first check from then
    // on. A failed send arms no timer here; the next new record or signed-in session change does.
    m_flushing = false;
}

void ErrorReporter::persist()
{
    if (!m_loaded)
        return;
    Preferences &prefs = m_preferences();
    if (m_queue.isEmpty()) {
        prefs.remove(kStoreKey);
        return;
    }
    // The array is joined by hand because QJsonObject sorts its keys, which would lose the order
    // toOrderedJson gives.
    QByteArray text = "[";
    for (const RecordPtr &r : std::as_const(m_queue)) {
        // A size above 1 means a record already follows the bracket, so the comma goes between
        // records and not before the first.
        if (text.size() > 1)
            text += ',';
        text += r->toOrderedJson();
    }
    text += ']';
    prefs.setValue(kStoreKey, QString::fromUtf8(text));
}

void reportError(const QString &message, const QVariant &error, const QString &stack,
    ErrorReporter::Options options)
{
    ErrorReporter::instance().report(message, error, stack, options);
}

} // namespace kp
