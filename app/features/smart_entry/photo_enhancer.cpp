/*
 * Turns a photo file into enhanced image bytes and grades the result. The pixel work sits in a
 * separate image library, loaded on first use and reached through two function pointers, one to
 * enhance and one to decode. enhanceImage checks and reads the file, runs the enhancement on a
 * worker thread, then decodes and scores the output on a worker as well; the grade is logged and
 * does not decide success. Failures come back as texts in the result.
 */
#include "features/smart_entry/photo_enhancer.h"

#include "features/smart_entry/photo_image_work.h"

#include "core/log.h"
#include "core/translation_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLibrary>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <dlfcn.h>
#include <exception>
#include <vector>

namespace kp {

namespace {

/// The image library's entry points, or why it could not be opened.
struct ImageWork
{
    // Both pointers stay valid because the library is never unloaded. Callers test the one they
    // need and report problem when it is null.
    PhotoEnhanceEntry enhance = nullptr;
    PhotoDecodeEntry decode = nullptr;
    QString problem {};
};

/// Opens the image library once, from the folder the app library was loaded from, and keeps it
/// open for the program's life. Safe from any thread.
const ImageWork &imageWork()
{
    // A function-local static is initialised once even when two workers arrive together; the
    // second waits. A failure is kept as well, so a library that could not be loaded is not tried
    // again until the program restarts.
    static const ImageWork work = [] {
        ImageWork w;
        Dl_info self {};
        // dladdr names the binary that contains this very function, which gives the folder without
        // relying on the working directory or a search path. It returns 0 on failure.
        if (dladdr(reinterpret_cast<const void *>(&imageWork), &self) == 0 || !self.dli_fname) {
            w.problem = QStringLiteral("Image library not found: the app's folder is unknown");
            return w;
        }
        QLibrary library(QFileInfo(QString::fromLocal8Bit(self.dli_fname))
                             .dir()
                             .filePath(QString::fromLatin1(photoImageWorkLibrary)));
        if (!library.load()) {
            w.problem = QStringLiteral("Image library not loaded: ") + library.errorString();
            return w;
        }
        w.enhance = reinterpret_cast<PhotoEnhanceEntry>(library.resolve(photoEnhanceEntryName));
        w.decode = reinterpret_cast<PhotoDecodeEntry>(library.resolve(photoDecodeEntryName));
        if (!w.enhance || !w.decode)
            w.problem = QStringLiteral("Image library incomplete: ") + library.errorString();
        // The QLibrary goes out of scope without unload(): the library stays loaded.
        return w;
    }();
    return work;
}

/// The image as 3 bytes a pixel in R, G, B or B, G, R order, converted only when needed.
struct LumaView
{
    QImage image;
    bool bgr = false;

    explicit LumaView(const QImage &source)
    {
        // Both 3-byte layouts are taken as they are, sharing the pixels of the source, and the
        // flag records which end holds red. Other formats cost one conversion of the whole image.
        if (source.format() == QImage::Format_BGR888) {
            image = source;
            bgr = true;
        } else if (source.format() == QImage::Format_RGB888) {
            image = source;
        } else {
            image = source.convertToFormat(QImage::Format_RGB888);
        }
    }
    double at(int x, int y) const
    {
        // The row is looked up through constScanLine because QImage pads rows to 4 bytes: a row 5
        // pixels wide takes 16 bytes, not 15. The const form also avoids copying shared pixels.
        const uchar *p = image.constScanLine(y) + qsizetype(x) * 3;
        const double r = bgr ? p[2] : p[0];
        const double b = bgr ? p[0] : p[2];
        // The weights add up to 1, so the result stays between 0 and 255, the scale that the
        // brightness and contrast bands expect.
        return 0.299 * r + 0.587 * p[1] + 0.114 * b;
    }
};

QString verdictFor(const PhotoQualityReport &r)
{
    if (r.total >= 80)
        return QStringLiteral("Excellent quality. Ready for OCR.");
    if (r.total >= 70)
        return QStringLiteral("Good quality. Should work well with OCR.");
    if (r.total >= 60)
        return QStringLiteral("Acceptable quality. Minor issues may affect accuracy.");
    if (r.total >= 50)
        return QStringLiteral("Fair quality. Consider retaking with better lighting.");
    // The list cannot be empty for a sum of the four scores: if none were below its limit here,
    // the total would be at least 15 + 15 + 10 + 10 = 50 and would have returned above.
    QStringList issues;
    if (r.resolutionScore < 15)
        issues << QStringLiteral("low resolution");
    if (r.sharpnessScore < 15)
        issues << QStringLiteral("blurry");
    if (r.lightingScore < 10)
        issues << QStringLiteral("poor lighting");
    if (r.contrastScore < 10)
        issues << QStringLiteral("low contrast");
    return QStringLiteral("Poor quality (") + issues.join(QStringLiteral(", "))
        + QStringLiteral("). Please retake photo.");
}

PhotoQualityReport unrated(const QString &verdict)
{
    PhotoQualityReport r;
    r.verdict = verdict;
    return r;
}

EnhancedImage enhancementFailure(const QString &text)
{
    return EnhancedImage { std::nullopt, text, std::chrono::milliseconds(0) };
}

} // namespace

PhotoQualityReport PhotoQualityReport::fromScores(
    int resolution, int sharpness, int lighting, int contrast)
{
    PhotoQualityReport r;
    r.resolutionScore = resolution;
    r.sharpnessScore = sharpness;
    r.lightingScore = lighting;
    r.contrastScore = contrast;
    // The scorers below give at most 30 + 30 + 20 + 20 = 100 and at least 0 + 0 + 5 + 5 = 10.
    r.total = resolution + sharpness + lighting + contrast;
    r.verdict = verdictFor(r);
    return r;
}

QChar PhotoQualityReport::gradeLetter() const
{
    // These limits match those in verdictFor; change both together, or the letter and the text
    // will disagree.
    if (total >= 80)
        return QLatin1Char('A');
    if (total >= 70)
        return QLatin1Char('B');
    if (total >= 60)
        return QLatin1Char('C');
    if (total >= 50)
        return QLatin1Char('D');
    return QLatin1Char('F');
}

int enhancedWidthFor(int width, const EnhancementSettings &settings)
{
    // qBound needs minWidth to be no larger than maxWidth. Small photos are widened to the minimum
    // and large ones reduced to the maximum.
    return qBound(settings.minWidth, width, settings.maxWidth);
}

int enhancedHeightFor(int width, int height, int newWidth)
{
    if (width <= 0)
        return height;
    // Keeps the proportions: 4000 × 3000 brought to a width of 2000 gives 2000 / 4000 × 3000 =
    // 1500. The division is done in double, since an integer one would give 0 here.
    return int(std::lround(double(newWidth) / double(width) * double(height)));
}

EnhancementOutcome enhanceOnWorker(const EnhancementJob &job)
{
    const ImageWork &work = imageWork();
    // Without the entry point the outcome holds no bytes and the loading problem as its error,
    // which enhanceImage passes on.
    if (!work.enhance)
        return { std::nullopt, work.problem };
    EnhancementOutcome outcome;
    work.enhance(job, outcome);
    return outcome;
}

int resolutionScoreFor(int width, int height)
{
    const double pixels = double(width) * double(height);
    // 15 points for each million pixels, capped at 30: 1200 × 1000 gives 18, and 2 million pixels
    // or more give the full 30. Multiplying as doubles avoids integer overflow on large sizes.
    return int(qMin<long>(30, std::lround(pixels / 1'000'000.0 * 15.0)));
}

int sharpnessScoreFor(double laplacianVariance)
{
    // Linear up to a variance of 50: 25 gives 15 points, 50 and above give 30.
    return int(qMin<long>(30, std::lround(laplacianVariance / 50.0 * 30.0)));
}

int lightingScoreFor(double b)
{
    // The bands are nested, so the narrowest must be tested first. A brightness of 130 gives 20,
    // 170 gives 15, 60 gives 10 and 210 gives 5.
    if (b >= 100 && b <= 160)
        return 20;
    if (b >= 80 && b <= 180)
        return 15;
    if (b >= 50 && b <= 200)
        return 10;
    return 5;
}

int contrastScoreFor(double k)
{
    if (k >= 50 && k <= 80)
        return 20;
    if (k >= 40 && k <= 90)
        return 15;
    // This band has no upper limit, unlike the two above: a deviation of 95 misses both and gets
    // 10 points, while 20 falls through to 5.
    if (k >= 30)
        return 10;
    return 5;
}

double photoBrightness(const QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return 128;
    const LumaView v(image);
    double sum = 0;
    qint64 n = 0;
    // Taking each fourth pixel of each fourth row reads about one sixteenth of the image, enough
    // for an average.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) {
            sum += v.at(x, y);
            ++n;
        }
    return n ? sum / double(n) : 128;
}

double photoContrast(const QImage &image, double mean)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return 0;
    const LumaView v(image);
    double sum = 0;
    qint64 n = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) {
            // The mean must come from photoBrightness on the same image, which samples the same
            // grid; only then is the result the standard deviation. Samples split evenly between
            // 68 and 188 around a mean of 128 give 60.
            const double d = v.at(x, y) - mean;
            sum += d * d;
            ++n;
        }
    return n ? std::sqrt(sum / double(n)) : 0;
}

double photoSharpness(const QImage &image)
{
    if (image.isNull())
        return 0;
    const LumaView v(image);
    std::vector<double> responses;
    // The grid starts at 1 and stops before the last row and column, since each sample reads its
    // four neighbours. An image under 3 pixels in either direction gives no samples and scores 0.
    for (int y = 1; y < image.height() - 1; y += 4)
        for (int x = 1; x < image.width() - 1; x += 4)
            responses.push_back(
                v.at(x, y - 1) + v.at(x - 1, y) - 4 * v.at(x, y) + v.at(x + 1, y) + v.at(x, y + 1));
    if (responses.empty())
        return 0;
    double mean = 0;
    for (double r : responses)
        mean += r;
    mean /= double(responses.size());
    double var = 0;
    for (double r : responses)
        var += (r - mean) * (r - mean);
    return var / double(responses.size());
}

PhotoQualityReport analysePhotoQuality(const QByteArray &encoded)
{
    const ImageWork &work = imageWork();
    if (!work.decode)
        return unrated(work.problem);
    QImage image;
    QString error;
    work.decode(encoded, image, error);
    // The decoder's error is looked at before the image, so its reason reaches the verdict instead
    // of the general text below.
    if (!error.isEmpty())
        return unrated(QStringLiteral("Analysis failed: ") + error);
    if (image.isNull())
        return unrated(QStringLiteral("Unable to analyze image"));
    // Computed once and used twice: as the input of the lighting score and as the mean for the
    // contrast.
    const double brightness = photoBrightness(image);
    return PhotoQualityReport::fromScores(resolutionScoreFor(image.width(), image.height()),
        sharpnessScoreFor(photoSharpness(image)), lightingScoreFor(brightness),
        contrastScoreFor(photoContrast(image, brightness)));
}

std::optional<QString> photoFileProblem(const QString &path)
{
    const QFileInfo info(path);
    // A directory or a missing path fails here. The checks run from cheap to costly, and the file
    // is opened only after its size has been accepted.
    if (!info.isFile())
        return translate(QStringLiteral("Fotoğraf dosyası bulunamadı"));
    if (info.size() == 0)
        return translate(QStringLiteral("Fotoğraf dosyası boş"));
    // Exactly maxPhotoFileBytes still passes; the enhancer applies the same limit in the same way.
    if (info.size() > maxPhotoFileBytes)
        return translate(
            QStringLiteral("Fotoğraf çok büyük (en fazla 50 MB). Daha küçük bir fotoğraf seçin."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return translate(QStringLiteral("Fotoğraf dosyası okunamadı"));
    // The format is told by the file's first bytes, whatever its name says.
    if (QImageReader::imageFormat(&file).isEmpty())
        return translate(
            QStringLiteral("Bu dosya bir fotoğraf değil. Bir JPEG ya da PNG fotoğraf seçin."));
    return std::nullopt;
}

PhotoEnhancer &PhotoEnhancer::instance()
{
    static PhotoEnhancer enhancer;
    return enhancer;
}

QCoro::Task<EnhancedImage> PhotoEnhancer::enhanceImage(QString path)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    // The waits lie inside the try as well, so a standard exception thrown on a worker arrives
    // here through the future and becomes a failure result instead of reaching the caller.
    try {
        const QFileInfo info(path);
        // Checked again although photoFileProblem has similar tests, as nothing here requires a
        // caller to run that first.
        if (!info.isFile())
            co_return enhancementFailure(QStringLiteral("Input file does not exist"));
        if (info.size() == 0)
            co_return enhancementFailure(QStringLiteral("Input file is empty"));
        if (info.size() > maxPhotoFileBytes)
            co_return enhancementFailure(QStringLiteral("Input file too large (max 50MB)"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            co_return enhancementFailure(
                QStringLiteral("Processing failed: ") + file.errorString());
        // The whole file is held in memory from here on, which is why the size is limited above.
        // The job is captured by value and shares these bytes instead of copying them.
        EnhancementJob job { file.readAll(), EnhancementSettings {} };
        file.close();

        // The bytes cross as they were read, EXIF included: decoding, orientation and every
        // filter run on the worker, so the UI thread neither decodes nor re-encodes the photo.
        // Each future in a variable of its own: GCC 12 destroys co_await temporaries twice.
        QFuture<EnhancementOutcome> working
            = QtConcurrent::run([job] { return enhanceOnWorker(job); });
        const EnhancementOutcome outcome = co_await working;
        // An outcome with neither error nor bytes counts as a failure too, so the dereference
        // below always finds a value.
        if (outcome.error || !outcome.bytes)
            co_return enhancementFailure(
                outcome.error.value_or(QStringLiteral("Pipeline error: no output")));

        // The grading task captures its own handle to the bytes, so it does not depend on outcome
        // while it runs.
        const QByteArray enhanced = *outcome.bytes;
        QFuture<PhotoQualityReport> grading
            = QtConcurrent::run([enhanced] { return analysePhotoQuality(enhanced); });
        const PhotoQualityReport report = co_await grading;
        logLine(QStringLiteral("Fotoğraf kalitesi: %1/100 (%2) %3")
                    .arg(report.total)
                    .arg(report.gradeLetter())
                    .arg(report.verdict));
        // The time covers reading, enhancing and grading. A poor grade still returns the image,
        // and so does a failed analysis, which shows up just in the logged verdict.
        co_return EnhancedImage { enhanced, std::nullopt,
            std::chrono::milliseconds(stopwatch.elapsed()) };
    } catch (const std::exception &e) {
        co_return enhancementFailure(
            QStringLiteral("Processing failed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace kp
