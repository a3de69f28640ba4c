// Barcode labels: the sheet's pages as a PDF reader counts them, and the symbols on a printed
// label read back by a barcode reader to the product's own code.

// The reader's texts as UTF-8 (zxing-cpp's coming default).
#define ZX_USE_UTF8

#include "features/products/barcode_label_sheet.h"
#include "features/products/barcode_label_state.h"
#include "stock_fixture.h"
#include "support/temp_dir.h"
#include "ui/desktop_file_saver.h"

#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThreadPool>

#include <set>
#include <string>

using namespace kp;
using kp::test::StockFixture;

namespace {

// Builds label sheets as PDF and checks them from the outside: pdfinfo counts the pages, pdftoppm
// turns the first label into a picture, and ZXing reads the symbols in it. Data runs from item()
// through BarcodeLabelSheet::build and write() to a file in the temporary folder, and from there
// to firstLabel() and read(). The last test takes the same path through the screen state, which
// lays out the sheet on another thread and saves it through DesktopFileSaver. Both command line
// tools must be installed for the tests that use them.
class BarcodeLabels : public StockFixture
{
protected:
    db::Product item(const char *barcode, const char *id = "prod-1")
    {
        db::Product p;
        p.id = QString::fromUtf8(id);
        p.businessId = QStringLiteral("b1");
        p.name = QStringLiteral("Çaykur Rize Turist Çayı 1000 g Kağıt Paket Büyük Boy Ekonomik");
        p.salePrice = 189.9;
        p.stockQuantity = 7;
        // An empty text leaves the barcode field untouched, which gives the product without a
        // barcode whose label falls back to its id.
        if (*barcode)
            p.barcode = QString::fromUtf8(barcode);
        return p;
    }

    QString write(const QByteArray &pdf, const QString &name)
    {
        // The file lands in the fixture's temporary folder; using a name again overwrites the
        // earlier file, as the symbol test does with one.pdf.
        const QString path = dir.path() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        file.close();
        return path;
    }

    /// The page count pdfinfo reads from the file; -1 when it could not.
    static int pdfinfoPages(const QString &path)
    {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), { path });
        // Covers a tool that does not start, does not finish in 30 seconds or reports an error.
        // The -1 matches no expected page count, so the calling test fails with it.
        if (!info.waitForFinished(30000) || info.exitCode() != 0)
            return -1;
        // Picks the number out of the tool's "Pages:" line, whatever the width of the gap between
        // them.
        const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                               .match(QString::fromUtf8(info.readAllStandardOutput()));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

    /// The first page as the printer would put it on paper (300 dpi, the top-left label).
    QImage firstLabel(const QString &pdf)
    {
        QProcess render;
        const QString out = dir.path() + QStringLiteral("/label");
        // The crop starts at the page's top-left corner and is 700 by 560 pixels, which at 300 dpi
        // is about 59 by 47 mm. With -singlefile the tool adds no page number, so the picture is
        // exactly the given name plus ".png".
        render.start(QStringLiteral("pdftoppm"),
            { QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"),
                QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                QStringLiteral("-x"), QStringLiteral("0"), QStringLiteral("-y"),
                QStringLiteral("0"), QStringLiteral("-W"), QStringLiteral("700"),
                QStringLiteral("-H"), QStringLiteral("560"), QStringLiteral("-gray"),
                QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, out });
        EXPECT_TRUE(render.waitForFinished(30000));
        // One byte per pixel is the layout read() hands to the reader as Lum.
        return QImage(out + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
    }

    /// Every symbol a reader finds in the picture, as "format:text".
    static std::set<std::string> read(const QImage &image)
    {
        // The view only points at the image's pixels, so the image must outlive it. The row length
        // is passed explicitly because QImage pads its rows to a multiple of four bytes.
        const ZXing::ImageView view(image.constBits(), image.width(), image.height(),
            ZXing::ImageFormat::Lum, int(image.bytesPerLine()));
        // Restricts the search to the three expected formats; a symbol of another kind would not
        // be reported.
        const auto hints = ZXing::DecodeHints()
                               .setFormats(ZXing::BarcodeFormat::QRCode
                                   | ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::Code128)
                               .setTryHarder(true);
        // A set makes the order of discovery irrelevant and merges equal finds, so results can be
        // compared as a whole.
        std::set<std::string> found;
        for (const ZXing::Result &r : ZXing::ReadBarcodes(view, hints))
            found.insert(std::string(ZXing::ToString(r.format())) + ":" + r.text());
        return found;
    }

    kp::test::TempDir dir;
};

} // namespace

TEST_F(BarcodeLabels, TwentyFourLabelsAPageAsAPdfReaderCountsThem)
{
    // Pages are copies divided by 24, rounded up: 24 copies fill one page, the 25th opens a
    // second, and 100 need five because four pages hold 96.
    for (const auto &[copies, pages] : { std::pair { 1, 1 }, { 24, 1 }, { 25, 2 }, { 100, 5 } }) {
        const Result<QByteArray> pdf
            = BarcodeLabelSheet::build(item("8690504000013"), true, copies);
        ASSERT_TRUE(pdf.isSuccess()) << copies;
        EXPECT_EQ(pdfinfoPages(write(pdf.value(), QStringLiteral("c%1.pdf").arg(copies))), pages)
            << copies << " copies";
    }
}

TEST_F(BarcodeLabels, ThePrintedSymbolsReadBackToTheProductsCodes)
{
    struct Case
    {
        const char *what;
        const char *barcode;
        std::set<std::string> symbols;
    };
    // The QR text is "PRODUCT:" plus the barcode, or plus the id when there is none. The line
    // symbol depends on the code: EAN-13 for the 13-digit one, Code128 for the shop's own, and no
    // line symbol without a barcode.
    const Case cases[] = {
        { "an EAN-13 code", "8690504000013",
            { "QRCode:PRODUCT:8690504000013", "EAN-13:8690504000013" } },
        { "a shop's own code", "RAF-0042", { "QRCode:PRODUCT:RAF-0042", "Code128:RAF-0042" } },
        { "no barcode: the id", "", { "QRCode:PRODUCT:prod-1" } },
    };
    for (const Case &c : cases) {
        const Result<QByteArray> pdf = BarcodeLabelSheet::build(item(c.barcode), true, 1);
        ASSERT_TRUE(pdf.isSuccess()) << c.what;
        const QImage label = firstLabel(write(pdf.value(), QStringLiteral("one.pdf")));
        ASSERT_FALSE(label.isNull()) << c.what;
        // Compares whole sets, so an extra symbol fails the test just as a missing one does.
        EXPECT_EQ(read(label), c.symbols) << c.what;
    }
}

TEST_F(BarcodeLabels, TheQrCodeUsesTheLowestErrorCorrection)
{
    const QImage qr = BarcodeLabelSheet::qrImage(QStringLiteral("PRODUCT:8690504000013"));
    ASSERT_FALSE(qr.isNull());
    // Enlarges the code eight times to give the reader several pixels for each original one.
    QImage big
        = qr.scaled(qr.width() * 8, qr.height() * 8).convertToFormat(QImage::Format_Grayscale8);
    // Leaves a white border of 40 pixels on each side, the quiet zone a reader needs to find the
    // code.
    QImage framed(big.width() + 80, big.height() + 80, QImage::Format_Grayscale8);
    framed.fill(255);
    // Copies row by row because the two images have different row lengths in memory. The offset of
    // 40 in both directions centres the code, and the width equals the byte count in an 8-bit
    // image.
    for (int y = 0; y < big.height(); ++y)
        memcpy(framed.scanLine(y + 40) + 40, big.constScanLine(y), size_t(big.width()));
    const ZXing::ImageView view(framed.constBits(), framed.width(), framed.height(),
        ZXing::ImageFormat::Lum, int(framed.bytesPerLine()));
    const ZXing::Result r = ZXing::ReadBarcode(view, ZXing::DecodeHints());
    ASSERT_TRUE(r.isValid());
    EXPECT_EQ(r.text(), "PRODUCT:8690504000013");
    // Level L leaves the most room for data at a given size, so the same text needs no more
    // modules than at a higher level.
    EXPECT_EQ(r.ecLevel(), "L");
}

TEST_F(BarcodeLabels, TheScreenKeepsCopiesBetweenOneAndAHundredAndSavesToTheDesktop)
{
    BarcodeLabelState screen;
    screen.setProductValue(QVariant::fromValue(item("")));
    EXPECT_EQ(screen.barcode(), "");
    EXPECT_EQ(screen.priceText(), "₺189,90");
    EXPECT_EQ(screen.stockText(), "Stok: 7");
    EXPECT_FALSE(screen.canDecrease());
    screen.decrease();
    EXPECT_EQ(screen.copies(), 1);
    // Starting from 1, 120 presses would give 121; the count has to stop at 100.
    for (int i = 0; i < 120; ++i)
        screen.increase();
    EXPECT_EQ(screen.copies(), 100);
    EXPECT_FALSE(screen.canIncrease());
    EXPECT_EQ(screen.printText(), "100 Adet Yazdır");
    // Brings the count from 100 to 25, the smallest number that needs a second page, which is
    // checked on the saved file below.
    for (int i = 0; i < 75; ++i)
        screen.decrease();

    // The sheet is laid out off the window's thread; a second press meanwhile starts nothing.
    auto saver = std::make_shared<DesktopFileSaver>(dir.path(), [](const QString &) {});
    DesktopFileSaver::setInstance(saver);
    // The spy is connected before the button is pressed, so the signal cannot be missed.
    QSignalSpy saved(&screen, &BarcodeLabelState::labelsSaved);
    screen.printLabels();
    EXPECT_TRUE(screen.printing());
    // The first run is still marked as printing, so this press must be ignored; the counts at the
    // end of the test prove it.
    screen.printLabels();
    ASSERT_TRUE(saved.wait()) << snack();
    // Removes the shared saver once the save has been reported, so later tests do not write
    // through it.
    DesktopFileSaver::setInstance(nullptr);
    EXPECT_FALSE(screen.printing());
    const QString path = saved.first().first().toString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("_barcode.pdf"))) << path;
    EXPECT_EQ(pdfinfoPages(path), 2) << "25 copies";
    // Lets any second job finish and deliver its events first; otherwise a count of one might just
    // mean that the other had not arrived yet.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(saved.size(), 1);
    EXPECT_EQ(QDir(dir.path()).entryList({ QStringLiteral("*.pdf") }, QDir::Files).size(), 1);
}
