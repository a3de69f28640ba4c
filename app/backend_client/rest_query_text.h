#pragma once

// How a RestRequest travels: its query text and its headers. Every key and value of the query
// is percent-encoded, and a value inside a group ("or", "and") or an "in" list stands between
// double quotes with its quotes and backslashes escaped, so no value (a name with a comma, a
// bracket or a quote) can change the shape of the filter around it.

#include "backend_client/backend_client.h"

#include <QByteArray>
#include <QString>

namespace kp {

/// The right side of a filter as the REST interface reads it: "eq.Ali", "in.(\"a\",\"b\")",
/// "is.null"; a group gives "(cond,cond)" to follow its "or"/"and".
QString restFilterText(const RestFilter &filter);

/// The percent-encoded query of a request (without the leading "?"): select, filters, order,
/// limit and on_conflict, in that order.
QString restQueryString(const RestRequest &request);

/// The HTTP method of a request.
QByteArray restHttpMethod(const RestRequest &request);

/// The "Prefer" header of a request: writes return their rows; an upsert merges duplicates.
/// Empty for a select.
QByteArray restPreferHeader(const RestRequest &request);

} // namespace kp
