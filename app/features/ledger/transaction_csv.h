#pragma once

// The ledger list as a CSV file a spreadsheet opens as it is: UTF-8 with a byte-order mark (so
// Excel reads "ş" and "₺" right), ";" between fields (the list separator of a Turkish Excel),
// the header and the kind names in the app's language, amounts with two decimals and the
// language's decimal mark and no grouping. Text that would break a row or run as a formula in
// the spreadsheet is made harmless.

#include "database/rows/sale.h"
#include "database/sqlite_connection.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kp {

/// One text field as written: a field that starts with "=", "+", "-", "@", a tab or a carriage
/// return gets a leading "'" (a spreadsheet never runs it as a formula); a field holding ";", a
/// double quote, a line feed or a carriage return is put between double quotes with every double
/// quote doubled.
QString csvTextField(const QString &text);

/// An amount with exactly two decimals, no grouping, "," as the decimal mark in Turkish ("tr")
/// and "." otherwise.
QString csvAmount(double amount, const QString &language);

/// The whole file: the byte-order mark, the header line, then one line per sale in the given
/// order (date, number, kind, total, paid, note), each ended by a line feed.
QByteArray transactionsCsv(const QList<db::Sale> &sales, const QString &language);

/// The rows an export writes: the business's live ledger rows, of one customer and of one kind
/// when given.
struct TransactionCsvFilter
{
    QString businessId;
    std::optional<QString> customerId;
    std::optional<QString> saleType;
};

/// The same file for every row of the filter, newest first (as the list shows them), read and
/// written in one pass on the database thread: the rows are read off the ledger's date index
/// column by column and never become records, so the file costs about what reading its rows
/// costs. Runs on the caller's connection (a database-thread job).
QByteArray transactionsCsv(
    db::SqliteConnection &c, const TransactionCsvFilter &filter, const QString &language);

/// "islemler_<customer>" for a customer's list (name not blank), else "veresiye_islemleri",
/// made safe, then "_" + yyyyMMdd_HHmm (local time) + ".csv".
QString transactionsCsvFileName(const QString &customerName, const QDateTime &now);

} // namespace kp
