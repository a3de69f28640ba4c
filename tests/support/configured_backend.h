#pragma once

// A backend client that says an address is configured (every call still fails as the
// unconfigured one does), installed for one scope: the account-less cap and the prompts to
// open an account apply only where an account can be opened.

#include "backend_client/backend_client.h"

namespace kp::test {

class ConfiguredBackend : public UnconfiguredBackendClient
{
public:
    bool isConfigured() const override { return true; }
};

/// Installs a ConfiguredBackend as the process-wide client until the end of its scope.
class ConfiguredBackendScope
{
public:
    ConfiguredBackendScope() { BackendClient::setInstance(&m_client); }
    ~ConfiguredBackendScope() { BackendClient::setInstance(nullptr); }
    ConfiguredBackendScope(const ConfiguredBackendScope &) = delete;
    ConfiguredBackendScope &operator=(const ConfiguredBackendScope &) = delete;

private:
    ConfiguredBackend m_client;
};

} // namespace kp::test
