#pragma once

// The schema migrations: the SQL files built into the program (from server/sql), applied
// in the order of their number, each once, recorded in kp_meta.schema_versions. A database
// made by a newer gateway is refused rather than served with a schema this gateway does not
// know.

#include <QList>
#include <QString>

namespace kpb {

class PgConnection;

struct Migration
{
    int version = 0;
    QString name {};
    QByteArray sql {};
};

/// The built-in migrations in order.
QList<Migration> builtInMigrations();

/// Applies what is missing, under a lock so that gateways starting together do not race.
/// False with a message when a file fails or the database is newer than this program.
bool migrate(PgConnection &connection, QString *error,
    const QList<Migration> &migrations = builtInMigrations());

} // namespace kpb
