/*
 * Reads the public schema from PostgreSQL's system catalogs into two hashes and answers lookups by
 * name from them. load reads the columns first, because primary keys and read masks are added to
 * the table entries they create, and the functions last. A failed query ends it with the message
 * in error and whatever was read so far still in place. The lookups return pointers into the
 * hashes, or null for an unknown name, so another load makes earlier pointers invalid.
 */
#include "schema_catalog.h"

#include "pg.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kpb {

// Compares case and all, and gives null for an unknown name. The pointer lasts only while the list
// of columns is unchanged.
const ColumnInfo *TableInfo::column(const QString &name) const
{
    for (const ColumnInfo &c : columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Text that is not a JSON array gives an empty list.
static QStringList jsonTexts(const QByteArray &json)
{
    QStringList out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array())
        out.append(v.toString());
    return out;
}

bool SchemaCatalog::load(PgConnection &c, QString *error)
{
    PgError e;
    auto fail = [&] {
        if (error)
            *error = e.message;
        return false;
    };
    m_tables.clear();
    m_functions.clear();
    // The tests on a.attnum and attisdropped leave out system columns and dropped ones. Sorting by
    // attnum keeps the declared order, which is also the order of a request that selects no
    // columns.
    auto columns = c.exec(
        "SELECT c.relname, c.relkind = 'v', a.attname, format_type(a.atttypid, a.atttypmod)"
        "  FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
        "  JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped"
        " WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v')"
        " ORDER BY c.relname, a.attnum",
        {}, &e);
    if (!columns)
        return fail();
    for (int i = 0; i < columns->rows(); ++i) {
        // There is one row per column, so the first row of a table creates its entry and the later
        // ones extend it.
        TableInfo &t = m_tables[columns->text(i, 0)];
        t.name = columns->text(i, 0);
        t.isView = columns->text(i, 1) == QStringLiteral("t");
        t.columns.append({ columns->text(i, 2), columns->text(i, 3) });
    }
    // The ordinality keeps the columns of a composite key in key order, which can differ from
    // their order in the table.
    auto keys = c.exec("SELECT c.relname, a.attname"
                       "  FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid"
                       "  JOIN pg_namespace n ON n.oid = c.relnamespace"
                       "  JOIN LATERAL unnest(i.indkey) WITH ORDINALITY k(attnum, ord) ON true"
                       "  JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum"
                       " WHERE n.nspname = 'public' AND i.indisprimary ORDER BY c.relname, k.ord",
        {}, &e);
    if (!keys)
        return fail();
    for (int i = 0; i < keys->rows(); ++i)
        m_tables[keys->text(i, 0)].primaryKey.append(keys->text(i, 1));
    auto masks = c.exec("SELECT table_name, column_name, expression FROM kp.read_masks", {}, &e);
    if (!masks)
        return fail();
    for (int i = 0; i < masks->rows(); ++i) {
        // find is used because the index operator would create an entry without columns for a mask
        // on an unknown table.
        auto it = m_tables.find(masks->text(i, 0));
        if (it == m_tables.end())
            continue;
        for (ColumnInfo &column : it->columns)
            if (column.name == masks->text(i, 1))
                column.readExpression = masks->text(i, 2);
    }
    auto functions
        = c.exec("SELECT p.proname, array_to_json(coalesce(p.proargnames, '{}')),"
                 "       (SELECT coalesce(json_agg(format_type(t, NULL) ORDER BY o), '[]')"
                 "          FROM unnest(p.proargtypes) WITH ORDINALITY u(t, o)),"
                 "       p.pronargdefaults, p.proretset, format_type(p.prorettype, NULL)"
                 "  FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
                 " WHERE n.nspname = 'public' AND p.prokind = 'f' ORDER BY p.proname, p.oid",
            {}, &e);
    if (!functions)
        return fail();
    for (int i = 0; i < functions->rows(); ++i) {
        const QString name = functions->text(i, 0);
        // Rows are sorted by name and then oid, so the overload with the lowest oid is kept.
        if (m_functions.contains(name))
            continue; // one entry per name; overloads are not offered
        FunctionInfo f;
        f.name = name;
        f.argTypes = jsonTexts(functions->value(i, 2));
        // proargnames also names output arguments, while proargtypes covers the inputs only. With
        // inputs declared first, cutting to the number of types drops the outputs: f(a int, OUT b
        // int) keeps just a. argTypes must therefore be filled before this line.
        f.argNames = jsonTexts(functions->value(i, 1)).mid(0, f.argTypes.size());
        f.defaults = functions->text(i, 3).toInt();
        f.returnsSet = functions->text(i, 4) == QStringLiteral("t");
        f.returnType = functions->text(i, 5);
        m_functions.insert(name, f);
    }
    return true;
}

const TableInfo *SchemaCatalog::table(const QString &name) const
{
    auto it = m_tables.constFind(name);
    return it == m_tables.constEnd() ? nullptr : &*it;
}

const FunctionInfo *SchemaCatalog::function(const QString &name) const
{
    auto it = m_functions.constFind(name);
    return it == m_functions.constEnd() ? nullptr : &*it;
}

QStringList SchemaCatalog::tableNames() const
{
    QStringList names = m_tables.keys();
    // The hash returns its keys in no fixed order.
    names.sort();
    return names;
}

} // namespace kpb
