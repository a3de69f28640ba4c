/*
 * Maps each family name to the function that builds its statements. These functions run only when
 * registeredListStatements is called.
 */
#include "database/list_statements.h"

#include <map>

namespace kp::db {

namespace {

std::map<QString, ListStatementFamily::Forms> &families()
{
    // Built on first call, so registrars in other source files may run in any initialization
    // order.
    static std::map<QString, ListStatementFamily::Forms> all;
    return all;
}

} // namespace

ListStatementFamily::ListStatementFamily(QString name, Forms forms)
{
    families().insert_or_assign(std::move(name), std::move(forms));
}

QVector<ListStatement> registeredListStatements()
{
    QVector<ListStatement> all;
    for (const auto &[name, forms] : families()) {
        for (ListStatement statement : forms()) {
            statement.name = statement.name.isEmpty() ? name : name + u' ' + statement.name;
            all.append(std::move(statement));
        }
    }
    return all;
}

} // namespace kp::db
