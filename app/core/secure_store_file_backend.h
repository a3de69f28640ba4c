#pragma once

// SecureStore's storage where the desktop offers no secret service: one file per key in a
// folder only the user can enter (0700), each value sealed by the platform's DataProtector
// (AES-256-GCM under the user's own key, or DPAPI on Windows) with the key's name as entropy,
// so a file renamed to another key does not open. File names are the hex form of the key's
// UTF-8 bytes: any key text is a safe name, and the names can be listed back.
// Writes go to a temporary file that is flushed and then renamed over the old value.

#include "core/data_protector.h"
#include "core/secure_store_backend.h"

#include <memory>

namespace kp {

class SecureStoreFileBackend : public SecureStoreBackend
{
public:
    SecureStoreFileBackend(QString folder, std::shared_ptr<DataProtector> protector);

    std::optional<QString> read(const QString &key) override;
    void write(const QString &key, const QString &value) override;
    void remove(const QString &key) override;
    QStringList keys() override;

    QString folder() const { return m_folder; }
    /// The file that holds the key's sealed value.
    QString fileFor(const QString &key) const;

private:
    void ensureFolder() const;

    QString m_folder;
    std::shared_ptr<DataProtector> m_protector;
};

} // namespace kp
