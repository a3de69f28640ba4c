// The compressed pick on pictures made here: upright by EXIF before scaling, scaled down (never
// up) within the limits, transparent pictures on white, the quality applied, and every refusal
// a failure with its reason (never an exception, never a written file); the QML picker reports
// the outcome and shows the failure's snack bar.

#include "ui/photo_picker.h"
#include "ui/snack_bars.h"

#include "support/qstring_printing.h"
#include "support/temp_dir.h"
#include "support/test_photos.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace kp::test {
namespace {

// The file is closed when f goes out of scope, so the bytes are written out by the time the caller
// has the path. Empty bytes still create a file, and an existing one of that name is replaced.
QString writeBytes(const TempDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.file(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

// A folder that does not exist gives an empty list too, so a check for no files holds whether or
// not the folder was ever made.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files);
}

TEST(PhotoPick, AnExifOrientationSixPhotoComesOutUprightBeforeItIsScaled)
{
    // Stored 2000 x 1000 lying on its side, a black band along the stored top. Upright it is
    // 1000 x 2000 with the band on the right; the 1024 limit then makes it 512 x 1024. Scaling
    // before turning would have given 1024 x 512 turned to 512 x 1024 with the same numbers, so
    // the band's side is what tells the order apart from no turn at all.
    QImage stored = flat(2000, 1000, Qt::white);
    {
        // The inner block ends the painter before the image is encoded; a picture should not be
        // read while a painter is still active on it.
        QPainter p(&stored);
        p.fillRect(0, 0, 2000, 250, Qt::black);
    }
    TempDir dir;
    const QString source
        = writeBytes(dir, QStringLiteral("yan.jpg"), withExifOrientation(encode(stored), 6));

    const CompressedPhoto out = compressPhoto(source, { 85, 1024, 1024 }, dir.file("out"));
    ASSERT_TRUE(out.ok()) << out.error;
    // QImageReader ignores an orientation tag unless told otherwise, so the size and the band
    // checked below prove that the pixels themselves were turned.
    QImageReader reader(out.path);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage image = reader.read();
    ASSERT_EQ(image.size(), QSize(512, 1024));
    // The band is a quarter of the upright width, so at 512 pixels it covers about x 384 to 511.
    // The sample points lie well away from its edge, and the thresholds leave room for JPEG loss.
    EXPECT_LT(qGray(image.pixel(500, 512)), 40) << "the band stands on the right";
    EXPECT_GT(qGray(image.pixel(20, 512)), 215) << "the left is white";
}

TEST(PhotoPick, ThePictureFitsTheLimitsWithItsProportionsAndIsNeverEnlarged)
{
    struct Case
    {
        QSize stored;
        PhotoCompression limits;
        QSize expected;
    };
    // The tighter side sets one factor for both: 4000 x 3000 within 2400 shrinks by 0.6 to 2400 x
    // 1800. The last two cases, one below the limit and one exactly on it, must keep their size.
    const Case cases[] = {
        { { 3000, 1500 }, { 85, 1024, 1024 }, { 1024, 512 } },
        { { 1500, 3000 }, { 85, 1024, 1024 }, { 512, 1024 } },
        { { 4000, 3000 }, { 90, 2400, 2400 }, { 2400, 1800 } },
        { { 800, 600 }, { 85, 1024, 1024 }, { 800, 600 } },
        { { 1024, 1024 }, { 85, 1024, 1024 }, { 1024, 1024 } },
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.stored.width()).arg(c.stored.height()));
        const QString source = writeBytes(dir, QStringLiteral("p.png"),
            encode(flat(c.stored.width(), c.stored.height(), Qt::gray), "PNG"));
        const CompressedPhoto out = compressPhoto(source, c.limits, dir.file("out"));
        ASSERT_TRUE(out.ok()) << out.error;
        EXPECT_EQ(QImageReader(out.path).size(), c.expected);
    }
}

TEST(PhotoPick, TheQualityIsTheCallersAndATransparentPictureLiesOnWhite)
{
    // Noise compresses badly, so the quality shows in the size of the file.
    QImage noisy(600, 600, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) % 256));
    TempDir dir;
    const QString source = writeBytes(dir, QStringLiteral("n.png"), encode(noisy, "PNG"));
    // Both results go to the same folder and are compared afterwards, so each call has to write a
    // file of its own name.
    const CompressedPhoto low = compressPhoto(source, { 30, 1024, 1024 }, dir.file("out"));
    const CompressedPhoto high = compressPhoto(source, { 95, 1024, 1024 }, dir.file("out"));
    ASSERT_TRUE(low.ok() && high.ok());
    EXPECT_LT(QFileInfo(low.path).size() * 2, QFileInfo(high.path).size());

    QImage logo(200, 200, QImage::Format_ARGB32);
    // Qt::transparent is black with zero alpha, and JPEG has no alpha channel, so merely dropping
    // the alpha would turn the picture black.
    logo.fill(Qt::transparent);
    const QString clear = writeBytes(dir, QStringLiteral("logo.png"), encode(logo, "PNG"));
    const CompressedPhoto flatLogo = compressPhoto(clear, { 85, 1024, 1024 }, dir.file("out"));
    ASSERT_TRUE(flatLogo.ok());
    EXPECT_GT(qGray(QImage(flatLogo.path).pixel(100, 100)), 245) << "white, not black";
}

TEST(PhotoPick, WhatIsNoPictureIsRefusedWithItsReasonAndNothingIsWritten)
{
    TempDir dir;
    struct Case
    {
        const char *name;
        QString path;
        QString reason;
    };
    // The text case has a picture's file name but no picture inside. The broken one begins with a
    // real PNG signature followed by junk, so it looks like a PNG until it is decoded.
    const Case cases[] = {
        { "missing", dir.file("yok.jpg"), QStringLiteral("Fotoğraf dosyası bulunamadı") },
        { "empty", writeBytes(dir, "bos.jpg", {}), QStringLiteral("Fotoğraf dosyası boş") },
        { "text", writeBytes(dir, "not.jpg", "Ahmet 2 ekmek 30 lira"),
            QStringLiteral("Bu dosya bir fotoğraf değil. Bir JPEG ya da PNG fotoğraf seçin.") },
        { "broken", writeBytes(dir, "kirik.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + "bozuk"),
            QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CompressedPhoto out = compressPhoto(c.path, {}, dir.file("out"));
        EXPECT_FALSE(out.ok());
        EXPECT_TRUE(out.path.isEmpty());
        EXPECT_FALSE(out.error.isEmpty());
        // An empty reason means the wording is not fixed for that case; it must still fail with
        // some text.
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(out.error, c.reason);
        }
    }
    EXPECT_TRUE(filesIn(dir.file("out")).isEmpty());
}

TEST(PhotoPick, AChosenFileIsALocalPath)
{
    EXPECT_EQ(localPickedPath(QUrl::fromLocalFile(QStringLiteral("/ev/ayşe/fiş 1.jpg"))),
        QStringLiteral("/ev/ayşe/fiş 1.jpg"));
    // A URL given as text is decoded like a QUrl, so %C5%9F comes back as ş and %20 as a space.
    EXPECT_EQ(localPickedPath(QStringLiteral("file:///ev/ay%C5%9Fe/fi%C5%9F%201.jpg")),
        QStringLiteral("/ev/ayşe/fiş 1.jpg"));
    EXPECT_EQ(localPickedPath(QStringLiteral("/ev/fis.jpg")), QStringLiteral("/ev/fis.jpg"));
    // A remote address has no local path and gives an empty string, whether it comes as a QUrl or
    // as text; an unset value does the same.
    EXPECT_TRUE(localPickedPath(QUrl(QStringLiteral("https://x.example/a.jpg"))).isEmpty());
    EXPECT_TRUE(localPickedPath(QStringLiteral("https://x.example/a.jpg")).isEmpty());
    EXPECT_TRUE(localPickedPath(QVariant()).isEmpty());
}

TEST(PhotoPick, TheFailureTextNamesTheSourceWhenOneIsGiven)
{
    // Without a source the text is the general one and the reason is left out of it.
    EXPECT_EQ(PhotoPicker::failureText({}, QStringLiteral("x")), u"Fotoğraf seçilemedi.");
    EXPECT_EQ(
        PhotoPicker::failureText(QStringLiteral("Galeri"), QStringLiteral("Fotoğraf dosyası boş")),
        u"Galeri hatası: Fotoğraf dosyası boş");
}

// Gives each test its own temporary folder and a dismissed snack bar. Both matter because the
// environment and the SnackBars instance are shared by the whole process.
class PhotoPickerObject : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before a test creates its picker, so that cache paths looked up from here on lie in
        // this test's folder and not in the user's own cache.
        qputenv("XDG_CACHE_HOME", dir.file("cache").toLocal8Bit());
        SnackBars::instance().dismiss();
    }
    TempDir dir;
};

TEST_F(PhotoPickerObject, AGoodPictureIsHandedOverAsTheSmallerFile)
{
    PhotoPicker picker;
    picker.setMaxWidth(300);
    picker.setMaxHeight(300);
    QSignalSpy picked(&picker, &PhotoPicker::picked);
    QSignalSpy failed(&picker, &PhotoPicker::failed);
    const QString source
        = writeBytes(dir, QStringLiteral("urun.jpg"), encode(flat(1200, 900, Qt::blue)));
    picker.take(QUrl::fromLocalFile(source));
    // take returns while the work is still going on; the outcome arrives as a signal once the
    // event loop runs.
    EXPECT_TRUE(picker.isBusy());
    // Waiting for either signal lets an unexpected failure end the wait at once instead of after
    // ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picked.isEmpty() || !failed.isEmpty(); }, 10000));
    ASSERT_EQ(picked.size(), 1);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_FALSE(picker.isBusy());
    const QString path = picked[0].at(0).toString();
    EXPECT_TRUE(path.startsWith(pickedPhotoFolder())) << path;
    // 1200 x 900 within 300 x 300 shrinks by a quarter of its size per side: 1200 / 4 = 300 and
    // 900 / 4 = 225.
    EXPECT_EQ(QImageReader(path).size(), QSize(300, 225));
    EXPECT_EQ(QImage(source).size(), QSize(1200, 900)) << "the chosen file is left as it was";
}

TEST_F(PhotoPickerObject, AFailedPickEndsInTheSnackBarNotInACrash)
{
    PhotoPicker picker;
    QSignalSpy picked(&picker, &PhotoPicker::picked);
    QSignalSpy failed(&picker, &PhotoPicker::failed);
    picker.take(QUrl::fromLocalFile(writeBytes(dir, QStringLiteral("x.jpg"), "no image here")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 10000));
    EXPECT_TRUE(picked.isEmpty());
    EXPECT_TRUE(SnackBars::instance().isVisible());
    // This picker was given no source name, so the general text appears, as failureText returns
    // for an empty source.
    EXPECT_EQ(SnackBars::instance().message(), u"Fotoğraf seçilemedi.");

    // A closed chooser hands over nothing: no signal, no snack bar.
    SnackBars::instance().dismiss();
    picker.take(QUrl());
    picker.take(QString());
    EXPECT_FALSE(picker.isBusy());
    QCoreApplication::processEvents();
    // Still the one failure from the broken file above; the two empty picks added none.
    EXPECT_EQ(failed.size(), 1);
    EXPECT_FALSE(SnackBars::instance().isVisible());
}

TEST_F(PhotoPickerObject, APickerGoneBeforeTheWorkEndsHearsNothing)
{
    auto picker = std::make_unique<PhotoPicker>();
    bool heard = false;
    // The connection belongs to the picker, the sender, and ends with it. The lambda writes to a
    // local by reference, so it must not run after the test returns.
    QObject::connect(picker.get(), &PhotoPicker::picked, [&] { heard = true; });
    picker->take(writeBytes(dir, QStringLiteral("a.jpg"), encode(flat(2000, 2000, Qt::green))));
    // Destroyed right after take, before the event loop turns again, so the worker finishes with
    // no picker left to tell.
    picker.reset();
    // The worker's file still lands; the pick reports to no one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !filesIn(pickedPhotoFolder()).isEmpty(); }, 10000));
    // One more turn after the file has appeared gives a late report the chance to arrive, so that
    // heard staying false means something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(heard);
}

} // namespace
} // namespace kp::test
