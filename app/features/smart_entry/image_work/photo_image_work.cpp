// The image work of photo enhancement and grading, on OpenCV; opened by the app on first use.

#include "features/smart_entry/photo_image_work.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <exception>
#include <vector>

namespace {

cv::Mat decodeUpright(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    const cv::Mat raw(1, int(bytes.size()), CV_8UC1, const_cast<char *>(bytes.constData()));
    // IMREAD_COLOR applies the EXIF orientation while decoding, so the pixels stand upright
    // before the resize decides by width.
    return cv::imdecode(raw, cv::IMREAD_COLOR);
}

kp::EnhancementOutcome enhance(const kp::EnhancementJob &job)
{
    cv::Mat image;
    try {
        image = decodeUpright(job.bytes);
    } catch (const std::exception &e) {
        return { std::nullopt,
            QStringLiteral("Failed to decode image: ") + QString::fromUtf8(e.what()) };
    }
    if (image.empty())
        return { std::nullopt, QStringLiteral("Failed to decode image") };
    try {
        const kp::EnhancementSettings &s = job.settings;
        const int newWidth = kp::enhancedWidthFor(image.cols, s);
        if (newWidth != image.cols) {
            const int newHeight = qMax(1, kp::enhancedHeightFor(image.cols, image.rows, newWidth));
            cv::Mat resized;
            cv::resize(image, resized, cv::Size(newWidth, newHeight), 0, 0, cv::INTER_CUBIC);
            image = resized;
        }
        cv::Mat grey;
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
        image.release();

        if (s.blurRadius > 0) {
            // Radius r: a (2r + 1)-tap kernel of sigma 2r/3, along rows and then columns.
            const int taps = 2 * s.blurRadius + 1;
            const double sigma = 2.0 * s.blurRadius / 3.0;
            cv::Mat blurred;
            cv::GaussianBlur(grey, blurred, cv::Size(taps, taps), sigma, sigma);
            grey = blurred;
        }

        // c' = c * brightness * contrast + (1 - contrast) * 0.5, on 0..1, clamped.
        const double alpha = s.brightness * s.contrast;
        const double beta = (1.0 - s.contrast) * 0.5 * 255.0;
        cv::Mat adjusted;
        grey.convertTo(adjusted, CV_8U, alpha, beta);
        grey = adjusted;

        if (s.thresholdEnabled) {
            cv::Mat bw;
            cv::threshold(grey, bw, s.thresholdLevel, 255, cv::THRESH_BINARY);
            grey = bw;
        }
        if (s.sharpenEnabled) {
            const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
            cv::Mat sharp;
            cv::filter2D(grey, sharp, -1, kernel);
            grey = sharp;
        }
        std::vector<uchar> jpeg;
        if (!cv::imencode(".jpg", grey, jpeg, { cv::IMWRITE_JPEG_QUALITY, 95 }))
            return { std::nullopt, QStringLiteral("Pipeline error: JPEG encoding failed") };
        return { QByteArray(reinterpret_cast<const char *>(jpeg.data()), qsizetype(jpeg.size())),
            std::nullopt };
    } catch (const std::exception &e) {
        return { std::nullopt, QStringLiteral("Pipeline error: ") + QString::fromUtf8(e.what()) };
    }
}

} // namespace

extern "C" {

// The entry points keep the types of kp::PhotoEnhanceEntry and kp::PhotoDecodeEntry.
__attribute__((visibility("default"))) void kp_photo_enhance(
    const kp::EnhancementJob &job, kp::EnhancementOutcome &outcome)
{
    outcome = enhance(job);
}

__attribute__((visibility("default"))) void kp_photo_decode(
    const QByteArray &encoded, QImage &upright, QString &error)
{
    upright = QImage();
    error.clear();
    try {
        const cv::Mat decoded = decodeUpright(encoded);
        if (decoded.empty())
            return;
        // A deep copy: the matrix's pixels go when it does.
        upright = QImage(decoded.data, decoded.cols, decoded.rows, qsizetype(decoded.step),
            QImage::Format_BGR888)
                      .copy();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
}
}

// The compiler checks the entry points against the types the app looks them up as.
static_assert(std::is_same_v<decltype(&kp_photo_enhance), kp::PhotoEnhanceEntry>);
static_assert(std::is_same_v<decltype(&kp_photo_decode), kp::PhotoDecodeEntry>);
