// The text form of REST requests: what each filter becomes and that no value character can
// leak into the query's own syntax.

#include "backend_client/rest_query_text.h"

#include <QJsonArray>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace kp;

// Checks the request texts in memory, with no client or gateway. restFilterText gives a filter's
// readable form, quoting strings where they sit inside a list or group. restQueryString places
// such texts into a percent-encoded query, which the tests decode again with QUrlQuery to compare
// the values. The method and the Prefer header are derived from the same request.
TEST(RestQueryText, FiltersTakeTheirWireForm)
{
    struct Case
    {
        RestFilter filter;
        QString expected;
    };
    // Inside a list or group a comma or bracket would end the value, so strings are quoted there,
    // with a backslash before each quote and backslash, while numbers stay bare. The last raw
    // string uses the delimiter q because its text contains a bracket followed by a quote, which
    // would end a plain one.
    const QList<Case> cases {
        { { "name", "eq", "a,b(c)\"d" }, "eq.a,b(c)\"d" }, // a top-level value is taken whole
        { { "sale_price", "gte", 10.5 }, "gte.10.5" },
        { { "sale_price", "lt", 3 }, "lt.3" },
        { { "is_active", "eq", true }, "eq.true" },
        { { "deleted_at", "is", QJsonValue() }, "is.null" },
        { { "id", "in", QJsonArray { "a\"b", "c,d", "e\\f", 4 } },
            R"(in.("a\"b","c,d","e\\f",4))" },
        { restAnyOf({ { "name", "eq", "x,y)" }, { "id", "in", QJsonArray { "1" } },
              restAllOf({ { "a", "gt", 1 }, { "b", "is", QJsonValue() } }) }),
            R"q((name.eq."x,y)",id.in.("1"),and(a.gt.1,b.is.null)))q" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(restFilterText(c.filter), c.expected) << qPrintable(c.expected);
}

TEST(RestQueryText, EveryQueryValueIsPercentEncoded)
{
    RestRequest r;
    r.method = RestRequest::Method::Upsert;
    r.table = "customers";
    r.columns = "id,name";
    r.filters = { { "name", "eq", "a&b=c+d#e f" } };
    r.orderBy = "name";
    r.ascending = false;
    r.limit = 3;
    r.onConflict = "id";
    const QString query = restQueryString(r);
    for (const QChar c : { u'#', u'+', u' ', u'"' })
        EXPECT_FALSE(query.contains(c)) << qPrintable(query);
    // The items are columns, filter, order, limit and conflict column. An unencoded & from the
    // filter value would raise the count to 5.
    EXPECT_EQ(query.count(u'&'), 4) << qPrintable(query); // only between the five items
    const QUrlQuery parsed(query);
    EXPECT_EQ(parsed.queryItemValue("name", QUrl::FullyDecoded), "eq.a&b=c+d#e f");
    EXPECT_EQ(parsed.queryItemValue("order", QUrl::FullyDecoded), "name.desc.nullslast");
    EXPECT_EQ(parsed.queryItemValue("limit"), "3");
    EXPECT_EQ(parsed.queryItemValue("on_conflict"), "id");
    EXPECT_EQ(restPreferHeader(r), "resolution=merge-duplicates,return=representation");
    EXPECT_EQ(restHttpMethod(r), "POST");

    // The conflict column stays set on the request, so this shows that the method decides whether
    // it is sent.
    r.method = RestRequest::Method::Select;
    EXPECT_FALSE(restQueryString(r).contains("on_conflict"));
    EXPECT_TRUE(restPreferHeader(r).isEmpty());
}

TEST(RestQueryText, ASecondOrderColumnFollowsTheFirstInItsDirection)
{
    struct Case
    {
        bool ascending;
        bool nullsLast;
        QString then;
        QString expected;
    };
    // An empty second column must leave no trailing comma behind.
    const Case cases[] = {
        { true, true, "id", "server_updated_at.asc.nullslast,id.asc.nullslast" },
        { false, false, "id", "server_updated_at.desc.nullsfirst,id.desc.nullsfirst" },
        { true, true, "", "server_updated_at.asc.nullslast" },
    };
    for (const Case &c : cases) {
        RestRequest r;
        r.table = "customers";
        r.orderBy = "server_updated_at";
        r.ascending = c.ascending;
        r.nullsLast = c.nullsLast;
        r.thenOrderBy = c.then;
        EXPECT_EQ(
            QUrlQuery(restQueryString(r)).queryItemValue("order", QUrl::FullyDecoded), c.expected);
    }
}
