// The real program, walked from outside: every route of the route table opened and every
// enabled action of every screen and dialog pressed once, in Turkish and in English; and the
// documents a shop owner makes one after another (twenty receipts, a statement, a shipping
// list, a label sheet), each read back. The program runs on an X server of its own, in the
// threaded render loop, and any crash, abort, QML error line or unanswered press fails.

#include "walked_program.h"

#include "shell/routes/route_table.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::WalkedProgram;

namespace {

QProcessEnvironment entries(std::initializer_list<std::pair<const char *, QString>> list)
{
    QProcessEnvironment env;
    for (const auto &[name, value] : list)
        env.insert(QString::fromLatin1(name), value);
    return env;
}

/// The text pdftotext reads out of the file; empty when it reads nothing.
QString pdfText(const QString &path)
{
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
        return {};
    return QString::fromUtf8(reader.readAllStandardOutput());
}

class ActionWalk : public ::testing::TestWithParam<const char *>
{
};

} // namespace

TEST_P(ActionWalk, EveryRouteAndEveryActionLeavesTheProgramAnswering)
{
    WalkedProgram program(QString::fromLatin1(GetParam()));
    program.run(entries({ { "KP_WALK_MODE", QStringLiteral("walk") } }));
    ASSERT_TRUE(program.verdict().isEmpty()) << program.verdict().toStdString();

    // The walk went where the route table goes: every route was opened.
    EXPECT_EQ(program.reported(QStringLiteral("routes ")).toInt(), int(routeNames().size()));
    EXPECT_EQ(program.reported(QStringLiteral("visited ")),
        QStringLiteral("%1 of %1").arg(routeNames().size()))
        << program.reported(QStringLiteral("not visited: ")).toStdString();
    const int pressed = program.reported(QStringLiteral("pressed ")).toInt();
    EXPECT_GT(pressed, int(routeNames().size()));
    std::printf("walk %s: %s routes visited, %d actions pressed\n", GetParam(),
        qPrintable(program.reported(QStringLiteral("visited "))), pressed);
}

INSTANTIATE_TEST_SUITE_P(Languages, ActionWalk, ::testing::Values("tr", "en"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

TEST(DocumentWalk, TwentyReceiptsThenAStatementAShippingListAndALabelSheetAllReadBack)
{
    WalkedProgram program(QStringLiteral("tr"));
    program.run(entries({ { "KP_WALK_MODE", QStringLiteral("documents") },
        { "KP_WALK_RECEIPTS", QStringLiteral("20") },
        { "KP_WALK_EXTRA_ROWS", QStringLiteral("6") } }));
    ASSERT_TRUE(program.verdict().isEmpty()) << program.verdict().toStdString();

    const QDir desktop(program.desktop());
    const QStringList receipts = desktop.entryList({ QStringLiteral("fis_*.pdf") }, QDir::Files);
    EXPECT_EQ(receipts.size(), 20) << desktop.entryList().join(u' ').toStdString();
    int credits = 0;
    int payments = 0;
    for (const QString &name : receipts) {
        const QString text = pdfText(desktop.filePath(name));
        EXPECT_TRUE(text.contains(QStringLiteral("Fiş No:"))) << name.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Ayşe Yılmaz"))) << name.toStdString();
        credits += text.contains(QStringLiteral("Veresiye Fişi"));
        payments += text.contains(QStringLiteral("Ödeme Fişi"));
    }
    EXPECT_EQ(credits + payments, 20);
    EXPECT_GT(credits, 0);
    EXPECT_GT(payments, 0);

    // The statement, the label sheet and the shipping list (named after the dealer).
    const QStringList all = desktop.entryList({ QStringLiteral("*.pdf") }, QDir::Files);
    const QStringList statements
        = desktop.entryList({ QStringLiteral("dokum_*.pdf") }, QDir::Files);
    const QStringList labels = desktop.entryList({ QStringLiteral("*_barcode.pdf") }, QDir::Files);
    QStringList shipping;
    for (const QString &name : all)
        if (!receipts.contains(name) && !statements.contains(name) && !labels.contains(name))
            shipping << name;
    struct Document
    {
        const char *what;
        QStringList files;
        QString mustRead;
    };
    const Document others[] = {
        { "statement", statements, QStringLiteral("Ayşe Yılmaz") },
        { "shipping list", shipping, QStringLiteral("Çay 1 kg") },
        { "label sheet", labels, QStringLiteral("Çay 1 kg") },
    };
    for (const Document &d : others) {
        ASSERT_EQ(d.files.size(), 1) << d.what << ": " << all.join(u' ').toStdString();
        EXPECT_TRUE(pdfText(desktop.filePath(d.files.first())).contains(d.mustRead)) << d.what;
    }
}
