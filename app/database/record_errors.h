#pragma once

// The two failures of the record layer. Both are DbErrors, so a repository that turns DbError
// into a Failure at its boundary handles them too.

#include "database/sqlite_connection.h"

#include <QString>
#include <QVector>

namespace kp::db {

/// A result row could not be read into a record: a column that admits no null held none (or
/// was missing), or a stored value could not be read as its column's kind. No record is made.
class RowReadError : public DbError
{
public:
    explicit RowReadError(const QString &message);
};

/// One failure of the write check: the field name and the reason.
struct WriteFailure
{
    QString field;
    QString message;
    bool operator==(const WriteFailure &) const = default;
};

/// The write check refused a record; nothing was written. message() is "Sorry, <record> cannot
/// be used for that because: \n" followed by one "• field: reason\n" line per failure.
class InvalidDataError : public DbError
{
public:
    InvalidDataError(const QString &recordText, QVector<WriteFailure> failures);
    const QVector<WriteFailure> &failures() const { return m_failures; }
    /// "InvalidDataException: " followed by message().
    QString toString() const;

private:
    QVector<WriteFailure> m_failures;
};

} // namespace kp::db
