// The statement preview page over a real ledger: the document it renders for the page, the
// save to the Desktop folder, the print on an installed printer, and a failing save or print
// said on the page as "Döküm oluşturulamadı: {0}" instead of only in the log.

#include "features/reports/statement_preview_state.h"
#include "ui/desktop_file_saver.h"
#include "ui/document_printer.h"
#include "ui/snack_bars.h"

#include "statement_fixture.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::test;

namespace {

// Drives the statement page through opening, saving and printing, with the printer and the Desktop
// replaced by recording substitutes. The fixture writes a small ledger and installs both
// substitutes as shared instances. A test then opens a page, waits until it leaves Rendering, acts
// on it and settles the ledger until the effect shows in the Desktop folder, the printer's lists
// or the snack bar. The fake printer keeps what it is handed, or answers the failure a test has
// set, so one page can be printed with different outcomes in turn.
class FakePrinter : public DocumentPrinter
{
public:
    bool installed = true;
    // While this is set, printPdf answers a failure made of this text and failCode, and records
    // nothing.
    std::optional<QString> failWith;
    QString failCode = QStringLiteral("print_failed");
    QStringList jobs;
    // Grows together with jobs, so one index gives both a job's name and its bytes.
    QList<QByteArray> printed;
    bool canPrint() const override { return installed; }
    Result<> printPdf(const QByteArray &pdf, const QString &jobName) override
    {
        if (failWith)
            return Failure(AppFailure(*failWith, failCode));
        jobs << jobName;
        printed << pdf;
        return Success();
    }
};

class StatementPreviewTest : public ::testing::Test
{
protected:
    StatementPreviewTest()
    {
        // The printer is registered by its address. That works in the constructor body because the
        // members already exist by then.
        DocumentPrinter::setInstance(&printer);
        // The callback captures the fixture and notes the path in revealed, so a test can check
        // the reveal without a file manager opening.
        DesktopFileSaver::setInstance(std::make_shared<DesktopFileSaver>(
            desktop.path(), [this](const QString &path) { revealed << path; }));
        f.write({ { "credit", 120, localAt(2024, 12, 20), "completed", false, { "Çay" } },
            { "payment", 50, localAt(2024, 12, 28) } });
    }
    ~StatementPreviewTest() override
    {
        // The destructor body runs before the members are destroyed, so the shared instances are
        // cleared while printer and revealed still exist.
        DocumentPrinter::setInstance(nullptr);
        DesktopFileSaver::setInstance(nullptr);
    }

    /// Opens the page for the customer and waits until it shows a document or a failure.
    void open(StatementPreviewState &page, const QString &customerId)
    {
        page.setCustomerId(customerId);
        page.setOptions(StatementOptions {}.toArgument());
        // Rendering finishes later, so the view is polled until it is Shown or Failed. ASSERT_TRUE
        // needs a void function and leaves just this helper, which is why tests check view()
        // themselves where it matters.
        ASSERT_TRUE(f.ledger.settleUntil(
            [&] { return page.view() != StatementPreviewState::Rendering; }, 20000));
    }

    // Lists plain files and leaves out folders, so an empty list means that nothing was saved.
    QStringList desktopFiles() const { return QDir(desktop.path()).entryList(QDir::Files); }

    StatementLedger f { 30 };
    FakePrinter printer;
    TempDir desktop;
    QStringList revealed;
};

} // namespace

TEST_F(StatementPreviewTest, TheCustomersStatementIsShownUnderItsNameAndFileName)
{
    StatementPreviewState page;
    open(page, QStringLiteral("c1"));
    ASSERT_EQ(page.view(), StatementPreviewState::Shown);
    EXPECT_EQ(page.title(), QStringLiteral("Ayşe Yılmaz"));
    // The fixture's clock stands at 1 January 2025.
    EXPECT_EQ(page.fileName(), QStringLiteral("dokum_Ayşe_Yılmaz_20250101.pdf"));
    // The page hands over a URL. It is turned into a local path and opened, to prove that a real
    // PDF lies behind it.
    QFile shown(page.documentUrl().toLocalFile());
    ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
    EXPECT_TRUE(shown.readAll().startsWith("%PDF"));
    EXPECT_TRUE(page.canPrint());
    // Nothing reached the Desktop by showing it.
    EXPECT_TRUE(desktopFiles().isEmpty());
}

TEST_F(StatementPreviewTest, SaveWritesTheStatementToTheDesktopAndRevealsIt)
{
    StatementPreviewState page;
    open(page, QStringLiteral("c1"));
    page.save();
    // Waits for both conditions: the file can be visible in the folder while the page is still
    // busy, and the reveal is checked right after.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !desktopFiles().isEmpty() && !page.busy(); }));
    EXPECT_EQ(desktopFiles(), QStringList { QStringLiteral("dokum_Ayşe_Yılmaz_20250101.pdf") });
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_TRUE(revealed[0].endsWith(QStringLiteral("dokum_Ayşe_Yılmaz_20250101.pdf")));
    // The snack bar is shared by the whole process and may still hold an earlier test's message,
    // so an error counts here just when it is also visible.
    EXPECT_FALSE(
        SnackBars::instance().kind() == SnackBars::Error && SnackBars::instance().isVisible());
}

TEST_F(StatementPreviewTest, AFailedSaveSaysSoOnThePage)
{
    // The Desktop is a file, not a folder: the write fails.
    QFile blocker(desktop.file(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Replaces the fixture's saver before the page is opened, with a path that exists but cannot
    // hold files.
    DesktopFileSaver::setInstance(std::make_shared<DesktopFileSaver>(
        blocker.fileName(), [this](const QString &path) { revealed << path; }));
    StatementPreviewState page;
    open(page, QStringLiteral("c1"));
    // Clears any leftover message, so the wait below can end only on one raised after this point.
    SnackBars::instance().dismiss();
    page.save();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return SnackBars::instance().isVisible(); }));
    EXPECT_EQ(SnackBars::instance().kind(), SnackBars::Error);
    // Just the fixed beginning is compared, because the rest is the reason for the failed write.
    EXPECT_TRUE(
        SnackBars::instance().message().startsWith(QStringLiteral("Döküm oluşturulamadı: ")))
        << SnackBars::instance().message().toStdString();
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(StatementPreviewTest, PrintHandsTheDocumentToThePrinterAndAFailureIsShown)
{
    StatementPreviewState page;
    open(page, QStringLiteral("c1"));
    page.printDocument();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return printer.jobs.size() == 1; }));
    EXPECT_EQ(printer.jobs[0], QStringLiteral("dokum_Ayşe_Yılmaz_20250101.pdf"));
    EXPECT_TRUE(printer.printed[0].startsWith("%PDF"));

    // A cancelled dialog is the user's choice: nothing is said.
    SnackBars::instance().dismiss();
    printer.failWith = QStringLiteral("İptal");
    // The failure code, not the text, separates a cancelled dialog from a real failure: the same
    // page stays silent here and speaks for print_failed below.
    printer.failCode = QStringLiteral("print_cancelled");
    page.printDocument();
    f.ledger.settleUntil([&] { return !page.busy(); });
    // Silence has no event to wait for, so the ledger is settled once more before the snack bar is
    // checked.
    f.ledger.settle();
    EXPECT_FALSE(SnackBars::instance().isVisible());

    printer.failCode = QStringLiteral("print_failed");
    printer.failWith = QStringLiteral("Yazdırılamadı: kâğıt yok");
    page.printDocument();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return SnackBars::instance().isVisible(); }));
    EXPECT_EQ(SnackBars::instance().message(),
        QStringLiteral("Döküm oluşturulamadı: Yazdırılamadı: kâğıt yok"));
}

TEST_F(StatementPreviewTest, WithoutAPrinterThePrintActionIsNotOffered)
{
    printer.installed = false;
    StatementPreviewState page;
    open(page, QStringLiteral("c1"));
    f.ledger.settle();
    EXPECT_FALSE(page.canPrint());
    // Calls the action directly although it is not offered, to show that the page itself holds
    // back the job and does not rely on a hidden button.
    page.printDocument();
    f.ledger.settle();
    EXPECT_TRUE(printer.jobs.isEmpty());
}

TEST_F(StatementPreviewTest, AnUnknownCustomerShowsTheFailureText)
{
    StatementPreviewState page;
    open(page, QStringLiteral("nobody"));
    EXPECT_EQ(page.view(), StatementPreviewState::Failed);
    EXPECT_EQ(page.failureText(), QStringLiteral("Döküm oluşturulamadı: Müşteri bulunamadı"));
}
