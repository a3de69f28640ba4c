#pragma once

// Asking the computer to confirm that its user is at the keyboard (Windows Hello: a PIN, a
// face or a fingerprint) before the ledger is shown. The app lock is the only caller.
//
//   const bool passed = co_await authenticator.authenticate(translate("Kalvoren+ kilidini açın"));
//
// Both calls answer false on a platform error; the prompt's look and its own error dialogs are
// the platform's.

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kp {

class DeviceAuthenticator
{
public:
    virtual ~DeviceAuthenticator() = default;
    /// Whether this computer can authenticate its user at all.
    virtual QCoro::Task<bool> isSupported() = 0;
    /// Shows the platform's prompt with the reason; true when the user passed. Any device
    /// credential counts (not biometrics only).
    virtual QCoro::Task<bool> authenticate(QString reason) = 0;
};

/// The authenticator of the platform the program runs on. Builds without a device
/// authentication service (Linux) answer that none is supported and never pass anybody.
std::shared_ptr<DeviceAuthenticator> platformDeviceAuthenticator();

} // namespace kp
