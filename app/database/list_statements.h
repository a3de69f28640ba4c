#pragma once

// The statements the app's lists read their pages with, gathered in one place so a check can
// ask SQLite how it plans each one: a list page must be read off an index that serves both its
// filter and its order and stop after the page, never read a whole table or sort its rows
// first. A repository registers each of its list statements once, built by the very function
// that builds it at run time, in every form its options give it (each order, with and without
// a filter), with sample values for its "?".
//
//   const db::ListStatementFamily kHistory(QStringLiteral("customer.history"), [] {
//       return QVector<db::ListStatement> { historyPage(QStringLiteral("b"), ...) };
//   });

#include <QString>
#include <QVariantList>
#include <QVector>

#include <functional>

namespace kp::db {

/// One list statement as it runs, and values for its "?" in order.
struct ListStatement
{
    /// The family and the form ("customers.list nameAsc individual").
    QString name;
    QString sql;
    QVariantList args;
};

/// Registers a family of list statements at program start (an object at namespace scope in the
/// repository's source).
class ListStatementFamily
{
public:
    using Forms = std::function<QVector<ListStatement>()>;
    ListStatementFamily(QString name, Forms forms);
};

/// Every registered list statement, each family's forms in its own order, families by name.
QVector<ListStatement> registeredListStatements();

} // namespace kp::db
