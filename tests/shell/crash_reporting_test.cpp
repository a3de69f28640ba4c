/*
 * Checks what a crash report may carry and that reporting trouble never stops the program from
 * starting. The scrubbing tests compare whole JSON objects, so a key that slips through fails as
 * surely as one that is lost. The option tests call the installed hooks directly, and the entry
 * tests run runEntry() with reporters that throw or do nothing and count the starts of the app.
 */
#include "shell/crash_reporting.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kp;

namespace {
// Text that does not parse yields an empty object, so a typing error in an expected literal shows
// up as a mismatch with {}.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
} // namespace

TEST(CrashReporting, ShortenFramePath)
{
    // Both slash kinds separate folders and everything from the first '?' is dropped:
    // "main.cpp?x=1?y" gives "main.cpp". A path that ends in a separator leaves an empty name,
    // resource paths starting with "qrc:/" or ":/" stay whole, and a missing path stays missing
    // instead of becoming empty.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        { QStringLiteral("C:\\work\\src\\ledger.cc?v=2"), QStringLiteral("ledger.cc") },
        { QStringLiteral("a/b\\c.txt"), QStringLiteral("c.txt") },
        { QStringLiteral("main.cpp?x=1?y"), QStringLiteral("main.cpp") },
        { QStringLiteral("plain"), QStringLiteral("plain") },
        { QStringLiteral("/home/ayse/app/"), QString() },
        { QStringLiteral("qrc:/Kalvoren/AppRoot.qml"),
            QStringLiteral("qrc:/Kalvoren/AppRoot.qml") },
        { QStringLiteral(":/Kalvoren/RootView.qml"), QStringLiteral(":/Kalvoren/RootView.qml") },
        { std::nullopt, std::nullopt },
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(shortenFramePath(in), out) << in.value_or("<none>").toStdString();
}

TEST(CrashReporting, ScrubKeepsOnlyTheEventsFrame)
{
    // The input mixes keys to keep with keys to drop at each level: event, exception, mechanism,
    // stack trace and frame. Personal data sits in the message, the user, the exception text and
    // the folder names.
    const QJsonObject event = json(R"({
        "event_id": "e1", "timestamp": 1700000000, "platform": "native", "release": "1.39.8",
        "dist": "139", "environment": "production", "sdk": {"name": "x"}, "level": "fatal",
        "debug_meta": {"images": []}, "fingerprint": ["f"],
        "message": {"formatted": "Müşteri ali@example.com silinemedi"},
        "user": {"id": "u-1", "email": "ali@example.com"}, "tags": {"business": "b-1"},
        "breadcrumbs": [{"message": "ROTA push /customers/detail"}], "contexts": {"os": {}},
        "request": {"url": "https://x"}, "extra": {"k": 1}, "logger": "l", "server_name": "pc",
        "exception": {"values": [
          {"type": "DbError", "value": "no such customer 'Ayşe'", "module": "m", "thread_id": 3,
           "mechanism": {"type": "signal", "handled": false, "meta": {"x": 1}, "data": {"y": 2}},
           "stacktrace": {"registers": {"rip": "0x1"}, "snapshot": true, "frames": [
             {"filename": "C:\\Users\\ayse\\src\\ledger.cc?v=2", "abs_path": "C:\\Users\\ayse\\src\\ledger.cc",
              "function": "save", "lineno": 10, "colno": 2, "in_app": true, "platform": "native",
              "instruction_addr": "0x10", "module": "app", "package": "p", "native": true, "vars": {"a": 1}}
           ]}},
          {"type": "Second", "value": "secret"}
        ]}
    })");
    const QJsonObject out = scrubCrashEvent(event);
    // The exception type stays but its text is replaced, because error texts can quote customer
    // data. Of the frame's paths only the shortened filename remains; abs_path goes entirely. The
    // second exception has no mechanism or stacktrace, and none may be added for it.
    const QJsonObject expected = json(R"({
        "event_id": "e1", "timestamp": 1700000000, "platform": "native", "release": "1.39.8",
        "dist": "139", "environment": "production", "sdk": {"name": "x"}, "level": "fatal",
        "debug_meta": {"images": []}, "fingerprint": ["f"],
        "exception": {"values": [
          {"type": "DbError", "value": "Error details withheld",
           "mechanism": {"type": "signal", "handled": false},
           "stacktrace": {"frames": [
             {"filename": "ledger.cc", "function": "save", "lineno": 10, "colno": 2,
              "in_app": true, "platform": "native", "instruction_addr": "0x10"}
           ]}},
          {"type": "Second", "value": "Error details withheld"}
        ]}
    })");
    EXPECT_EQ(out, expected) << QJsonDocument(out).toJson().toStdString();
}

TEST(CrashReporting, EventWithoutExceptionsGetsTheDiagnosticMessage)
{
    // A missing exception object and an empty values list count alike: the original message is
    // replaced by the fixed text in both.
    for (const char *text : { R"({"event_id": "e", "message": {"formatted": "secret"}})",
             R"({"event_id": "e", "exception": {"values": []}})" }) {
        const QJsonObject out = scrubCrashEvent(json(text));
        EXPECT_EQ(out,
            json(R"({"event_id": "e", "message": {"formatted": "Application diagnostic event"}})"));
    }
}

TEST(CrashReporting, OptionsAreFixedAndEmptyAddressMeansOff)
{
    CrashReportOptions o;
    configureCrashReporting(o, QString());
    EXPECT_FALSE(o.enabled());
    EXPECT_EQ(o.environment, QStringLiteral("production"));
    EXPECT_TRUE(o.nativeCrashCapture);
    EXPECT_FALSE(o.autoSessionTracking);
    EXPECT_EQ(o.maxBreadcrumbs, 0);
    // An empty result from the hook drops the breadcrumb, a second barrier beside the maximum of
    // 0.
    EXPECT_FALSE(o.beforeBreadcrumb(json(R"({"message": "x"})")).has_value());
    EXPECT_EQ(o.replaySessionSampleRate, 0.0);
    EXPECT_EQ(o.replayOnErrorSampleRate, 0.0);
    // The fixed message proves that beforeSend goes through the scrubbing, since the event passed
    // in has no message at all.
    EXPECT_EQ(o.beforeSend(json(R"({"event_id": "e"})"), {})
                  .value("message")
                  .toObject()
                  .value("formatted"),
        QStringLiteral("Application diagnostic event"));
    EXPECT_TRUE(crashReportDsnSetting().isEmpty()); // nothing built in
}

namespace {
// Configures its options like a working reporter and then throws, either before or after it has
// run the app, to imitate a client that fails at either moment.
class FailingReporter : public CrashReporter
{
public:
    explicit FailingReporter(bool afterRunner)
        : m_afterRunner(afterRunner)
    { }
    void start(const std::function<void(CrashReportOptions &)> &configure,
        const std::function<void()> &appRunner) override
    {
        CrashReportOptions o;
        configure(o);
        if (m_afterRunner)
            appRunner();
        throw std::runtime_error("client failed");
    }

private:
    bool m_afterRunner;
};
} // namespace

TEST(CrashReporting, EntryStartsTheAppExactlyOnce)
{
    // When start() throws before the runner, runEntry() has to start the app itself; when it
    // throws afterwards, a second start would run the program twice. The exception must not leave
    // runEntry() in either case.
    for (const bool afterRunner : { false, true }) {
        FailingReporter reporter(afterRunner);
        int runs = 0;
        runEntry(reporter, QString(), [&] { ++runs; });
        EXPECT_EQ(runs, 1) << "client failed " << (afterRunner ? "after" : "before")
                           << " the runner";
    }
    // With reporting off the app still starts once, and the options are still configured.
    OffCrashReporter off;
    int runs = 0;
    runEntry(off, QString(), [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(off.options().environment, QStringLiteral("production"));
}
