#pragma once

// The microphone the voice screens of this program record with. Recording goes through the
// platform's speech seam, which Windows offers; where a computer has none (Linux, macOS) the
// program has no microphone and the voice screens offer an audio file instead. Tests put in a
// device of their own.
//
//   const std::shared_ptr<AudioCaptureDevice> mic = programMicrophone(); // none: no recording

#include <functional>
#include <memory>

namespace kp {

class AudioCaptureDevice;

/// A new device for one voice screen, or none where this computer cannot record.
std::shared_ptr<AudioCaptureDevice> programMicrophone();
/// Replaces the device maker (tests); an empty function restores the program's.
void setProgramMicrophoneFactory(std::function<std::shared_ptr<AudioCaptureDevice>()> factory);

} // namespace kp
