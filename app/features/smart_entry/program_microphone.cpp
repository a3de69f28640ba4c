/*
 * Chooses the capture device by asking the replaceable factory first, then whether voice entry is
 * available, and only then building the Qt device.
 */
#include "features/smart_entry/program_microphone.h"

#include "features/ledger/new_entry_options.h"
#include "features/smart_entry/qt_audio_capture_device.h"

namespace kp {

namespace {

std::function<std::shared_ptr<AudioCaptureDevice>()> &factory()
{
    // Built on first use and shared by getter and setter; empty until a factory is set.
    static std::function<std::shared_ptr<AudioCaptureDevice>()> f;
    return f;
}

} // namespace

std::shared_ptr<AudioCaptureDevice> programMicrophone()
{
    if (factory())
        return factory()();
    if (!isVoiceEntryAvailable())
        return {};
    return std::make_shared<QtAudioCaptureDevice>();
}

void setProgramMicrophoneFactory(std::function<std::shared_ptr<AudioCaptureDevice>()> f)
{
    factory() = std::move(f);
}

} // namespace kp
