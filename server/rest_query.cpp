/*
 * Turns the decoded query string of a table request into SQL fragments in two stages.
 * parseRestQuery sorts the items by name into a RestQuery, with filters as a tree of Conditions,
 * and knows nothing of the table. SqlBuilder then walks that result against one TableInfo, where
 * unknown columns fail, and appends the values to a parameter list that its methods share.
 * Placeholder numbers come from that list's length, so the fragments and the list belong to one
 * statement. Both stages stop at the first error and report it through the ApiError argument.
 */
#include "rest_query.h"

#include <QRegularExpression>

namespace kpb {

namespace {

ApiError badQuery(const QString &message, const QString &details = {})
{
    return { 400, QStringLiteral("PGRST100"), message, details, {} };
}

const QStringList reservedNames { QStringLiteral("select"), QStringLiteral("order"),
    QStringLiteral("limit"), QStringLiteral("offset"), QStringLiteral("on_conflict"),
    QStringLiteral("columns") };

// Maps a filter's operator word to its SQL operator. parseLeaf uses the keys to accept a word and
// SqlBuilder::condition uses the values, so both follow from one entry. "in" and "is" are absent
// because both places handle them before the lookup.
const QHash<QString, QByteArray> &comparisons()
{
    static const QHash<QString, QByteArray> ops {
        { QStringLiteral("eq"), "=" },
        { QStringLiteral("neq"), "<>" },
        { QStringLiteral("gt"), ">" },
        { QStringLiteral("gte"), ">=" },
        { QStringLiteral("lt"), "<" },
        { QStringLiteral("lte"), "<=" },
        { QStringLiteral("like"), "LIKE" },
        { QStringLiteral("ilike"), "ILIKE" },
    };
    return ops;
}

// A value inside a logic tree or an "in" list may stand between double quotes, with a
// backslash escaping the next character; unquoted values are taken as they are.
QString unquote(const QString &text)
{
    // A lone quote, or text quoted at one end only, comes back unchanged with its quote.
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return text;
    QString out;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        // The bound stops short of the closing quote, so a backslash right before it stays as a
        // literal backslash.
        if (text[i] == QLatin1Char('\\') && i + 2 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// Reads "op.value" or "not.op.value" into a leaf. Whether the column exists is not checked here;
// SqlBuilder::column does that. quotedValues is true inside logic trees, where quotes are
// delimiters, and false for a top-level filter, where they belong to the value.
bool parseLeaf(const QString &column, const QString &expression, bool quotedValues, Condition *out,
    ApiError *error)
{
    QString rest = expression;
    out->kind = Condition::Kind::leaf;
    out->column = column;
    // One "not." is taken off. In not.not.eq.1 the second "not" becomes the operator and is
    // refused as unknown.
    if (rest.startsWith(QStringLiteral("not."))) {
        out->negate = true;
        rest = rest.mid(4);
    }
    // Splits at the first dot only: eq.3.14 gives the operator eq and the value 3.14. A dot at
    // position 0 means an empty operator and is refused like a missing dot.
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    if (dot <= 0) {
        *error = badQuery(
            QStringLiteral("\"%1\" is not a filter of the form operator.value").arg(expression));
        return false;
    }
    out->op = rest.left(dot);
    const QString value = rest.mid(dot + 1);
    if (out->op == QStringLiteral("in")) {
        if (!value.startsWith(QLatin1Char('(')) || !value.endsWith(QLatin1Char(')'))) {
            *error = badQuery(QStringLiteral("an \"in\" filter needs a list in parentheses"));
            return false;
        }
        // List items are unquoted even in a top-level filter, because commas separate them:
        // in.("a,b",c) gives the items a,b and c.
        const QString inner = value.mid(1, value.size() - 2);
        // splitTopLevel would turn an empty text into one empty item, so in.() is kept out of it
        // and leaves the list empty.
        if (!inner.isEmpty())
            for (const QString &item : splitTopLevel(inner))
                out->list.append(unquote(item));
        return true;
    }
    if (out->op == QStringLiteral("is")) {
        // These words must match the table of tests in SqlBuilder::condition; one accepted here
        // but absent there would produce SQL with no test after the column.
        static const QStringList allowed { QStringLiteral("null"), QStringLiteral("not_null"),
            QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("unknown") };
        if (!allowed.contains(value.toLower())) {
            *error
                = badQuery(QStringLiteral("\"is\" takes null, not_null, true, false or unknown"));
            return false;
        }
        // Stored in lower case because SqlBuilder::condition looks it up among lower-case keys.
        out->value = value.toLower();
        return true;
    }
    if (!comparisons().contains(out->op)) {
        *error = badQuery(QStringLiteral("unknown operator \"%1\"").arg(out->op));
        return false;
    }
    out->value = quotedValues ? unquote(value) : value;
    return true;
}

// Declared ahead because parseTreeElement and parseLogic call each other.
bool parseLogic(const QString &kindName, const QString &body, bool negate, int depth,
    Condition *out, ApiError *error);

// Whether every parenthesis outside double quotes is closed in order and every quote ends.
bool balanced(const QString &text)
{
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // quoted stretch.
            if (ch == QLatin1Char('\\'))
                ++i;
            else if (ch == QLatin1Char('"'))
                quoted = false;
        } else if (ch == QLatin1Char('"')) {
            quoted = true;
        } else if (ch == QLatin1Char('(')) {
            ++depth;
        } else if (ch == QLatin1Char(')') && --depth < 0) {
            // Leaving at the first unmatched ")" enforces the order: "a)(b" has as many opening as
            // closing parentheses but is refused.
            return false;
        }
    }
    return depth == 0 && !quoted;
}

// One element of a logic tree: "col.op.value", "and(...)", "or(...)", "not.and(...)".
bool parseTreeElement(const QString &element, int depth, Condition *out, ApiError *error)
{
    QString text = element;
    bool negate = false;
    // "not." is taken off here only before a group. A plain condition carries it after the column,
    // as in age.not.gt.5, and parseLeaf deals with it.
    if (text.startsWith(QStringLiteral("not.and(")) || text.startsWith(QStringLiteral("not.or("))) {
        negate = true;
        text = text.mid(4);
    }
    for (const QString &kind : { QStringLiteral("and"), QStringLiteral("or") }) {
        if (text.startsWith(kind + QLatin1Char('(')) && text.endsWith(QLatin1Char(')')))
            return parseLogic(kind, text.mid(kind.size() + 1, text.size() - kind.size() - 2),
                negate, depth + 1, out, error);
    }
    // The text before the first dot is the column and the rest is the filter: age.gte.18 gives age
    // and gte.18.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot <= 0) {
        *error = badQuery(QStringLiteral("\"%1\" is not a condition").arg(element));
        return false;
    }
    return parseLeaf(text.left(dot), text.mid(dot + 1), true, out, error);
}

// Fills out with one group by splitting body, the text between the group's parentheses, and
// parsing each part as a child. After a failure out may be half filled and must be discarded.
bool parseLogic(const QString &kindName, const QString &body, bool negate, int depth,
    Condition *out, ApiError *error)
{
    // The outermost group has depth 0, so 17 levels are accepted. The limit also bounds the
    // recursion of SqlBuilder::condition, which walks the same tree.
    if (depth > 16) {
        *error = badQuery(QStringLiteral("logic filters nest too deep"));
        return false;
    }
    out->kind = kindName == QStringLiteral("or") ? Condition::Kind::anyOf : Condition::Kind::allOf;
    out->negate = negate;
    const QStringList parts = splitTopLevel(body);
    // An empty body splits into one empty part, so it is the test for a blank body that catches
    // "or=()".
    if (parts.isEmpty() || body.trimmed().isEmpty()) {
        *error = badQuery(QStringLiteral("an empty %1 filter").arg(kindName));
        return false;
    }
    for (const QString &part : parts) {
        Condition child;
        // An empty part, such as a trailing comma leaves, has no dot and is refused as not being a
        // condition.
        if (!parseTreeElement(part, depth, &child, error))
            return false;
        out->children.append(child);
    }
    return true;
}

// Accepts 0 up to the largest signed 64-bit number. Empty text, other text and larger numbers fail
// the conversion and get the same error as a negative number; out is written only on success.
bool parseInteger(
    const QString &name, const QString &text, std::optional<qint64> *out, ApiError *error)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < 0) {
        *error = badQuery(QStringLiteral("\"%1\" must be a whole number of at least 0").arg(name));
        return false;
    }
    *out = v;
    return true;
}

} // namespace

QList<QPair<QString, QString>> decodeQueryItems(const QByteArray &encodedQuery)
{
    auto decode = [](QByteArray part) {
        // This must come before the percent decoding; the other way round, the plus from "%2B"
        // would turn into a space as well.
        part.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    };
    QList<QPair<QString, QString>> items;
    // Splitting comes before decoding, so an escaped "&" or "=" stays inside its item. Repeated
    // names are kept in order, which allows age=gte.1&age=lt.9.
    for (const QByteArray &pair : encodedQuery.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first "=" separates: a=eq.b=c gives the value eq.b=c.
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            items.append({ decode(pair), QString() });
        else
            items.append({ decode(pair.left(eq)), decode(pair.mid(eq + 1)) });
    }
    return items;
}

// The items keep their quotes and backslashes, which unquote needs later. Three top-level commas
// give four items, and empty text gives one empty item.
QStringList splitTopLevel(const QString &text)
{
    QStringList out;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            current += ch;
            // The escaped character is copied together with its backslash, so that it is not
            // examined as a closing quote.
            if (ch == QLatin1Char('\\') && i + 1 < text.size())
                current += text[++i];
            else if (ch == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (ch == QLatin1Char('"'))
            quoted = true;
        else if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')'))
            --depth;
        else if (ch == QLatin1Char(',') && depth == 0) {
            out.append(current);
            current.clear();
            continue;
        }
        current += ch;
    }
    out.append(current);
    return out;
}

// Repeated select, order, on_conflict and filter items add up, while a later limit or offset
// replaces the earlier one.
std::optional<RestQuery> parseRestQuery(
    const QList<QPair<QString, QString>> &items, ApiError *error)
{
    RestQuery q;
    for (const auto &[name, value] : items) {
        if (name == QStringLiteral("select")) {
            // select=* leaves the list empty, which SqlBuilder::columns reads as every column.
            if (value.trimmed() != QStringLiteral("*"))
                for (const QString &c : value.split(QLatin1Char(',')))
                    if (!c.trimmed().isEmpty() && c.trimmed() != QStringLiteral("*"))
                        q.select.append(c.trimmed());
        } else if (name == QStringLiteral("order")) {
            for (const QString &term : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QStringList parts = term.split(QLatin1Char('.'));
                // The first part is the column and the others are modifiers in free order, the
                // last of a conflicting pair winning: created.desc.nullslast sorts created
                // descending with nulls last.
                OrderTerm t { parts[0] };
                for (qsizetype i = 1; i < parts.size(); ++i) {
                    const QString &p = parts[i];
                    if (p == QStringLiteral("asc"))
                        t.ascending = true;
                    else if (p == QStringLiteral("desc"))
                        t.ascending = false;
                    else if (p == QStringLiteral("nullsfirst"))
                        t.nullsFirst = true;
                    else if (p == QStringLiteral("nullslast"))
                        t.nullsFirst = false;
                    else {
                        *error = badQuery(QStringLiteral("unknown order modifier \"%1\"").arg(p));
                        return std::nullopt;
                    }
                }
                q.order.append(t);
            }
        } else if (name == QStringLiteral("limit")) {
            if (!parseInteger(name, value, &q.limit, error))
                return std::nullopt;
        } else if (name == QStringLiteral("offset")) {
            if (!parseInteger(name, value, &q.offset, error))
                return std::nullopt;
        } else if (name == QStringLiteral("on_conflict")) {
            for (const QString &c : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                q.onConflict.append(c.trimmed());
        } else if (name == QStringLiteral("columns")) {
            continue; // the written columns are those of the body
        } else if (name == QStringLiteral("or") || name == QStringLiteral("and")
            || name == QStringLiteral("not.or") || name == QStringLiteral("not.and")) {
            const bool negate = name.startsWith(QStringLiteral("not."));
            const QString kind = negate ? name.mid(4) : name;
            // The text inside the outer parentheses must balance on its own. (a.eq.1),(b.eq.2)
            // begins and ends with the right characters, but its inside closes a parenthesis it
            // never opened.
            if (!value.startsWith(QLatin1Char('(')) || !value.endsWith(QLatin1Char(')'))
                || !balanced(value.mid(1, value.size() - 2))) {
                *error
                    = badQuery(QStringLiteral("\"%1\" needs its conditions in balanced parentheses")
                                   .arg(name));
                return std::nullopt;
            }
            Condition c;
            if (!parseLogic(kind, value.mid(1, value.size() - 2), negate, 0, &c, error))
                return std::nullopt;
            q.filters.append(c);
        } else {
            // Every other name is taken for a column, so a misspelt parameter ends as a malformed
            // filter here or as an unknown column in SqlBuilder.
            Condition c;
            if (!parseLeaf(name, value, false, &c, error))
                return std::nullopt;
            q.filters.append(c);
        }
    }
    return q;
}

std::optional<QByteArray> SqlBuilder::column(const QString &name, ApiError *error) const
{
    const ColumnInfo *info = m_table.column(name);
    if (!info) {
        *error = { 400, QStringLiteral("42703"),
            QStringLiteral("column %1.%2 does not exist").arg(m_table.name, name), {}, {} };
        return std::nullopt;
    }
    // Filters, ordering and output all come through here, so a masked column is replaced in each
    // of them; otherwise filtering or sorting on it would reveal the value that the output hides.
    if (!info->readExpression.isEmpty()) {
        QString expression = info->readExpression;
        expression.replace(QStringLiteral("$table"), QString::fromUtf8(quoteIdent(m_table.name)));
        // The parentheses keep the expression one operand when an operator or a cast follows it.
        return '(' + expression.toUtf8() + ')';
    }
    return quoteIdent(m_table.name) + '.' + quoteIdent(name);
}

// The number is the list's length after the append, so parameters already present are counted:
// with two in the list the next is $3. Entries must not be moved or removed once their placeholder
// is in the SQL.
QByteArray SqlBuilder::bind(const PgParam &value)
{
    m_params.append(value);
    return '$' + QByteArray::number(m_params.size());
}

// Writes one node and recurses into groups. Quoting aside, or=(a.eq.1,b.eq.2) on table t gives
// ((t.a = $1) OR (t.b = $2)). sql is set only on success.
bool SqlBuilder::condition(const Condition &c, QByteArray *sql, ApiError *error)
{
    QByteArray out;
    if (c.kind != Condition::Kind::leaf) {
        const QByteArray joiner = c.kind == Condition::Kind::anyOf ? " OR " : " AND ";
        QList<QByteArray> parts;
        for (const Condition &child : c.children) {
            QByteArray part;
            if (!condition(child, &part, error))
                return false;
            parts.append(part);
        }
        out = '(' + parts.join(joiner) + ')';
    } else {
        // Resolved before the operator is looked at, so an unknown column fails even where the SQL
        // would not use it, as with an empty list.
        const auto col = column(c.column, error);
        if (!col)
            return false;
        if (c.op == QStringLiteral("in")) {
            if (c.list.isEmpty()) {
                // SQL has no empty IN list. As a constant this matches no row, and negated it
                // matches every row, those with a null column included.
                out = "false";
            } else {
                QList<QByteArray> binds;
                for (const QString &v : c.list)
                    binds.append(bind(v.toUtf8()));
                out = *col + " IN (" + binds.join(", ") + ')';
            }
        } else if (c.op == QStringLiteral("is")) {
            // SQL takes keywords and not a parameter after IS, so the words come from this fixed
            // table instead of being bound.
            static const QHash<QString, QByteArray> tests { { QStringLiteral("null"), "IS NULL" },
                { QStringLiteral("not_null"), "IS NOT NULL" },
                { QStringLiteral("true"), "IS TRUE" }, { QStringLiteral("false"), "IS FALSE" },
                { QStringLiteral("unknown"), "IS UNKNOWN" } };
            out = *col + ' ' + tests.value(c.value);
        } else if (c.op == QStringLiteral("like") || c.op == QStringLiteral("ilike")) {
            QString pattern = c.value;
            // ab* becomes ab%. A "%" or "_" in the value keeps its own meaning as a wildcard.
            pattern.replace(QLatin1Char('*'), QLatin1Char('%'));
            // Case is Turkish whatever the database's default: "ı" matches "I", "i" matches "İ".
            const QByteArray collation
                = c.op == QStringLiteral("ilike") ? " COLLATE \"tr-TR-x-icu\"" : "";
            // The cast allows patterns on columns that are not text, such as numbers and dates.
            out = *col + "::text" + collation + ' ' + comparisons().value(c.op) + ' '
                + bind(pattern.toUtf8());
        } else {
            out = *col + ' ' + comparisons().value(c.op) + ' ' + bind(c.value.toUtf8());
        }
        // The parentheses give NOT the whole test to act on. A comparison with a null column stays
        // null when negated, so not.eq.5 does not return rows where the column is null.
        out = '(' + out + ')';
    }
    *sql = c.negate ? "NOT " + out : out;
    return true;
}

// The result is empty without filters and otherwise starts with a space, so it can be appended to
// a statement either way.
bool SqlBuilder::where(const QList<Condition> &filters, QByteArray *sql, ApiError *error)
{
    QList<QByteArray> parts;
    for (const Condition &c : filters) {
        QByteArray part;
        if (!condition(c, &part, error))
            return false;
        parts.append(part);
    }
    *sql = parts.isEmpty() ? QByteArray() : " WHERE " + parts.join(" AND ");
    return true;
}

bool SqlBuilder::orderBy(const QList<OrderTerm> &order, QByteArray *sql, ApiError *error)
{
    QList<QByteArray> parts;
    for (const OrderTerm &t : order) {
        const auto col = column(t.column, error);
        if (!col)
            return false;
        QByteArray part = *col + (t.ascending ? " ASC" : " DESC");
        // The condition asks whether the request gave a rule for nulls; the dereferenced value
        // says which one.
        if (t.nullsFirst)
            part += *t.nullsFirst ? " NULLS FIRST" : " NULLS LAST";
        parts.append(part);
    }
    *sql = parts.isEmpty() ? QByteArray() : " ORDER BY " + parts.join(", ");
    return true;
}

bool SqlBuilder::columns(const QStringList &select, QByteArray *sql, ApiError *error)
{
    QList<QByteArray> parts;
    QStringList names = select;
    // Listing the columns by name instead of writing "*" sends masked ones through column() too.
    if (names.isEmpty())
        for (const ColumnInfo &c : m_table.columns)
            names.append(c.name);
    for (const QString &name : names) {
        const auto col = column(name, error);
        if (!col)
            return false;
        // The alias gives a masked expression the plain column name in the result.
        parts.append(*col + " AS " + quoteIdent(name));
    }
    *sql = parts.join(", ");
    return true;
}

} // namespace kpb
