#pragma once

// A session store in memory, for backend clients of tests and benchmarks: what a signed-in
// client keeps lives as long as the store.

#include "backend_client/session_store.h"

#include <QHash>

namespace kp::test {

class MemorySessionStore : public SessionStore
{
public:
    QCoro::Task<std::optional<QString>> readItem(QString key) override
    {
        if (!m_items.contains(key))
            co_return std::nullopt;
        co_return m_items.value(key);
    }
    QCoro::Task<void> writeItem(QString key, QString value) override
    {
        m_items.insert(key, value);
        co_return;
    }
    QCoro::Task<void> removeItem(QString key) override
    {
        m_items.remove(key);
        co_return;
    }
    QHash<QString, QString> m_items;
};

} // namespace kp::test
