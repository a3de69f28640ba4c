#pragma once

// The list's name order as bytes. Names are listed in the Turkish alphabet's order (the
// "TURKCE" collation of every connection: Ç after C, Ş after S, İ and I apart, a tie broken by
// the names' code units); nameSortKey() writes a name as a key whose byte order is exactly that
// order, so a statement can sort names by a plain BLOB comparison instead of calling the
// collation for every pair. The SQL function "name_sort_key(text)" gives the same key inside a
// query (NULL for NULL).

#include <QByteArray>
#include <QStringView>

namespace kp::db {

/// A key of the name: for any two names a and b, comparing their keys byte by byte (a shorter
/// key that is the other's start first, as SQLite compares BLOBs) answers as the "TURKCE"
/// collation compares a and b, and the keys are equal exactly when the names are.
QByteArray nameSortKey(QStringView name);

} // namespace kp::db
