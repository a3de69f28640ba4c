#pragma once

// The real program (kalvoren_plus) on an X server of its own, with the walk's driver loaded
// into it, watched from outside as a user's crash would be seen: the exit (a signal is a
// crash or an abort), every line it writes (a QML error line fails the run) and the driver's
// report, whose lines must keep coming (a press the window does not answer stops them).
//
//   WalkedProgram program(QStringLiteral("en"));
//   program.run({ { "KP_WALK_MODE", "walk" } });
//   EXPECT_TRUE(program.verdict().isEmpty()) << program.verdict();

#include "support/temp_dir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace kp::test {

class WalkedProgram
{
public:
    /// "tr" or "en": the desktop's language the program starts in.
    explicit WalkedProgram(QString language);
    ~WalkedProgram();

    /// Starts the program with these extra environment entries and watches it to its end.
    void run(const QProcessEnvironment &extra);
    /// How long the whole run may take before it counts as hung (280 s unless set).
    void setWholeRunLimit(int ms) { m_wholeRunMs = ms; }

    /// Empty when the program lived, answered and ended the walk well; else what went wrong,
    /// with the report's and the program's last lines.
    QString verdict() const { return m_verdict; }
    /// The driver's report, line by line.
    QStringList report() const { return m_report; }
    /// The first report line that starts with the prefix, without it; empty when none.
    QString reported(const QString &prefix) const;
    /// What the stand-ins for the desktop's programs (browser, file manager) were asked.
    QStringList standInCalls() const;
    /// The user's Desktop folder inside the program's home.
    QString desktop() const;

private:
    bool startDisplay();
    void writeStandIns();

    QString m_language;
    int m_wholeRunMs = 280000;
    TempDir m_home;
    QProcess m_display;
    QString m_displayName;
    QString m_verdict;
    QStringList m_report;
    QStringList m_output;
};

} // namespace kp::test
