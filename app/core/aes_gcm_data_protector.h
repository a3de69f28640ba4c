#pragma once

// The data-protection stand-in where the platform has none: AES-256-GCM under a 32-byte
// sealing key drawn from the system's CSPRNG the first time it is needed and kept in a file
// that only the user may read (0600, in a 0700 folder). The entropy is the authenticated
// associated data, so a form sealed for one purpose never opens for another.
//
// Sealed form: "KPS1" | 12-byte random nonce | ciphertext | 16-byte tag.

#include "core/data_protector.h"

namespace kp {

class AesGcmDataProtector : public DataProtector
{
public:
    /// Uses the given 32-byte key; throws std::invalid_argument for another length.
    explicit AesGcmDataProtector(QByteArray sealingKey);
    ~AesGcmDataProtector() override;

    /// Reads the user's sealing key from the file, making it (random, mode 0600) when the file
    /// does not exist. A file of the wrong size is refused rather than replaced: replacing it
    /// would lock away everything sealed under the old key. Throws ProtectionError.
    static std::shared_ptr<AesGcmDataProtector> fromKeyFile(const QString &path);

    QByteArray protect(const QByteArray &data, const QByteArray &entropy) const override;
    QByteArray unprotect(const QByteArray &protectedData, const QByteArray &entropy) const override;

private:
    QByteArray m_key;
};

} // namespace kp
