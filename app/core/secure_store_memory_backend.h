#pragma once

// An in-memory SecureStore backend for tests: counts reads and writes and can be told to fail,
// so callers' handling of a store that does not answer can be tested.

#include "core/secure_store_backend.h"

#include <QHash>

#include <stdexcept>

namespace kp {

class MemorySecureStoreBackend : public SecureStoreBackend
{
public:
    std::optional<QString> read(const QString &key) override
    {
        ++readCount;
        if (failReads)
            throw std::runtime_error("secure store read refused");
        if (!m_values.contains(key))
            return std::nullopt;
        return m_values.value(key);
    }
    void write(const QString &key, const QString &value) override
    {
        ++writeCount;
        if (failWrites)
            throw std::runtime_error("secure store write refused");
        m_values.insert(key, value);
    }
    void remove(const QString &key) override
    {
        if (failWrites)
            throw std::runtime_error("secure store delete refused");
        m_values.remove(key);
    }
    QStringList keys() override { return m_values.keys(); }

    bool failReads = false;
    bool failWrites = false;
    int readCount = 0;
    int writeCount = 0;

private:
    QHash<QString, QString> m_values;
};

} // namespace kp
