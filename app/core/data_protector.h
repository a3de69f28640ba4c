#pragma once

// Protection of small secrets for the current user, in the manner of Windows data protection:
// protect() turns bytes into an opaque form that only this user on this machine can turn back,
// bound to an optional entropy (a copy protected under one entropy does not unprotect under
// another). Windows uses DPAPI; elsewhere the bytes are sealed with AES-256-GCM under a random
// key of the user's own, never under a constant built into the program.

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

namespace kp {

/// A failed protect or unprotect: the platform's error code (0 when there is none) and a text
/// that never contains the protected bytes.
class ProtectionError : public std::runtime_error
{
public:
    ProtectionError(const QString &message, long code = 0)
        : std::runtime_error(message.toStdString())
        , m_code(code)
    { }
    long code() const { return m_code; }

private:
    long m_code;
};

class DataProtector
{
public:
    virtual ~DataProtector() = default;
    /// The protected form of data under the entropy; throws ProtectionError.
    virtual QByteArray protect(const QByteArray &data, const QByteArray &entropy) const = 0;
    /// The plain bytes of a protected form made under the same entropy; throws ProtectionError
    /// when the form is damaged, foreign or was made under another entropy.
    virtual QByteArray unprotect(
        const QByteArray &protectedData, const QByteArray &entropy) const = 0;

    /// The platform's protector: DPAPI on Windows; elsewhere AES-256-GCM under the user's
    /// sealing key kept in the per-user configuration folder. The key is loaded on first use;
    /// when it can be neither read nor made, that use throws ProtectionError (and the next one
    /// tries again), so making the protector never fails.
    static std::shared_ptr<DataProtector> platform();
};

} // namespace kp
