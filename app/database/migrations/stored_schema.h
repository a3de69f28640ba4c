#pragma once

// What the file keeps of the device-only tables and triggers that each opening makes anew
// when they differ from the program's own statements (the customers' kept totals, the overdue
// change log).
//
//   if (!standsAsWritten(c, QStringLiteral("table"), { { name, create } }) || …) rebuild();

#include "database/sqlite_connection.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace kp::db {

/// Objects of one type by name, each with its CREATE statement exactly as the file keeps it.
using SchemaStatements = QList<std::pair<QString, QString>>;

/// The CREATE statement the file keeps for the object of that type and name; empty without one.
QString storedSchemaSql(SqliteConnection &c, const QString &type, const QString &name);

/// Whether every object of the type stands in the file with exactly its statement.
bool standsAsWritten(SqliteConnection &c, const QString &type, const SchemaStatements &objects);

/// The objects' names, in their order.
QStringList schemaNames(const SchemaStatements &objects);

} // namespace kp::db
