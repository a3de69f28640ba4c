#include "walked_program.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <unistd.h>

namespace kp::test {

namespace {

/// The first start and the shop's records may take this long on a loaded machine.
constexpr int kStartMs = 60000;
/// The driver writes a line before and after every step, and waits at most 5 s for one; a
/// report that stays silent longer means the window's thread itself stopped.
constexpr int kSilenceMs = 10000;

// Searched in each line the program prints, at any position and with case respected, so a harmless
// message that holds one of these words fails the run too.
const QRegularExpression kQmlError(
    QStringLiteral("ReferenceError|TypeError|Cannot |Unable to assign"));

/// The desktop's programs a press may start, each answered by a stand-in that notes its call.
const char *const kStandIns[] = { "xdg-open", "dbus-send", "gio", "kde-open", "kde-open5",
    "gnome-open", "x-www-browser", "sensible-browser", "firefox", "google-chrome", "chromium",
    "nautilus", "dolphin", "explorer.exe" };

} // namespace

WalkedProgram::WalkedProgram(QString language)
    : m_language(std::move(language))
{ }

// Asks the X server to end and kills it if it is still there after 5 s. The wait after the kill
// lets the process finish before its QProcess is destroyed.
WalkedProgram::~WalkedProgram()
{
    if (m_display.state() != QProcess::NotRunning) {
        m_display.terminate();
        if (!m_display.waitForFinished(5000))
            m_display.kill();
        m_display.waitForFinished(5000);
    }
}

bool WalkedProgram::startDisplay()
{
    // The server picks a free display and writes its number on the given descriptor: here
    // its standard output.
    m_display.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
            QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
            QStringLiteral("tcp") });
    if (!m_display.waitForStarted(10000))
        return false;
    // The number may arrive in pieces, so bytes are gathered until the newline that ends it, for
    // at most 20 s. The output "7\n" gives the display name ":7"; empty output fails the
    // conversion.
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!out.contains('\n') && timer.elapsed() < 20000) {
        m_display.waitForReadyRead(200);
        out += m_display.readAllStandardOutput();
        if (m_display.state() == QProcess::NotRunning)
            return false;
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (!ok)
        return false;
    m_displayName = QStringLiteral(":%1").arg(number);
    return true;
}

// Each script appends its own name and arguments as one line to the file named by
// KP_WALK_STANDINS, which run() sets and standInCalls() reads back. One text serves all names
// because basename tells them apart: xdg-open called with a.pdf leaves the line "xdg-open a.pdf".
void WalkedProgram::writeStandIns()
{
    const QString bin = m_home.file(QStringLiteral("stand-ins"));
    QDir().mkpath(bin);
    for (const char *name : kStandIns) {
        QFile script(QDir(bin).filePath(QString::fromLatin1(name)));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"$KP_WALK_STANDINS\"\n");
        script.close();
        // Without the execute bit the search along PATH would pass the script over and could start
        // the real program.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

QString WalkedProgram::desktop() const
{
    return QDir(m_home.file(QStringLiteral("home"))).filePath(QStringLiteral("Desktop"));
}

QString WalkedProgram::reported(const QString &prefix) const
{
    // With the prefix "end " the line "end 0" gives "0". A line equal to the prefix gives an empty
    // text, just as no match does.
    for (const QString &line : m_report)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

QStringList WalkedProgram::standInCalls() const
{
    QFile calls(m_home.file(QStringLiteral("stand-in-calls.txt")));
    if (!calls.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(calls.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void WalkedProgram::run(const QProcessEnvironment &extra)
{
    if (!startDisplay()) {
        m_verdict = QStringLiteral("Xvfb did not start");
        return;
    }
    writeStandIns();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Everything of the program's own lives in the walk's folder.
    const QString home = m_home.file(QStringLiteral("home"));
    QDir().mkpath(QDir(home).filePath(QStringLiteral("Desktop")));
    env.insert(QStringLiteral("HOME"), home);
    for (const char *name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" }) {
        const QString path = m_home.file(QString::fromLatin1(name));
        QDir().mkpath(path);
        env.insert(QString::fromLatin1(name), path);
    }
    const QString runtime = m_home.file(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    env.remove(QStringLiteral("KALVOREN_LOG"));
    // The window as a user's desktop gives it: xcb, and the threaded render loop a desktop's
    // GL driver gets (the software GL of a virtual display may otherwise pick the basic one).
    env.insert(QStringLiteral("DISPLAY"), m_displayName);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QSG_RENDER_LOOP"), QStringLiteral("threaded"));
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    const QString locale = m_language == QLatin1String("en") ? QStringLiteral("en_US.UTF-8")
                                                             : QStringLiteral("tr_TR.UTF-8");
    // LC_ALL outranks the other two, so an inherited one would win if only they were set.
    for (const char *name : { "LANG", "LC_ALL", "LC_MESSAGES" })
        env.insert(QString::fromLatin1(name), locale);
    env.insert(QStringLiteral("LANGUAGE"), m_language);
    env.insert(QStringLiteral("PATH"),
        m_home.file(QStringLiteral("stand-ins")) + u':' + env.value(QStringLiteral("PATH")));
    env.insert(
        QStringLiteral("KP_WALK_STANDINS"), m_home.file(QStringLiteral("stand-in-calls.txt")));
    // The e-invoice portal's web view cannot keep its sandbox for the superuser (CI).
    if (geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KP_WALK_SHIM));
    env.insert(QStringLiteral("KP_WALK_DRIVER"), QStringLiteral(KP_WALK_DRIVER));
    const QString reportPath = m_home.file(QStringLiteral("report.txt"));
    env.insert(QStringLiteral("KP_WALK_REPORT"), reportPath);
    // Inserted last, so a test's entry replaces one of the same name set above.
    env.insert(extra);

    QProcess program;
    program.setProcessEnvironment(env);
    // Qt writes its warnings, QML errors among them, to standard error; merging puts them into the
    // one stream that readOutput() searches.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setWorkingDirectory(home);
    // KP_WALK_DEBUGGER=gdb runs the program under the debugger, which prints where it stopped.
    if (qEnvironmentVariable("KP_WALK_DEBUGGER") == QLatin1String("gdb"))
        program.start(QStringLiteral("gdb"),
            { QStringLiteral("-batch"), QStringLiteral("-ex"), QStringLiteral("run"),
                QStringLiteral("-ex"), QStringLiteral("bt 40"), QStringLiteral("--args"),
                QStringLiteral(KP_PROGRAM) });
    else
        program.start(QStringLiteral(KP_PROGRAM), {});
    if (!program.waitForStarted(10000)) {
        m_verdict = QStringLiteral("the program did not start");
        return;
    }

    QFile report(reportPath);
    QByteArray pendingOut;
    QByteArray pendingReport;
    QElapsedTimer whole;
    whole.start();
    QElapsedTimer silence;
    silence.start();
    bool started = false;
    QString problem;
    // Takes over the report lines finished so far. Opening is tried again at each call until the
    // file exists. Bytes after the last newline wait in pendingReport, which also keeps a
    // multi-byte character cut by a read intact. Each whole line restarts the silence clock;
    // program output does not, so a stuck window that still prints is noticed.
    auto readReport = [&] {
        if (!report.isOpen() && !report.open(QIODevice::ReadOnly))
            return;
        pendingReport += report.readAll();
        qsizetype end;
        while ((end = pendingReport.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pendingReport.left(end));
            pendingReport.remove(0, end + 1);
            m_report << line;
            silence.restart();
            if (line == QLatin1String("shop ready"))
                started = true;
        }
    };
    auto readOutput = [&] {
        pendingOut += program.readAll();
        qsizetype end;
        while ((end = pendingOut.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pendingOut.left(end));
            pendingOut.remove(0, end + 1);
            m_output << line;
            if (problem.isEmpty() && kQmlError.match(line).hasMatch())
                problem = QStringLiteral("QML error line: ") + line;
        }
    };
    while (program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(100);
        readOutput();
        readReport();
        const int allowed = started ? kSilenceMs : kStartMs;
        if (silence.elapsed() > allowed && problem.isEmpty())
            problem = QStringLiteral("the window stopped answering (no step for %1 s)")
                          .arg(allowed / 1000);
        if (whole.elapsed() > m_wholeRunMs && problem.isEmpty())
            problem = QStringLiteral("the walk took longer than %1 s").arg(m_wholeRunMs / 1000);
        if (!problem.isEmpty() && program.state() != QProcess::NotRunning
            && (problem.startsWith(QStringLiteral("the ")))) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
    // Takes what arrived between the last reading and the exit; the closing "end 0" may be among
    // it.
    readOutput();
    readReport();
    // The report and the last picture are kept where the screenshot tests keep theirs.
    const QString keep = qEnvironmentVariable("KP_SCREENSHOT_DIR");
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        // For language en, mode walk, shard 1/4 and no shop the names start with
        // "walk-en-walk-1of4-". The slash has to go because it would name a folder.
        const QString prefix
            = QDir(keep).filePath(QStringLiteral("walk-%1-%2-%3-")
                                      .arg(m_language, extra.value(QStringLiteral("KP_WALK_MODE")),
                                          QString(extra.value(QStringLiteral("KP_WALK_SHARD"))
                                              + extra.value(QStringLiteral("KP_WALK_SHOP")))
                                              .replace(u'/', QStringLiteral("of"))));
        for (const QString &name :
            { QStringLiteral("report.txt"), QStringLiteral("report.txt.png") }) {
            // QFile::copy refuses to overwrite, so an earlier run's file has to go first.
            QFile::remove(prefix + name);
            QFile::copy(m_home.file(name), prefix + name);
        }
        QFile output(prefix + QStringLiteral("output.txt"));
        if (output.open(QIODevice::WriteOnly))
            output.write(m_output.join(u'\n').toUtf8());
    }
    // The checks go from the most telling cause to the least: a crashed program may also lack its
    // last report line, and in another order that would be all the verdict says. A program killed
    // above keeps the problem that led to it.
    if (problem.isEmpty() && program.exitStatus() == QProcess::CrashExit)
        problem = QStringLiteral("the program crashed (%1)").arg(program.errorString());
    if (problem.isEmpty() && program.exitCode() != 0)
        problem = QStringLiteral("the program ended with %1").arg(program.exitCode());
    if (problem.isEmpty() && !m_report.contains(QStringLiteral("end 0")))
        problem = QStringLiteral("the walk did not reach its end");
    // With fewer than 12 or 25 lines the start index is negative, and mid() then returns the whole
    // list.
    if (!problem.isEmpty())
        m_verdict = problem + QStringLiteral(" (the window then: report.txt.png)")
            + QStringLiteral("\n-- last steps:\n") + m_report.mid(m_report.size() - 12).join(u'\n')
            + QStringLiteral("\n-- last program lines:\n")
            + m_output.mid(m_output.size() - 25).join(u'\n');
}

} // namespace kp::test
