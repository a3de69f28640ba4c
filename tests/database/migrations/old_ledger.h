#pragma once

// Ledgers in the shapes that earlier releases left behind, made with this library at test
// time: the current schema is created and then stripped back to what version N had (tables
// and columns that later versions added are taken out, tables that later versions dropped
// are put back), and user_version is set to N.

#include "database/sqlite_connection.h"

#include <QByteArray>
#include <QString>

namespace kp::test {

/// Turns an empty database into a ledger of the given version (9 to 24).
void makeLedgerAtVersion(kp::db::SqliteConnection &c, int version);

/// Turns an empty database into a version-5 ledger: the few tables of that release, all with
/// a needs_sync column, and no notes table.
void makeVersion5Ledger(kp::db::SqliteConnection &c);

/// Takes a column out of a table of an empty ledger (SQLite has no DROP COLUMN): the table is
/// created again from its current statement without that column, with its indexes.
void removeColumn(kp::db::SqliteConnection &c, const QString &table, const QString &column);

/// The ledger's content in a comparable form: user_version, every schema entry's SQL and
/// every row of every table.
QString contentDump(kp::db::SqliteConnection &c);

/// The bytes of a file.
QByteArray fileBytes(const QString &path);

} // namespace kp::test
