// Enhancing one 4000 x 3000 ledger photo as the photo reading does before it sends the photo:
// the worker's decode (upright by EXIF), resize to 2048 wide, grey, blur, contrast, sharpen and
// JPEG, then the quality grade of the result. The reading as a whole is allowed 90 s; the
// enhancement is one step of it before the upload and the analysis, so its target is 3 s
// (median of 5 runs). Run with ./dev bench.

#include "features/smart_entry/photo_enhancer.h"

#include "bench_verdict.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kp;

namespace {

/// A paper-like page: off-white with rows of dark strokes, as handwriting on ruled paper.
QByteArray ledgerPhoto()
{
    QImage page(4000, 3000, QImage::Format_RGB888);
    page.fill(QColor(236, 230, 214));
    QPainter p(&page);
    QRandomGenerator rng(52);
    for (int row = 80; row < 2950; row += 70) {
        p.fillRect(0, row + 50, 4000, 2, QColor(150, 170, 200));
        for (int x = 100; x < 3900;) {
            const int w = 10 + int(rng.bounded(60));
            p.fillRect(x, row + int(rng.bounded(10)), w, 30 + int(rng.bounded(12)),
                QColor(40, 40, 60 + int(rng.bounded(40))));
            x += w + 8 + int(rng.bounded(40));
        }
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "JPEG", 92);
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray photo = ledgerPhoto();
    std::printf("photo_enhance: a 4000x3000 JPEG of %lld KiB\n", photo.size() / 1024);

    std::vector<double> runs;
    QSize outSize;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        const EnhancementOutcome out = enhanceOnWorker(EnhancementJob { photo, {} });
        if (!out.bytes) {
            std::printf("  enhancement failed: %s %s\n", qPrintable(out.error.value_or(QString())),
                bench::notMeasured());
            return bench::exitCode();
        }
        const PhotoQualityReport report = analysePhotoQuality(*out.bytes);
        runs.push_back(double(t.nsecsElapsed()) / 1e6);
        outSize = QImage::fromData(*out.bytes).size();
        if (i == 0)
            std::printf("  grade %d/100 (%c): %s\n", report.total, report.gradeLetter().toLatin1(),
                qPrintable(report.verdict));
    }
    std::sort(runs.begin(), runs.end());
    const double median = runs[runs.size() / 2];
    std::printf("  output %dx%d\n", outSize.width(), outSize.height());
    std::printf("  enhance + grade median %.0f ms (target <= 3000 ms of the reading's 90000 ms) "
                "%s\n",
        median, bench::verdict(median <= 3000.0));
    return bench::exitCode();
}
