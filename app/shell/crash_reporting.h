#pragma once

// Crash reporting: the options the client starts with, and the privacy rules every event
// passes before it could leave the computer. The project address (DSN) is a setting, empty
// by default; empty means reporting is off. This build has no crash-report client at all, so
// nothing is sent anywhere: the reporter only runs the app. The scrubbing rules are kept and
// tested so that a client added later sends nothing but the event's frame and identity.

#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace kp {

/// The crash-report client's options.
struct CrashReportOptions
{
    QString dsn;
    QString environment;
    bool nativeCrashCapture = false;
    bool autoSessionTracking = true;
    int maxBreadcrumbs = 100;
    /// Receives every breadcrumb; none means it is dropped.
    std::function<std::optional<QJsonObject>(const QJsonObject &)> beforeBreadcrumb;
    double replaySessionSampleRate = 0.0;
    double replayOnErrorSampleRate = 0.0;
    /// Rebuilds every event before sending.
    std::function<QJsonObject(const QJsonObject &event, const QVariant &hint)> beforeSend;

    /// Reporting is on only with an address.
    bool enabled() const { return !dsn.isEmpty(); }
};

/// Fills the options: the given address, environment "production", native crash capture on,
/// no session tracking, no breadcrumbs, no screen recording, scrubCrashEvent before sending.
void configureCrashReporting(CrashReportOptions &options, const QString &dsn);

/// The address from the deployment's setting KALVOREN_CRASH_REPORT_DSN; empty by default.
QString crashReportDsnSetting();

/// A new event holding only the event's identity and frame (ids, time, platform, release,
/// environment, SDK, level, debug images, fingerprint) and its exceptions rebuilt: type kept,
/// value "Error details withheld", frames reduced to file name, function, line, column, in-app
/// flag, platform and address, mechanism reduced to type and handled flag. Without exceptions
/// the event carries the message "Application diagnostic event". Nothing else of the event
/// (user, tags, breadcrumbs, contexts, request, its own message) is carried over.
QJsonObject scrubCrashEvent(const QJsonObject &event, const QVariant &hint = {});

/// The last segment of a frame path (split at "/" and "\", cut at "?"); a library reference
/// of the runtime ("qrc:" or ":/" resources) stays as it is; none stays none.
std::optional<QString> shortenFramePath(const std::optional<QString> &path);

/// The crash-report client.
class CrashReporter
{
public:
    virtual ~CrashReporter() = default;
    /// Starts the client: configure fills its options, then it calls appRunner. May throw.
    virtual void start(const std::function<void(CrashReportOptions &)> &configure,
        const std::function<void()> &appRunner)
        = 0;
};

/// The reporter of this build: applies the options and runs the app; it sends nothing.
class OffCrashReporter : public CrashReporter
{
public:
    void start(const std::function<void(CrashReportOptions &)> &configure,
        const std::function<void()> &appRunner) override;
    const CrashReportOptions &options() const { return m_options; }

private:
    CrashReportOptions m_options;
};

/// The app's entry: starts the reporter with the options and, as its runner, the app shell.
/// When the reporter fails before the app shell ran, the app shell runs directly; when it
/// fails afterwards, nothing more happens. The reporter's error is dropped either way.
void runEntry(
    CrashReporter &reporter, const QString &dsn, const std::function<void()> &runAppShell);

} // namespace kp
