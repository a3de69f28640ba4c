/*
 * Turns a failed statement or a refusal into the JSON error reply callers read. fromPgError picks
 * the HTTP status from the SQLSTATE and fills an ApiError, whose reply() writes the body;
 * errorReply is the short way for errors that do not come from the database. isRetryable reads the
 * same SQLSTATE to tell whether running the transaction again can help.
 */
#include "api_error.h"

#include "pg.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kpb {

HttpReply ApiError::reply() const
{
    auto orNull = [](const QString &s) { return s.isEmpty() ? QJsonValue() : QJsonValue(s); };
    QJsonObject o { { QStringLiteral("code"), code }, { QStringLiteral("message"), message },
        { QStringLiteral("details"), orNull(details) }, { QStringLiteral("hint"), orNull(hint) } };
    HttpReply r;
    r.status = status;
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}

ApiError fromPgError(const PgError &e, bool anonymous)
{
    ApiError out { 500, e.sqlState, e.message, e.detail, e.hint };
    const QString &s = e.sqlState;
    // Exact codes come before the class prefixes: 23503 and 23505 answer 409 here, while another
    // class 23 code such as 23502 falls through to the "23" prefix and answers 400.
    if (s == QStringLiteral("23503") || s == QStringLiteral("23505") || s == QStringLiteral("40001")
        || s == QStringLiteral("40P01") || s == QStringLiteral("55000"))
        out.status = 409; // 55000: the row is no longer in a state that allows the change
    else if (s == QStringLiteral("42501"))
        out.status = anonymous ? 401 : 403;
    else if (s == QStringLiteral("42883") || s == QStringLiteral("42P01"))
        out.status = 404;
    else if (s.startsWith(QStringLiteral("22")) || s.startsWith(QStringLiteral("23"))
        || s == QStringLiteral("42703") || s == QStringLiteral("P0001")
        || s == QStringLiteral("42804"))
        out.status = 400;
    else if (s.startsWith(QStringLiteral("08")) || s == QStringLiteral("57P01")
        || s == QStringLiteral("53300"))
        out.status = 503;
    return out;
}

HttpReply jsonValueReply(int status, const QJsonValue &value)
{
    HttpReply r;
    r.status = status;
    // A value that is neither array nor object gives {}, since toObject() then returns an empty
    // object.
    r.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return r;
}

HttpReply errorReply(int status, const QString &code, const QString &message)
{
    return ApiError { status, code, message, {}, {} }.reply();
}

bool isRetryable(const PgError &e)
{
    return e.sqlState == QStringLiteral("40001") || e.sqlState == QStringLiteral("40P01");
}

} // namespace kpb
