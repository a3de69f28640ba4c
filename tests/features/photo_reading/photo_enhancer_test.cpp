// Photo enhancement on photos made here: upright from EXIF, the width clamp, the colour
// adjustment's arithmetic through the whole chain, the refusals, and the quality grade.

#include "features/smart_entry/photo_enhancer.h"

#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/temp_dir.h"
#include "support/test_photos.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kp::test {
namespace {

/// Writes the bytes to a file of the folder, then sets its size when one is given (a sparse
/// file, so a 50 MiB one costs no disk).
QString writeFile(const TempDir &dir, const char *name, const QByteArray &bytes, qint64 size = -1)
{
    QFile f(dir.file(QString::fromUtf8(name)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    if (size >= 0) {
        EXPECT_TRUE(f.resize(size));
    }
    return f.fileName();
}

QImage enhanced(const QByteArray &input)
{
    const EnhancementOutcome out = enhanceOnWorker(EnhancementJob { input, {} });
    EXPECT_EQ(out.error, std::nullopt);
    if (!out.bytes)
        return {};
    EXPECT_TRUE(out.bytes->startsWith("\xFF\xD8")) << "not a JPEG";
    return QImage::fromData(*out.bytes);
}

int greyAt(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y));
}

TEST(PhotoEnhancer, ResizesByWidthAlone)
{
    struct Case
    {
        int w, h, outW, outH;
    };
    for (const Case c : { Case { 1000, 750, 1200, 900 }, Case { 4000, 3000, 2048, 1536 },
             Case { 1500, 4000, 1500, 4000 }, Case { 1201, 7, 1201, 7 } }) {
        const QImage out = enhanced(encode(flat(c.w, c.h, QColor(200, 180, 160))));
        EXPECT_EQ(out.size(), QSize(c.outW, c.outH)) << c.w << "x" << c.h;
    }
    EXPECT_EQ(enhancedHeightFor(1000, 750, 1200), 900);
    EXPECT_EQ(enhancedHeightFor(3, 1, 1200), 400);
    EXPECT_EQ(enhancedHeightFor(2400, 1001, 2048), 854); // 854.19 rounds down
    EXPECT_EQ(enhancedHeightFor(4096, 1, 2048), 1); // 0.5 rounds away from zero
}

TEST(PhotoEnhancer, MidGreyComesOutBrighterByTheContrastAndBrightness)
{
    struct Case
    {
        int in, low, high;
    };
    // 1.76 c - 0.3 on 0..1: 128 -> 148.8, 43 and below -> 0, 189 and above -> 255.
    for (const Case c : { Case { 128, 147, 151 }, Case { 40, 0, 2 }, Case { 200, 253, 255 },
             Case { 100, 98, 101 } }) {
        const QImage out = enhanced(encode(flat(1300, 900, QColor(c.in, c.in, c.in)), "PNG"));
        ASSERT_FALSE(out.isNull());
        const int centre = greyAt(out, out.width() / 2, out.height() / 2);
        EXPECT_GE(centre, c.low) << c.in;
        EXPECT_LE(centre, c.high) << c.in;
    }
}

TEST(PhotoEnhancer, ColourPhotoComesOutGrey)
{
    QImage image = flat(1300, 900, QColor(250, 30, 30));
    const QImage out = enhanced(encode(image, "PNG"));
    const QRgb p = out.pixel(650, 450);
    EXPECT_EQ(qRed(p), qGreen(p));
    EXPECT_EQ(qGreen(p), qBlue(p));
    // Luminance of (250, 30, 30) is 95.6; through 1.76 c - 0.3 it is about 92.
    EXPECT_NEAR(qGray(p), 92, 3);
}

TEST(PhotoEnhancer, ExifOrientationSixComesOutUpright)
{
    // Stored landscape 1600 x 1200 with a black band along the stored top; orientation 6 asks
    // for a quarter turn clockwise, so upright it is 1200 x 1600 with the band on the right.
    QImage stored = flat(1600, 1200, Qt::white);
    {
        QPainter p(&stored);
        p.fillRect(0, 0, 1600, 300, Qt::black);
    }
    const QByteArray jpeg = withExifOrientation(encode(stored), 6);

    const QImage out = enhanced(jpeg);
    ASSERT_EQ(out.size(), QSize(1200, 1600));
    EXPECT_LT(greyAt(out, 1150, 800), 40) << "the band should stand on the right";
    EXPECT_GT(greyAt(out, 100, 800), 215) << "the left should be white";

    // Without the EXIF record the same photo keeps its stored size (width 1600 stays).
    EXPECT_EQ(enhanced(encode(stored)).size(), QSize(1600, 1200));
}

TEST(PhotoEnhancer, WorkerRefusesBytesThatAreNoImage)
{
    const EnhancementOutcome out
        = enhanceOnWorker(EnhancementJob { QByteArray("this is not a photo"), {} });
    EXPECT_EQ(out.bytes, std::nullopt);
    EXPECT_EQ(out.error, QStringLiteral("Failed to decode image"));
}

TEST(PhotoEnhancer, EnhanceImageFailureTexts)
{
    TempDir dir;
    const auto write = [&](const char *name, const QByteArray &bytes, qint64 size = -1) {
        return writeFile(dir, name, bytes, size);
    };
    struct Case
    {
        QString path;
        const char *error;
    };
    const Case cases[] = {
        { dir.file("missing.jpg"), "Input file does not exist" },
        { write("empty.jpg", {}), "Input file is empty" },
        { write("over.jpg", "x", maxPhotoFileBytes + 1), "Input file too large (max 50MB)" },
        // Exactly 50 MiB passes the size check and reaches the decoder.
        { write("exact.jpg", "x", maxPhotoFileBytes), "Failed to decode image" },
        { write("note.jpg", "not a photo at all"), "Failed to decode image" },
    };
    for (const Case &c : cases) {
        const EnhancedImage out = awaitTask(PhotoEnhancer::instance().enhanceImage(c.path));
        EXPECT_EQ(out.bytes, std::nullopt) << c.error;
        EXPECT_EQ(out.error, QString::fromUtf8(c.error));
        EXPECT_EQ(out.duration.count(), 0) << c.error;
    }
}

TEST(PhotoEnhancer, EnhanceImageGivesTheJpegOfTheWorker)
{
    TempDir dir;
    QFile f(dir.file("page.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encode(flat(800, 600, QColor(128, 128, 128)), "PNG"));
    f.close();
    const EnhancedImage out = awaitTask(PhotoEnhancer::instance().enhanceImage(f.fileName()));
    ASSERT_EQ(out.error, std::nullopt);
    ASSERT_TRUE(out.bytes.has_value());
    const QImage image = QImage::fromData(*out.bytes, "JPEG");
    EXPECT_EQ(image.size(), QSize(1200, 900));
    EXPECT_NEAR(greyAt(image, 600, 450), 149, 2);
}

TEST(PhotoFile, ProblemsAreRefusedBeforeAnyWork)
{
    TempDir dir;
    const auto write = [&](const char *name, const QByteArray &bytes, qint64 size = -1) {
        return writeFile(dir, name, bytes, size);
    };
    const QByteArray png = encode(flat(10, 10, Qt::white), "PNG");
    struct Case
    {
        QString path;
        std::optional<QString> problem;
    };
    const Case cases[] = {
        { dir.file("none.jpg"), QStringLiteral("Fotoğraf dosyası bulunamadı") },
        { write("empty.jpg", {}), QStringLiteral("Fotoğraf dosyası boş") },
        { write("big.png", png, maxPhotoFileBytes + 1),
            QStringLiteral("Fotoğraf çok büyük (en fazla 50 MB). Daha küçük bir fotoğraf seçin.") },
        { write("notes.jpg", "Ekmek 2 adet 10 TL"),
            QStringLiteral("Bu dosya bir fotoğraf değil. Bir JPEG ya da PNG fotoğraf seçin.") },
        { write("page.png", png), std::nullopt },
        { write("page.jpg", encode(flat(10, 10, Qt::white))), std::nullopt },
        // Named as text but a photo by its content.
        { write("page.txt", png), std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(photoFileProblem(c.path), c.problem) << c.path;
}

TEST(PhotoQuality, GradeTable)
{
    struct Case
    {
        int r, s, l, c, total;
        QChar letter;
        const char *verdict;
    };
    const Case cases[] = {
        { 30, 30, 20, 20, 100, u'A', "Excellent quality. Ready for OCR." },
        { 30, 30, 10, 10, 80, u'A', "Excellent quality. Ready for OCR." },
        { 30, 24, 10, 15, 79, u'B', "Good quality. Should work well with OCR." },
        { 20, 20, 10, 10, 60, u'C', "Acceptable quality. Minor issues may affect accuracy." },
        { 20, 15, 10, 5, 50, u'D', "Fair quality. Consider retaking with better lighting." },
        { 10, 10, 5, 5, 30, u'F',
            "Poor quality (low resolution, blurry, poor lighting, low contrast). Please retake "
            "photo." },
        { 15, 14, 10, 5, 44, u'F', "Poor quality (blurry, low contrast). Please retake photo." },
    };
    for (const Case &c : cases) {
        const PhotoQualityReport r = PhotoQualityReport::fromScores(c.r, c.s, c.l, c.c);
        EXPECT_EQ(r.total, c.total);
        EXPECT_EQ(r.gradeLetter(), c.letter) << c.total;
        EXPECT_EQ(r.verdict, QString::fromUtf8(c.verdict)) << c.total;
    }
}

TEST(PhotoQuality, ScoreBoundaries)
{
    const std::pair<double, int> lighting[] = { { 100, 20 }, { 160, 20 }, { 99.9, 15 }, { 180, 15 },
        { 80, 15 }, { 200, 10 }, { 50, 10 }, { 201, 5 }, { 49, 5 } };
    for (const auto &[b, score] : lighting)
        EXPECT_EQ(lightingScoreFor(b), score) << b;
    const std::pair<double, int> contrast[] = { { 50, 20 }, { 80, 20 }, { 40, 15 }, { 90, 15 },
        { 91, 10 }, { 200, 10 }, { 30, 10 }, { 29.9, 5 } };
    for (const auto &[k, score] : contrast)
        EXPECT_EQ(contrastScoreFor(k), score) << k;
    EXPECT_EQ(resolutionScoreFor(2000, 1000), 30);
    EXPECT_EQ(resolutionScoreFor(4000, 3000), 30);
    EXPECT_EQ(resolutionScoreFor(1000, 1000), 15);
    EXPECT_EQ(resolutionScoreFor(1200, 900), 16); // 16.2
    EXPECT_EQ(sharpnessScoreFor(50), 30);
    EXPECT_EQ(sharpnessScoreFor(500), 30);
    EXPECT_EQ(sharpnessScoreFor(25), 15);
    EXPECT_EQ(sharpnessScoreFor(0), 0);
}

TEST(PhotoQuality, Measures)
{
    // A checkerboard of 1-pixel squares: every sampled pixel (even x, even y) is black, so the
    // mean over samples is 0, and every Laplacian response at odd x, odd y is 4 * 255 - 0.
    QImage board(9, 9, QImage::Format_RGB888);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            board.setPixelColor(x, y, (x + y) % 2 ? Qt::white : Qt::black);
    EXPECT_DOUBLE_EQ(photoBrightness(board), 0.0);
    EXPECT_DOUBLE_EQ(photoSharpness(board), 0.0); // every response equal: no spread

    QImage halves = flat(8, 8, Qt::black);
    for (int y = 4; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            halves.setPixelColor(x, y, Qt::white);
    // Samples at y = 0 (black) and y = 4 (white): mean 127.5, deviation 127.5.
    EXPECT_NEAR(photoBrightness(halves), 127.5, 1e-9);
    EXPECT_NEAR(photoContrast(halves, 127.5), 127.5, 1e-9);
    // Rows 0..2 are all black and rows 4..6 all white: every response is 0.
    EXPECT_DOUBLE_EQ(photoSharpness(halves), 0.0);

    QImage spot = flat(7, 7, Qt::black);
    spot.setPixelColor(1, 1, Qt::white);
    // Responses at (1,1): -4*255 and at (5,1), (1,5), (5,5): 0; variance of {-1020, 0, 0, 0}.
    const double mean = -1020.0 / 4;
    const double variance = ((-1020 - mean) * (-1020 - mean) + 3 * mean * mean) / 4;
    EXPECT_NEAR(photoSharpness(spot), variance, 1e-6);

    EXPECT_DOUBLE_EQ(photoSharpness(flat(1, 50, Qt::white)), 0.0);
    EXPECT_DOUBLE_EQ(photoBrightness(QImage()), 128.0);
    EXPECT_DOUBLE_EQ(photoContrast(QImage(), 10), 0.0);
    // Luminance weights 0.299 R + 0.587 G + 0.114 B.
    EXPECT_NEAR(photoBrightness(flat(4, 4, QColor(255, 0, 0))), 0.299 * 255, 1e-9);
    EXPECT_NEAR(photoBrightness(flat(4, 4, QColor(0, 0, 255))), 0.114 * 255, 1e-9);
}

TEST(PhotoQuality, AnalysesEncodedBytes)
{
    const PhotoQualityReport none = analysePhotoQuality(QByteArray("no image"));
    EXPECT_EQ(
        none, (PhotoQualityReport { 0, 0, 0, 0, 0, QStringLiteral("Unable to analyze image") }));

    // A flat mid-grey 2000 x 1000 photo: full resolution, no edges, good light, no contrast.
    const PhotoQualityReport grey
        = analysePhotoQuality(encode(flat(2000, 1000, QColor(128, 128, 128)), "PNG"));
    EXPECT_EQ(grey.resolutionScore, 30);
    EXPECT_EQ(grey.sharpnessScore, 0);
    EXPECT_EQ(grey.lightingScore, 20);
    EXPECT_EQ(grey.contrastScore, 5);
    EXPECT_EQ(grey.total, 55);
}

/// Whether a library whose file name starts with the prefix is mapped into this process.
bool mapped(const char *prefix)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return QString::fromLatin1(maps.readAll())
        .contains(QRegularExpression(QStringLiteral("/%1[^/\\n]*$").arg(QLatin1String(prefix)),
            QRegularExpression::MultilineOption));
}

/// Read as the test program starts, before any case has run: the app library and everything it
/// needs are loaded by then.
const bool codecsAtStart = mapped("libopencv_imgcodecs");
const bool imageWorkAtStart = mapped("libphoto_image_work");

// The image codecs bring some hundred libraries along: a program that never reads a photo never
// loads them, and the first photo does, with the same result as ever.
TEST(PhotoEnhancer, ImageLibrariesLoadWithTheFirstPhotoOnly)
{
    EXPECT_FALSE(codecsAtStart);
    EXPECT_FALSE(imageWorkAtStart);
    EXPECT_EQ(enhanced(encode(flat(1300, 20, QColor(90, 90, 90)))).size(), QSize(1300, 20));
    EXPECT_TRUE(mapped("libphoto_image_work"));
    EXPECT_TRUE(mapped("libopencv_imgcodecs"));
    EXPECT_EQ(
        analysePhotoQuality(encode(flat(2000, 1000, QColor(128, 128, 128)), "PNG")).total, 55);
}

} // namespace
} // namespace kp::test
