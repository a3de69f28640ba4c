/*
 * Checks how the program makes itself the handler of kalvorenplus: links on a freedesktop system.
 * Two tests look at the texts alone, the desktop entry and the changed mimeapps.list; the last one
 * lets registerLinkScheme() write both files into a temporary folder and reads them back.
 */
#include "link_scheme.h"

#include "support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty text, so a missing file shows up as a failed check
// on its content.
QString read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

TEST(LinkScheme, TheEntryStartsTheProgramWithTheLinkWhateverItsPath)
{
    struct Case
    {
        const char *path;
        const char *exec;
    };
    // The last path needs two layers of escaping: Exec quoting puts a backslash before a quote,
    // dollar, backtick or backslash, then the entry's string rules double each backslash. So a
    // quote becomes \\" and one backslash becomes four. A percent sign is doubled, since a single
    // one starts a field code such as %u.
    const Case cases[] = {
        { "/opt/kalvoren/kalvoren_plus", R"(Exec="/opt/kalvoren/kalvoren_plus" %u)" },
        { "/home/ali veli/Kalvoren Plus/kalvoren_plus",
            R"(Exec="/home/ali veli/Kalvoren Plus/kalvoren_plus" %u)" },
        { "/tmp/a\"b$c`d\\e%f/prog", R"(Exec="/tmp/a\\"b\\$c\\`d\\\\e%%f/prog" %u)" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QString entry = kp::host::linkSchemeDesktopEntry(QString::fromUtf8(c.path));
        // Compares whole lines, so anything extra before or after the command fails too.
        EXPECT_TRUE(entry.split(u'\n').contains(QString::fromUtf8(c.exec))) << entry.toStdString();
        EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/kalvorenplus;\n")));
    }
}

TEST(LinkScheme, TheDefaultJoinsMimeAppsListAndKeepsTheRest)
{
    struct Case
    {
        const char *name;
        const char *before;
        const char *after;
    };
    // The new default goes directly below its section's header, an old one for the same scheme
    // gives way to it, and all other lines stay. A missing section is added at the end after a
    // blank line.
    const Case cases[] = {
        { "empty", "",
            "[Default Applications]\nx-scheme-handler/kalvorenplus=kalvorenplus.desktop\n" },
        { "another section only", "[Added Associations]\ntext/plain=gedit.desktop\n",
            "[Added Associations]\ntext/plain=gedit.desktop\n\n[Default Applications]\n"
            "x-scheme-handler/kalvorenplus=kalvorenplus.desktop\n" },
        { "defaults kept", "[Default Applications]\ntext/html=firefox.desktop\n",
            "[Default Applications]\nx-scheme-handler/kalvorenplus=kalvorenplus.desktop\n"
            "text/html=firefox.desktop\n" },
        { "an old default replaced",
            "[Default Applications]\nx-scheme-handler/kalvorenplus=old.desktop\n[Other]\na=b\n",
            "[Default Applications]\nx-scheme-handler/kalvorenplus=kalvorenplus.desktop\n"
            "[Other]\na=b\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kp::host::withLinkSchemeDefault(QString::fromUtf8(c.before)),
            QString::fromUtf8(c.after));
    }
}

TEST(LinkScheme, RegisteringWritesBothFilesAndIsStable)
{
    kp::test::TempDir home;
    const QString data = home.file(QStringLiteral("data"));
    const QString config = home.file(QStringLiteral("config"));
    ASSERT_TRUE(kp::host::registerLinkScheme(QStringLiteral("/opt/k/kalvoren_plus"), data, config));
    const QString entry = read(data + QStringLiteral("/applications/kalvorenplus.desktop"));
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=\"/opt/k/kalvoren_plus\" %u")));
    const QString list = read(config + QStringLiteral("/mimeapps.list"));
    ASSERT_TRUE(kp::host::registerLinkScheme(QStringLiteral("/opt/k/kalvoren_plus"), data, config));
    // Two unreadable files would also compare equal; the count below rules that out by asking for
    // exactly one line.
    EXPECT_EQ(read(config + QStringLiteral("/mimeapps.list")), list)
        << "a second start adds nothing";
    EXPECT_EQ(list.count(QStringLiteral("x-scheme-handler/kalvorenplus=")), 1);
}

} // namespace
