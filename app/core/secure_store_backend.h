#pragma once

// The storage under SecureStore: short secret texts by key. Implementations throw on failure;
// SecureStore turns every error into a result.

#include <QString>
#include <QStringList>

#include <optional>

namespace kp {

class SecureStoreBackend
{
public:
    virtual ~SecureStoreBackend() = default;
    /// The stored value, or none when the key holds nothing.
    virtual std::optional<QString> read(const QString &key) = 0;
    /// Stores the value durably, replacing any earlier one.
    virtual void write(const QString &key, const QString &value) = 0;
    /// Forgets the key; a key that holds nothing is no error.
    virtual void remove(const QString &key) = 0;
    /// Every key that holds a value.
    virtual QStringList keys() = 0;
};

} // namespace kp
