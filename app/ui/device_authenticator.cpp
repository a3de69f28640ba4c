#include "ui/device_authenticator.h"

namespace kp {

namespace {

/// A computer without a way to confirm its user: the lock can never be turned on here, so
/// nobody can be locked out of their own ledger.
class UnsupportedDeviceAuthenticator final : public DeviceAuthenticator
{
public:
    QCoro::Task<bool> isSupported() override { co_return false; }
    QCoro::Task<bool> authenticate(QString) override { co_return false; }
};

} // namespace

std::shared_ptr<DeviceAuthenticator> platformDeviceAuthenticator()
{
    return std::make_shared<UnsupportedDeviceAuthenticator>();
}

} // namespace kp
