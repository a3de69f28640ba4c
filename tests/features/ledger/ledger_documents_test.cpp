// The ledger's documents: the CSV export of the transaction list, the sale receipt PDF (read back
// with pdftotext), the Desktop saver's free names, and the transaction detail's actions.

#include "core/translation_service.h"
#include "core/utils/language_guard.h"
#include "features/ledger/sale_receipt.h"
#include "features/ledger/transaction_csv.h"
#include "features/ledger/transaction_detail_rules.h"
#include "ui/desktop_file_saver.h"
#include "ui/snack_bars.h"

#include "support/temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace kp;

namespace {

// The number serves as both id and sale number. The date is fixed at 7 March 2025, which the tests
// expect as 07.03.2025, and the status is completed. Without notes the field stays unset, which is
// not the same as empty text.
db::Sale sale(const QString &number, const QString &type, double total, double paid = 0,
    std::optional<QString> notes = std::nullopt)
{
    db::Sale s;
    s.id = number;
    s.saleNumber = number;
    s.saleType = type;
    s.totalAmount = total;
    s.paidAmount = paid;
    s.notes = notes;
    s.saleDate = QDateTime(QDate(2025, 3, 7), QTime(14, 5));
    s.status = QStringLiteral("completed");
    return s;
}

// The line total is worked out here as quantity times price: two loaves at 5 give 10. The unit is
// stored as the Turkish "adet" whatever language a test runs in.
db::SaleItem item(const QString &name, double quantity, double price)
{
    db::SaleItem i;
    i.productName = name;
    i.quantity = quantity;
    i.unit = QStringLiteral("adet");
    i.unitPrice = price;
    i.totalAmount = quantity * price;
    return i;
}

/// The text of the PDF's pages (all, or one), as pdftotext reads it.
QString pdfText(const QString &path, int page = 0)
{
    // Keeps the layout of the page, so that words printed side by side, such as a label and its
    // amount, come out on one line of text.
    QStringList args { QStringLiteral("-layout") };
    // Pages count from 1, so 0 is free to mean the whole document. Giving the same number as first
    // and last page limits the output to that page.
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    // A dash as the output name sends the text to standard output, where it is read below.
    args << path << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    // Waits up to 30 seconds. If the tool is missing or fails to start, the output is empty and
    // the checks for expected text fail.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), { path });
    p.waitForFinished(30000);
    const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    // Without a match captured(1) is empty and toInt() gives 0, so an unreadable PDF shows up as a
    // document of no pages.
    return pages.match(QString::fromUtf8(p.readAllStandardOutput())).captured(1).toInt();
}

// The file is closed when the QFile goes out of scope, so its bytes are written out before another
// program opens the returned path. The directory belongs to the caller and must outlive that path.
// EXPECT is used because ASSERT needs a function that returns void.
QString writePdf(const test::TempDir &dir, const QByteArray &bytes, const QString &name)
{
    QFile f(dir.file(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

} // namespace

// ---- CSV ----

TEST(TransactionCsv, TextFieldsAreQuotedAndDisarmed)
{
    // Two rules meet here. A field holding a semicolon, a quote or a line break is put in quotes
    // and its inner quotes are doubled; a comma needs none, as it is not the separator. A field
    // that begins with =, +, -, @, tab or carriage return gets an apostrophe in front. The
    // apostrophe goes inside the quotes: =1;2 becomes '=1;2 and then "'=1;2".
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        { "Pazar alışverişi", "Pazar alışverişi" },
        { "virgül, var", "virgül, var" },
        { "a;b", "\"a;b\"" },
        { "satır\nsonu", "\"satır\nsonu\"" },
        { "satır\r\nsonu", "\"satır\r\nsonu\"" },
        { "yalnız\rCR", "\"yalnız\rCR\"" },
        { "12\" ekran", "\"12\"\" ekran\"" },
        { "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\"" },
        { "+905321112233", "'+905321112233" },
        { "-5 indirim", "'-5 indirim" },
        { "@SUM(A1)", "'@SUM(A1)" },
        { "=1;2", "\"'=1;2\"" },
        // A spreadsheet drops a leading tab or carriage return and then reads the formula.
        { "\t=1+2", "'\t=1+2" },
        { "\r=1+2", "\"'\r=1+2\"" },
        { "", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(csvTextField(c.in), c.out) << c.in.toStdString();
}

TEST(TransactionCsv, AmountsFollowTheLanguage)
{
    // Two decimals in every case and no grouping of thousands, which leaves 1000000 as 1000000,00.
    // Half a hundredth goes up: 0.005 gives 0,01.
    EXPECT_EQ(csvAmount(1234.5, QStringLiteral("tr")), QStringLiteral("1234,50"));
    EXPECT_EQ(csvAmount(1234.5, QStringLiteral("en")), QStringLiteral("1234.50"));
    EXPECT_EQ(csvAmount(0.005, QStringLiteral("tr")), QStringLiteral("0,01"));
    EXPECT_EQ(csvAmount(1000000, QStringLiteral("tr")), QStringLiteral("1000000,00"));
}

TEST(TransactionCsv, FileHasBomHeaderKindNamesAndOneLinePerSale)
{
    // The language of the program and the language argument are given separately, so the test sets
    // both to the same one.
    kp::test::LanguageGuard turkish(QStringLiteral("tr"));
    const QByteArray csv = transactionsCsv(
        { sale("VRS-1", "credit", 1234.5, 0, "a;b"), sale("ODM-2", "payment", 200, 200),
            sale("NAK-3", "cash", 15.25, 15.25) },
        QStringLiteral("tr"));
    // The file begins with the three bytes of the UTF-8 byte order mark. They are cut off before
    // the text is split, or the first heading would not compare equal.
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    // Splitting at line feeds works because none of these notes contains one; a quoted line break
    // would be split as well.
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(u'\n');
    ASSERT_EQ(lines.size(), 5); // header, three rows, the empty text after the last line feed
    EXPECT_EQ(lines[0], QStringLiteral("Tarih;İşlem No;Tür;Toplam;Ödenen;Notlar"));
    EXPECT_EQ(lines[1], QStringLiteral("07.03.2025;VRS-1;Veresiye;1234,50;0,00;\"a;b\""));
    // A sale without notes still has its last field, empty after the final semicolon, so each row
    // has as many columns as the header.
    EXPECT_EQ(lines[2], QStringLiteral("07.03.2025;ODM-2;Ödeme;200,00;200,00;"));
    EXPECT_EQ(lines[3], QStringLiteral("07.03.2025;NAK-3;Nakit Satış;15,25;15,25;"));
    EXPECT_FALSE(csv.contains('\r'));
}

TEST(TransactionCsv, EnglishUsesAPointAndEnglishNames)
{
    kp::test::LanguageGuard english(QStringLiteral("en"));
    const QString csv = QString::fromUtf8(
        transactionsCsv({ sale("VRS-1", "credit", 1234.5) }, QStringLiteral("en")).mid(3));
    // The paid amount was not given and defaults to 0, which must still be written with two
    // decimals.
    EXPECT_TRUE(csv.contains(QStringLiteral(";1234.50;0.00;"))) << csv.toStdString();
    EXPECT_FALSE(csv.contains(QStringLiteral("Veresiye"))) << csv.toStdString();
}

TEST(TransactionCsv, FileNameNamesTheCustomerOrTheLedger)
{
    const QDateTime at(QDate(2025, 3, 7), QTime(9, 4));
    // The surrounding spaces, the ampersand and the dot disappear, and the gaps between words
    // become single underscores. The time is padded with zeros: four minutes past nine is 0904.
    EXPECT_EQ(transactionsCsvFileName(QStringLiteral("  Çiğ Köfte & Co. "), at),
        QStringLiteral("islemler_Çiğ_Köfte_Co_20250307_0904.csv"));
    // A name of spaces only leaves nothing to put in the file name, so the general ledger name
    // takes its place.
    EXPECT_EQ(transactionsCsvFileName(QStringLiteral("   "), at),
        QStringLiteral("veresiye_islemleri_20250307_0904.csv"));
}

// ---- the Desktop saver ----

TEST(DesktopFileSaver, SafeFileNamePart)
{
    // Removing the ampersand leaves two spaces side by side, and they become one underscore, not
    // two.
    EXPECT_EQ(DesktopFileSaver::safeFileNamePart(QStringLiteral(" Çiğ Köfte & Co. ")),
        QStringLiteral("Çiğ_Köfte_Co"));
    EXPECT_EQ(DesktopFileSaver::safeFileNamePart(QStringLiteral("Doğu-Ticaret  Ltd")),
        QStringLiteral("Doğu-Ticaret_Ltd"));
    // Dots, slashes and the like are dropped, so a path cannot be built from a name. The result
    // can be empty, and a caller has to be ready for that.
    EXPECT_EQ(DesktopFileSaver::safeFileNamePart(QStringLiteral("../..//:*")), QString());
}

TEST(DesktopFileSaver, ASecondSaveInTheSameMinuteTakesTheNextNumberAndNeverOverwrites)
{
    test::TempDir dir;
    QStringList revealed;
    // The test does not create the Desktop folder, so the first save has to. The callback only
    // notes each path it is given, so no file manager is needed.
    DesktopFileSaver saver(
        dir.path() + QStringLiteral("/Desktop"), [&](const QString &path) { revealed << path; });
    const QString name
        = transactionsCsvFileName(QStringLiteral("Ali"), QDateTime(QDate(2025, 3, 7), QTime(9, 4)));
    const Result<QString> first = saver.saveToDesktopAndReveal("one", name);
    // The same name again. The number goes before the extension and starts at 2, as the first file
    // keeps the plain name.
    const Result<QString> second = saver.saveToDesktopAndReveal("two", name);
    const Result<QString> third = saver.saveToDesktopAndReveal("three", name);
    ASSERT_TRUE(first.isSuccess() && second.isSuccess() && third.isSuccess());
    EXPECT_EQ(
        QFileInfo(first.value()).fileName(), QStringLiteral("islemler_Ali_20250307_0904.csv"));
    EXPECT_EQ(
        QFileInfo(second.value()).fileName(), QStringLiteral("islemler_Ali_20250307_0904 (2).csv"));
    EXPECT_EQ(
        QFileInfo(third.value()).fileName(), QStringLiteral("islemler_Ali_20250307_0904 (3).csv"));
    QFile firstFile(first.value());
    ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly));
    // The numbered names alone would not show that the first file kept its content.
    EXPECT_EQ(firstFile.readAll(), QByteArray("one"));
    EXPECT_EQ(revealed, (QStringList { first.value(), second.value(), third.value() }));
    // SnackBars is shared by the whole process and holds the latest message, so the notice names
    // the third file.
    EXPECT_EQ(SnackBars::instance().message(),
        QStringLiteral("Masaüstüne kaydedildi: islemler_Ali_20250307_0904 (3).csv. WhatsApp'a "
                       "sürükleyip bırakın."));
}

TEST(DesktopFileSaver, AWriteFailureReachesTheCallerWithoutANotice)
{
    test::TempDir dir;
    QFile blocker(dir.file(QStringLiteral("Desktop")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    bool revealed = false;
    DesktopFileSaver saver(blocker.fileName(), [&](const QString &) { revealed = true; });
    // Clears a notice left by an earlier test, since the same SnackBars instance is asked at the
    // end.
    SnackBars::instance().dismiss();
    const Result<QString> saved = saver.saveToDesktopAndReveal("x", QStringLiteral("a.pdf"));
    EXPECT_TRUE(saved.isFailure());
    EXPECT_FALSE(revealed);
    EXPECT_FALSE(SnackBars::instance().isVisible());
}

// A saver made once (the process-wide one) saves to the Desktop the system names at the
// time of the save, not the one it named when the saver was made.
TEST(DesktopFileSaver, TheDefaultSaverFollowsTheDesktopOfTheMomentOfTheSave)
{
    // qgetenv gives a null array for a variable that is not set, and the guard below uses this to
    // tell unset from empty.
    const QByteArray homeBefore = qgetenv("HOME");
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    // Runs on leaving the test, also when an assertion returns early, so later tests get their own
    // environment back.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", homeBefore);
        if (configBefore.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configBefore);
    });
    test::TempDir first, second;
    // Made once, before either home folder is set. The empty folder argument stands for the
    // system's Desktop, to be looked up at each save.
    const DesktopFileSaver saver({}, [](const QString &) {});
    for (const test::TempDir *home : { &first, &second }) {
        qputenv("HOME", home->path().toUtf8());
        // Moved along with HOME, so that folder settings in the real user's configuration cannot
        // decide where the Desktop is.
        qputenv("XDG_CONFIG_HOME", home->file(QStringLiteral(".config")).toUtf8());
        const Result<QString> saved = saver.writeNewFile("x", QStringLiteral("a.pdf"));
        ASSERT_TRUE(saved.isSuccess());
        EXPECT_EQ(QFileInfo(saved.value()).absolutePath().toStdString(),
            QFileInfo(home->file(QStringLiteral("Desktop"))).absoluteFilePath().toStdString());
    }
}

// ---- the receipt ----

TEST(SaleReceipt, PdfHoldsShopCustomerLinesAndTotalInLira)
{
    // The items add up to the sale's total: 180 + 205 + 2 x 5 = 395. No language is set here, so
    // the Turkish texts below need Turkish to be the language in force.
    SaleReceipt r { QStringLiteral("Şirin Bakkal"), QStringLiteral("TRY"),
        QStringLiteral("Ayşe Öztürk"), sale("VRS-42", "credit", 395, 0, "Çarşamba öder"),
        { item("Çay 1 kg", 1, 180), item("Şeker 5 kg", 1, 205), item("Ekmek", 2, 5) } };
    const Result<QByteArray> pdf = buildReceiptPdf(r);
    ASSERT_TRUE(pdf.isSuccess()) << pdf.failure().message().toStdString();
    test::TempDir dir;
    const QString path = writePdf(dir, pdf.value(), QStringLiteral("fis.pdf"));
    const QString text = pdfText(path);
    for (const QString &expected : { QStringLiteral("Şirin Bakkal"),
             QStringLiteral("Veresiye Fişi"), QStringLiteral("Fiş No: VRS-42"),
             QStringLiteral("Tarih: 07.03.2025"), QStringLiteral("Müşteri: Ayşe Öztürk"),
             QStringLiteral("Çay 1 kg"), QStringLiteral("Şeker 5 kg"), QStringLiteral("Ekmek"),
             QStringLiteral("₺180,00"), QStringLiteral("Toplam: ₺395,00"),
             QStringLiteral("Not: Çarşamba öder"), QStringLiteral("Kalvoren Plus ile hazırlandı") })
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                             << text.toStdString();
    // A credit sale has no payment method line.
    EXPECT_FALSE(text.contains(QStringLiteral("Ödeme yöntemi")));
    EXPECT_EQ(pdfPages(path), 1);
    // The closing line is a link to the product's page.
    EXPECT_TRUE(pdf.value().contains("/URI")) << "no link annotation";
}

TEST(SaleReceipt, AnEnglishReceiptHasNoTurkishLeft)
{
    test::LanguageGuard english(QStringLiteral("en"));
    // Names are the shop's data; everything else on the receipt follows the language.
    SaleReceipt r { QStringLiteral("Corner Shop"), QStringLiteral("TRY"),
        QStringLiteral("Jane Doe"), sale("VRS-43", "credit", 395, 0, "Pays on Wednesday"),
        { item("Tea 1 kg", 1, 180), item("Sugar 5 kg", 1, 205), item("Bread", 2, 5) } };
    const Result<QByteArray> pdf = buildReceiptPdf(r);
    ASSERT_TRUE(pdf.isSuccess()) << pdf.failure().message().toStdString();
    test::TempDir dir;
    const QString path = writePdf(dir, pdf.value(), QStringLiteral("receipt.pdf"));
    // Keeps a copy for viewing when the variable is set. QFile::copy does not overwrite, so a
    // picture folder that already holds this name keeps its older file.
    if (const QString keep = qEnvironmentVariable("KP_SCREENSHOT_DIR"); !keep.isEmpty())
        QFile::copy(path, keep + QStringLiteral("/receipt_english.pdf"));
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Made with Kalvoren Plus"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("₺395.00"))) << text.toStdString();
    // The shop's own data above contains none of these letters, so a hit can only come from a text
    // of the receipt itself.
    static const QRegularExpression turkishLetters(QStringLiteral("[çğıöşüÇĞİÖŞÜ]"));
    EXPECT_FALSE(text.contains(turkishLetters)) << text.toStdString();
    // Some Turkish words, such as Tarih, Toplam and adet, have only ASCII letters and would slip
    // past the check above. The items are stored with the unit adet, so the receipt must translate
    // it.
    for (const char *word : { "Fiş", "Tarih", "Müşteri", "Toplam", "hazırlandı", "adet" })
        EXPECT_FALSE(text.contains(QString::fromUtf8(word))) << word << "\n" << text.toStdString();
}

TEST(SaleReceipt, HeadLinesByKind)
{
    // The shop name is empty and there is no customer. The first head line then falls back to a
    // fixed name, and the customer line is left out altogether, not printed with an empty value.
    SaleReceipt payment { QString(), QStringLiteral("TRY"), std::nullopt,
        sale("ODM-1", "payment", 50), {} };
    payment.sale.paymentMethod = QStringLiteral("card");
    const QStringList p = receiptHeadLines(payment);
    EXPECT_EQ(p[0], QStringLiteral("Kalvoren+"));
    EXPECT_EQ(p[1], QStringLiteral("Ödeme Fişi"));
    EXPECT_TRUE(p.contains(QStringLiteral("Ödeme yöntemi: Kredi kartı")));
    EXPECT_FALSE(p.join(u'|').contains(QStringLiteral("Müşteri")));

    SaleReceipt cash = payment;
    cash.sale.saleType = QStringLiteral("cash");
    // The stored method contradicts the kind on purpose: a cash sale reads Nakit even when
    // transfer is stored with it.
    cash.sale.paymentMethod = QStringLiteral("transfer");
    EXPECT_TRUE(receiptHeadLines(cash).contains(QStringLiteral("Ödeme yöntemi: Nakit")));
}

TEST(SaleReceipt, SixtyLinesContinueOnFurtherPagesWithTheHeaderOnEach)
{
    SaleReceipt r { QStringLiteral("Şirin Bakkal"), QStringLiteral("TRY"),
        QStringLiteral("Ali Veli"), sale("VRS-60", "credit", 0), {} };
    // The numbers are padded to two digits, because "Ürün 1" would also be found inside "Ürün 10"
    // and a lost line could go unnoticed.
    for (int i = 1; i <= 60; ++i)
        r.items << item(QStringLiteral("Ürün %1").arg(i, 2, 10, QLatin1Char('0')), i, 10);
    const Result<QByteArray> pdf = buildReceiptPdf(r);
    ASSERT_TRUE(pdf.isSuccess());
    test::TempDir dir;
    const QString path = writePdf(dir, pdf.value(), QStringLiteral("uzun.pdf"));
    // For a person's eyes: KP_SCREENSHOT_DIR keeps a copy (pdftoppm turns it into pictures).
    if (const QString keep = qEnvironmentVariable("KP_SCREENSHOT_DIR"); !keep.isEmpty())
        QFile::copy(path, keep + QStringLiteral("/receipt_60_lines.pdf"));
    const int pages = pdfPages(path);
    // Stops the test when the receipt fits one page or the page count could not be read, since the
    // loop below would then prove little or nothing.
    ASSERT_GT(pages, 1);
    for (int page = 1; page <= pages; ++page) {
        // Each page is read alone; in the text of the whole file a single column heading would
        // satisfy the check for every page.
        const QString text = pdfText(path, page);
        EXPECT_TRUE(text.contains(QStringLiteral("Birim Fiyat"))) << "page " << page;
    }
    // The whole document is searched because where a page ends is not fixed here; only a line lost
    // between pages counts as an error.
    const QString all = pdfText(path);
    for (int i = 1; i <= 60; ++i)
        EXPECT_TRUE(all.contains(QStringLiteral("Ürün %1").arg(i, 2, 10, QLatin1Char('0'))))
            << "line " << i << " was cut off";
}

TEST(SaleReceipt, FileName)
{
    // The slash in the sale number is dropped and not replaced, so 2025/7 becomes 20257, while the
    // hyphen stays.
    EXPECT_EQ(
        receiptFileName(QStringLiteral("VRS-2025/7"), QDateTime(QDate(2025, 1, 2), QTime(13, 7))),
        QStringLiteral("fis_VRS-20257_20250102_1307.pdf"));
}

// ---- the detail's actions ----

TEST(TransactionActionsRule, ByKindStateCustomerAndRole)
{
    struct Case
    {
        const char *name;
        TransactionActionContext context;
        TransactionActions expected;
    };
    // The two fixed true values stand for a customer being present and the user's role being
    // known. The checks after the table switch each of them off by name.
    const auto ctx = [](const char *type, const char *status, double balance, bool owner) {
        return TransactionActionContext { QString::fromUtf8(type), QString::fromUtf8(status), true,
            balance, true, owner };
    };
    // The expected values are the six flags in the order of their declaration. The sixth follows
    // the owner argument in each case, and the fourth and fifth are off only for cancelled
    // transactions. A balance of 0.004 is less than half a hundredth and counts as settled, which
    // turns off just the first flag.
    const Case cases[] = {
        { "credit, owner, owes", ctx("credit", "completed", 100, true),
            { true, true, true, true, true, true } },
        { "credit, staff, owes", ctx("credit", "completed", 100, false),
            { true, true, true, true, true, false } },
        { "credit, owner, settled", ctx("credit", "completed", 0.004, true),
            { false, true, true, true, true, true } },
        { "cash, staff", ctx("cash", "completed", 10, false),
            { true, true, true, true, true, false } },
        { "payment, owner", ctx("payment", "completed", 100, true),
            { false, false, true, true, true, true } },
        { "payment, staff", ctx("payment", "completed", 100, false),
            { false, false, true, true, true, false } },
        { "sale, owner", ctx("sale", "completed", 100, true),
            { true, false, true, true, true, true } },
        { "cancelled credit, owner", ctx("credit", "cancelled", 100, true),
            { false, false, true, false, false, true } },
        { "cancelled credit, staff", ctx("credit", "cancelled", 100, false),
            { false, false, true, false, false, false } },
        { "cancelled payment, owner", ctx("payment", "cancelled", 100, true),
            { false, false, true, false, false, true } },
    };
    for (const Case &c : cases) {
        const TransactionActions a = transactionActions(c.context);
        EXPECT_EQ(a, c.expected) << c.name;
    }
    // Begins from the case in which all six flags are on, so a flag that goes off can only be due
    // to the one field changed here.
    TransactionActionContext noCustomer = ctx("credit", "completed", 100, true);
    noCustomer.hasCustomer = false;
    EXPECT_FALSE(transactionActions(noCustomer).takePayment);
    TransactionActionContext unknownRole = ctx("credit", "completed", 100, true);
    // The owner argument is still true, but with the role unknown it must not be enough to allow
    // repeating the sale.
    unknownRole.membershipKnown = false;
    EXPECT_FALSE(transactionActions(unknownRole).repeat);
}
