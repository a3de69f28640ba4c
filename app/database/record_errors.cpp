/*
 * Builds the messages and codes of the record layer's errors, which carry fixed SQLite result
 * codes so that handlers of DbError can treat them alike.
 */
#include "database/record_errors.h"

#include <sqlite3.h>

namespace kp::db {

RowReadError::RowReadError(const QString &message)
    : DbError(SQLITE_MISMATCH, SQLITE_MISMATCH, message)
{ }

namespace {
QString invalidDataText(const QString &recordText, const QVector<WriteFailure> &failures)
{
    QString text = QStringLiteral("Sorry, ") + recordText
        + QStringLiteral(" cannot be used for that because: \n");
    for (const WriteFailure &f : failures)
        text += QStringLiteral("• ") + f.field + QStringLiteral(": ") + f.message
            + QLatin1Char('\n');
    return text;
}
} // namespace

// The base class is initialised before the member, so the message is built from the full list
// before that list is moved away.
InvalidDataError::InvalidDataError(const QString &recordText, QVector<WriteFailure> failures)
    : DbError(SQLITE_ERROR, SQLITE_ERROR, invalidDataText(recordText, failures))
    , m_failures(std::move(failures))
{ }

QString InvalidDataError::toString() const
{
    return QStringLiteral("InvalidDataException: ") + message();
}

} // namespace kp::db
