#pragma once

// A microphone for the voice tests: the permission as set, and on stop the given bytes written
// into the recording's file, counting what it was asked.

#include "features/smart_entry/audio_capture_device.h"

#include <QFile>

namespace kp::test {

class FakeMicrophone : public AudioCaptureDevice
{
public:
    bool permitted = true;
    QByteArray recorded = "fake-aac-bytes";
    int starts = 0;
    int stops = 0;
    int cancels = 0;
    QString path;

    QCoro::Task<bool> hasPermission() override { co_return permitted; }
    Result<> start(const QString &filePath) override
    {
        ++starts;
        path = filePath;
        return Success();
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        ++stops;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(recorded);
        f.close();
        const QString written = path; // a copy: co_return moves what it is given
        co_return written;
    }
    void cancel() override { ++cancels; }
    void report(double dbfs) { emit levelMeasured(dbfs); }
};

} // namespace kp::test
