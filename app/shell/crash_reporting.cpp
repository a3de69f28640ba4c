/*
 * Starts the app under a crash reporter and supplies the filter for the reporter's events.
 * runEntry hands the reporter two callbacks: one fills the options, which name scrubCrashEvent as
 * the hook before sending, the other runs the app shell. The scrubbing works by allow lists: each
 * rebuilt level of an event starts as an empty object and takes over named keys, so a field that
 * is not listed is left out.
 */
#include "shell/crash_reporting.h"

#include "core/exception_text.h"
#include "core/log.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace kp {

namespace {

// An absent key stays absent instead of becoming a null entry; a present one is copied whole,
// nested content included.
void copyKeys(const QJsonObject &from, QJsonObject &to, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString k = QString::fromLatin1(key);
        if (from.contains(k))
            to.insert(k, from.value(k));
    }
}

QJsonObject scrubFrame(const QJsonObject &frame)
{
    QJsonObject out;
    if (frame.contains(QLatin1String("filename"))) {
        const QJsonValue v = frame.value(QLatin1String("filename"));
        // A filename that is not text goes in as none and comes out as null, so the key stays but
        // its content does not.
        const auto shortened
            = shortenFramePath(v.isString() ? std::optional<QString>(v.toString()) : std::nullopt);
        out.insert(QStringLiteral("filename"),
            shortened ? QJsonValue(*shortened) : QJsonValue(QJsonValue::Null));
    }
    copyKeys(
        frame, out, { "function", "lineno", "colno", "in_app", "platform", "instruction_addr" });
    return out;
}

QJsonObject scrubException(const QJsonObject &exception)
{
    QJsonObject out;
    copyKeys(exception, out, { "type" });
    // Written even when the exception had no value, since the text of an exception can quote user
    // data.
    out.insert(QStringLiteral("value"), QStringLiteral("Error details withheld"));
    const QJsonValue trace = exception.value(QLatin1String("stacktrace"));
    if (trace.isObject()) {
        QJsonArray frames;
        // An entry that is not an object becomes an empty frame, so the number and order of frames
        // are kept.
        for (const QJsonValue &f : trace.toObject().value(QLatin1String("frames")).toArray())
            frames.append(scrubFrame(f.toObject()));
        out.insert(
            QStringLiteral("stacktrace"), QJsonObject { { QStringLiteral("frames"), frames } });
    }
    const QJsonValue mechanism = exception.value(QLatin1String("mechanism"));
    if (mechanism.isObject()) {
        QJsonObject m;
        copyKeys(mechanism.toObject(), m, { "type", "handled" });
        out.insert(QStringLiteral("mechanism"), m);
    }
    return out;
}

} // namespace

void configureCrashReporting(CrashReportOptions &options, const QString &dsn)
{
    options.dsn = dsn;
    options.environment = QStringLiteral("production");
    options.nativeCrashCapture = true;
    options.autoSessionTracking = false;
    options.maxBreadcrumbs = 0;
    options.beforeBreadcrumb = [](const QJsonObject &) { return std::optional<QJsonObject>(); };
    options.replaySessionSampleRate = 0.0;
    options.replayOnErrorSampleRate = 0.0;
    options.beforeSend = scrubCrashEvent;
}

QString crashReportDsnSetting()
{
    return qEnvironmentVariable("KALVOREN_CRASH_REPORT_DSN");
}

QJsonObject scrubCrashEvent(const QJsonObject &event, const QVariant &)
{
    QJsonObject out;
    copyKeys(event, out,
        { "event_id", "timestamp", "platform", "release", "dist", "environment", "sdk", "level",
            "debug_meta", "fingerprint" });
    const QJsonArray exceptions = event.value(QLatin1String("exception"))
                                      .toObject()
                                      .value(QLatin1String("values"))
                                      .toArray();
    // Also true when "exception" is missing or has another type, since each conversion on the way
    // then yields an empty value.
    if (exceptions.isEmpty()) {
        out.insert(QStringLiteral("message"),
            QJsonObject {
                { QStringLiteral("formatted"), QStringLiteral("Application diagnostic event") } });
        return out;
    }
    QJsonArray rebuilt;
    for (const QJsonValue &e : exceptions)
        rebuilt.append(scrubException(e.toObject()));
    out.insert(QStringLiteral("exception"), QJsonObject { { QStringLiteral("values"), rebuilt } });
    return out;
}

std::optional<QString> shortenFramePath(const std::optional<QString> &path)
{
    if (!path)
        return std::nullopt;
    if (path->startsWith(QLatin1String("qrc:")) || path->startsWith(QLatin1String(":/")))
        return path;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // "C:\app\main.cpp?v=2" gives "main.cpp?v=2" here and "main.cpp" after the cut below. split
    // returns at least one part, so constLast is valid even for an empty path.
    const QString last = path->split(separators).constLast();
    return last.section(QLatin1Char('?'), 0, 0);
}

void OffCrashReporter::start(const std::function<void(CrashReportOptions &)> &configure,
    const std::function<void()> &appRunner)
{
    configure(m_options);
    appRunner();
}

void runEntry(CrashReporter &reporter, const QString &dsn, const std::function<void()> &runAppShell)
{
    bool started = false;
    try {
        reporter.start([&dsn](CrashReportOptions &o) { configureCrashReporting(o, dsn); },
            [&] {
                // Set before the shell runs, so that an exception thrown by the shell itself does
                // not start it a second time.
                started = true;
                runAppShell();
            });
    } catch (...) {
        // The process entry: nothing above it could receive the error. A reporter that failed
        // to start must not keep the app from running.
        logError(QStringLiteral("Crash reporter error: ") + exceptionText());
        if (!started)
            runAppShell();
    }
}

} // namespace kp
