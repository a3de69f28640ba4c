#pragma once

// The error body every failed call answers: {"code","message","details","hint"} with the HTTP
// status that the database's error class stands for.

#include "http_types.h"

#include <QJsonValue>
#include <QString>

namespace kpb {

struct PgError;

struct ApiError
{
    int status = 500;
    QString code {};
    QString message {};
    QString details {};
    QString hint {};

    HttpReply reply() const;
};

/// The status of a database error: conflicts 409, bad values 400, refusals 403 (401 for an
/// anonymous caller), unknown functions 404, everything else 500.
ApiError fromPgError(const PgError &error, bool anonymous);

/// A JSON answer of an object or array.
HttpReply jsonValueReply(int status, const QJsonValue &value);
/// An error answer with a code and message only.
HttpReply errorReply(int status, const QString &code, const QString &message);

/// Whether the transaction may simply be run again (serialization failure, deadlock).
bool isRetryable(const PgError &error);

} // namespace kpb
