#pragma once

// Where the backend client keeps what must outlive the process: the serialised session and
// the PKCE code verifier of a password recovery under way. Implementations keep these sealed
// and never log the values.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kp {

class SessionStore
{
public:
    virtual ~SessionStore() = default;
    /// The value under the key, or none (also when the store cannot be read).
    virtual QCoro::Task<std::optional<QString>> readItem(QString key) = 0;
    virtual QCoro::Task<void> writeItem(QString key, QString value) = 0;
    virtual QCoro::Task<void> removeItem(QString key) = 0;
};

} // namespace kp
