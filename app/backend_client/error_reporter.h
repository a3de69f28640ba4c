#pragma once

// The error log that reaches the backend. logError hands every failure here; the reporter
// drops network noise, turns the failure into a scrubbed record, folds repeats of one
// fingerprint into a counter, keeps at most 50 records in a queue stored under
// "hata_kuyrugu_v1" (rewritten after every change, so a record made just before a crash
// survives) and sends the queue in one "hata_kaydet" call 5 s after the first record that found
// no send pending, only while a user is signed in. Nothing here ever fails towards its caller.
//
// All state lives on the thread that owns the reporter (the UI thread); reports from other
// threads are handed over to it.

#include "core/error_record.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class BackendClient;
class Clock;
class Preferences;

/// How one failure is reported.
struct ErrorReportOptions
{
    /// Also hand the failure to the crash reporter.
    bool capture = true;
    HataSeviyesi severity = HataSeviyesi::hata;
};

class ErrorReporter : public QObject
{
    Q_OBJECT
public:
    using Options = ErrorReportOptions;
    using RecordPtr = std::shared_ptr<ErrorRecord>;
    /// Hands a failure to the crash reporter, grouped under ("handled", fingerprint).
    using CrashCapture = std::function<void(const QString &message, const QVariant &error,
        const QString &stack, const QString &fingerprint, HataSeviyesi severity)>;

    static constexpr int kMaxQueued = 50;
    static constexpr qint64 kFlushDelayMs = 5000;
    static constexpr qint64 kSendTimeoutMs = 10000;
    static constexpr qint64 kRepeatWindowMs = 3600 * 1000;
    static inline const QString kStoreKey = QStringLiteral("hata_kuyrugu_v1");
    static inline const QString kViewErrorText = QStringLiteral("Yakalanmamış arayüz hatası");
    static inline const QString kAppErrorText = QStringLiteral("Yakalanmamış uygulama hatası");

    /// A reporter over the given clock; preferences and backend client are looked up at each
    /// use, so a test or the bootstrap may replace them.
    ErrorReporter(Clock &clock, std::function<Preferences &()> preferences,
        std::function<BackendClient *()> backend, QObject *parent = nullptr);
    ~ErrorReporter() override;

    /// The process-wide reporter (system clock, Preferences::instance(),
    /// BackendClient::instance()).
    static ErrorReporter &instance();

    /// Reports one failure; the steps of the error log. Never throws.
    void report(const QString &message, const QVariant &error = {}, const QString &stack = {},
        Options options = {});
    /// Reports an uncaught error of the app's code ("Yakalanmamış uygulama hatası", kritik).
    void reportUncaughtAppError(const QVariant &error, const QString &stack = {});

    /// Once per reporter: loads the stored queue, becomes the sink of logError, flushes after
    /// each sign-in while records wait, and schedules a flush. The process-wide reporter also
    /// chains Qt's message handler (QML and critical errors) and the terminate handler.
    void installHooks();

    /// Reads "hata_kuyrugu_v1" once: stored records first (oldest first), then the ones
    /// reported earlier in this run (a repeat of a stored fingerprint adds to its count); the
    /// oldest beyond 50 are dropped. Undecodable stored text counts as an empty queue.
    void loadPersisted();
    /// Sends 5 s after the first call that found no timer pending; a pending timer is not
    /// restarted, so a steady stream of failures never postpones the send.
    void scheduleFlush();
    /// Sends up to the first 50 records; removes exactly those on success. Does nothing before
    /// the stored queue is loaded, while a flush runs or with an empty queue.
    void flush();
    /// Writes the queue under "hata_kuyrugu_v1" (removes the key when empty); nothing before
    /// the stored queue is loaded, so stored records are never overwritten unseen.
    void persist();

    /// Whether the texts name a network failure that the log ignores.
    static bool isNetworkNoise(const QString &message, const QVariant &error);

    /// The current business, set by the business state holder; none when there is none.
    void setCurrentBusinessId(const std::optional<QString> &id) { m_businessId = id; }
    /// The crash reporter's capture; none until crash reporting starts.
    void setCrashCapture(CrashCapture capture) { m_crashCapture = std::move(capture); }

    /// The queued records, oldest first.
    const QList<RecordPtr> &queue() const { return m_queue; }
    bool isLoaded() const { return m_loaded; }
    bool isFlushing() const { return m_flushing; }
    bool hasPendingFlush() const { return m_flushTimer.has_value(); }

private:
    void reportOnOwnThread(
        const QString &message, const QVariant &error, const QString &stack, Options options);
    void captureToCrashReporter(const ErrorRecord &record, const QString &message,
        const QVariant &error, const QString &stack, HataSeviyesi severity);
    void sendBatch(const QList<RecordPtr> &batch, std::function<void(bool sent, bool failed)> done);
    void finishFlush(const QList<RecordPtr> &batch, bool sent, bool failed);
    void chainProcessHandlers();

    Clock &m_clock;
    std::function<Preferences &()> m_preferences;
    std::function<BackendClient *()> m_backend;
    CrashCapture m_crashCapture;
    std::optional<QString> m_businessId;

    QList<RecordPtr> m_queue;
    QHash<QString, qint64> m_lastSentMs;
    QHash<QString, int> m_suppressed;
    std::optional<quint64> m_flushTimer;
    bool m_flushing = false;
    bool m_hooksInstalled = false;
    bool m_loaded = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

/// logError's path into the process-wide reporter, for code that reports directly.
void reportError(const QString &message, const QVariant &error = {}, const QString &stack = {},
    ErrorReportOptions options = {});

} // namespace kp
