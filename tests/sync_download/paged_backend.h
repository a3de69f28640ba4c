#pragma once

// A backend that answers table selects from rows in memory the way the REST interface does for
// the download: the filters the run sends (eq, gte, gt and the or/and groups of keyset paging,
// evaluated on the server's microsecond stamps), ordered by (server_updated_at, id), limited.
// It keeps every request and fails the request numbers a test names.

#include "backend_client/backend_client.h"
#include "sync/downloaded_row_merge.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <optional>

namespace kp::test {

class PagedBackend : public BackendClient
{
public:
    bool isConfigured() const override { return true; }
    std::optional<BackendSession> currentSession() const override
    {
        BackendSession session;
        session.userId = QStringLiteral("U");
        return session;
    }
    QCoro::Task<Result<QJsonValue>> rpc(QString, QJsonObject) override
    {
        co_return Failure(AppFailure(QStringLiteral("rpc yok")));
    }

    QCoro::Task<Result<QJsonValue>> rest(RestRequest request) override
    {
        requests << request;
        const int number = ++m_requestsTo[request.table];
        if (failing.contains({ request.table, number }))
            co_return Failure(RemoteFailure(
                QStringLiteral("Sunucu isteği başarısız oldu"), QStringLiteral("500")));
        QList<QJsonObject> rows;
        for (const QJsonObject &row : tables.value(request.table)) {
            bool keep = true;
            for (const RestFilter &f : request.filters)
                keep = keep && matches(row, f);
            if (keep)
                rows << row;
        }
        std::sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
            const auto sa = stamp(a), sb = stamp(b);
            if (sa != sb)
                return sa < sb;
            return a.value("id").toString() < b.value("id").toString();
        });
        if (request.limit && rows.size() > *request.limit)
            rows = rows.mid(0, *request.limit);
        QJsonArray out;
        for (const QJsonObject &row : rows)
            out << row;
        co_return Success(QJsonValue(out));
    }

    /// Requests made to one table.
    QList<RestRequest> requestsTo(const QString &table) const
    {
        QList<RestRequest> out;
        for (const RestRequest &r : requests)
            if (r.table == table)
                out << r;
        return out;
    }

    QHash<QString, QList<QJsonObject>> tables;
    QList<RestRequest> requests;
    /// (table, n): the n-th request to the table fails with a server error.
    QSet<QPair<QString, int>> failing;

private:
    static qint64 stamp(const QJsonObject &row)
    {
        return stampOf(row.value("server_updated_at").toString(), 0);
    }

    /// A stamp text read once: the filters and the order read every row's stamp for every
    /// request, which made a download of many thousand rows slow in the backend alone.
    static qint64 stampOf(const QString &text, qint64 unreadable)
    {
        static QHash<QString, std::optional<qint64>> read;
        auto it = read.constFind(text);
        if (it == read.constEnd())
            it = read.insert(text, sync::parseServerMicros(text));
        return it->value_or(unreadable);
    }

    static bool compare(
        const QJsonObject &row, const QString &column, const QString &op, const QJsonValue &value)
    {
        // Stamps compare as instants (their texts may differ in form), everything else as text.
        const bool isStamp = column == QStringLiteral("server_updated_at");
        const auto order = isStamp ? stamp(row) <=> stampOf(value.toString(), -1)
                                   : row.value(column).toString().compare(value.toString()) <=> 0;
        if (op == "eq")
            return order == 0;
        if (op == "gt")
            return order > 0;
        if (op == "gte")
            return order >= 0;
        ADD_FAILURE() << "unexpected filter " << qPrintable(column + "." + op);
        return false;
    }

    static bool matches(const QJsonObject &row, const RestFilter &f)
    {
        if (f.op == "or" || f.op == "and") {
            const bool any = f.op == "or";
            for (const QJsonValue &item : f.value.toArray()) {
                const QJsonObject o = item.toObject();
                const bool m = matches(row,
                    RestFilter {
                        o.value("column").toString(), o.value("op").toString(), o.value("value") });
                if (m == any)
                    return any;
            }
            return !any;
        }
        return compare(row, f.column, f.op, f.value);
    }

    QHash<QString, int> m_requestsTo;
};

} // namespace kp::test
