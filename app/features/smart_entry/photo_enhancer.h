#pragma once

// Makes a photographed ledger page or invoice easier to read before it is sent for reading:
// upright from its EXIF orientation (applied while decoding, before anything else can drop the
// EXIF data), 1200 to 2048 pixels wide, grey, lightly blurred, more contrast, sharpened, JPEG.
// The image work runs on a worker thread; the calling thread only checks and reads the file. A
// second worker grades the result for the log. Enhancement never stops a reading: the caller
// sends the photo as taken when it fails.
//
//   const EnhancedImage out = co_await PhotoEnhancer::instance().enhanceImage(path);
//   const QByteArray bytes = out.bytes ? *out.bytes : rawFileBytes;

#include "ui/photo_picker.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace kp {

/// The largest photo file accepted: 50 MiB (exactly 50 MiB is accepted).
inline constexpr qint64 maxPhotoFileBytes = maxPickedPhotoBytes;

/// The outcome of enhanceImage: exactly one of bytes and error is set.
struct EnhancedImage
{
    std::optional<QByteArray> bytes {};
    /// English, for the log only.
    std::optional<QString> error {};
    /// The whole enhancement's time; zero on failure.
    std::chrono::milliseconds duration { 0 };
};

/// The one fixed set of enhancement values.
struct EnhancementSettings
{
    double contrast = 1.6;
    double brightness = 1.1;
    int blurRadius = 1;
    bool thresholdEnabled = false;
    int thresholdLevel = 128;
    bool sharpenEnabled = true;
    int maxWidth = 2048;
    /// Photos narrower than this are enlarged to it.
    int minWidth = 1200;
};

/// What crosses to the worker, by copy: the photo file's bytes as read (EXIF kept).
struct EnhancementJob
{
    QByteArray bytes {};
    EnhancementSettings settings {};
};

/// What comes back from the worker: the enhanced JPEG or the reason it failed.
struct EnhancementOutcome
{
    std::optional<QByteArray> bytes {};
    std::optional<QString> error {};
};

/// The grade of one photo. A photo that could not be graded has every number at 0 and the
/// reason as verdict.
struct PhotoQualityReport
{
    int total = 0;
    /// 0 to 30.
    int resolutionScore = 0;
    /// 0 to 30.
    int sharpnessScore = 0;
    /// 5, 10, 15 or 20.
    int lightingScore = 0;
    /// 5, 10, 15 or 20.
    int contrastScore = 0;
    /// English recommendation.
    QString verdict {};

    /// The report of the four scores: their sum and the verdict that goes with it.
    static PhotoQualityReport fromScores(int resolution, int sharpness, int lighting, int contrast);
    /// A from 80, B from 70, C from 60, D from 50, F below.
    QChar gradeLetter() const;
    bool operator==(const PhotoQualityReport &) const = default;
};

/// The width a photo is resized to: clamped into [minWidth, maxWidth].
int enhancedWidthFor(int width, const EnhancementSettings &settings = {});
/// The height that keeps the proportions at the new width, rounded half away from zero.
int enhancedHeightFor(int width, int height, int newWidth);

/// Decodes (upright by EXIF), resizes, greys, blurs, adjusts, sharpens and encodes as JPEG 95.
/// Never throws; runs on any thread.
EnhancementOutcome enhanceOnWorker(const EnhancementJob &job);

/// Grades encoded image bytes (resolution, sharpness, lighting, contrast). Never throws.
PhotoQualityReport analysePhotoQuality(const QByteArray &encoded);

int resolutionScoreFor(int width, int height);
int sharpnessScoreFor(double laplacianVariance);
int lightingScoreFor(double brightness);
int contrastScoreFor(double contrast);

/// The measures sample every fourth pixel both ways over the luminance
/// 0.299 R + 0.587 G + 0.114 B of the stored channel values (0 to 255).
/// Mean luminance; 128 for an image without pixels.
double photoBrightness(const QImage &image);
/// Standard deviation of the luminance about mean; 0 without pixels.
double photoContrast(const QImage &image, double mean);
/// Variance of the Laplacian responses at x, y = 1, 5, 9, ... inside the border; 0 when none.
double photoSharpness(const QImage &image);

/// Why the file at path cannot be read as a photo (missing, empty, over 50 MiB, or not an image
/// by its content), as a translated text for the user; none when it can. Reads only the first
/// bytes of the file, so it is cheap on the UI thread.
std::optional<QString> photoFileProblem(const QString &path);

class PhotoEnhancer
{
public:
    static PhotoEnhancer &instance();

    /// Never throws: every failure comes back with error set (English texts, for the log).
    QCoro::Task<EnhancedImage> enhanceImage(QString path);
};

} // namespace kp
