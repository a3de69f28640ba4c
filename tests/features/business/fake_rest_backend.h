/*
 * Answers REST calls from in-memory tables, so code written for the real client can run without a
 * network. Each call to rest() is logged first, then either fails or is carried out by apply(),
 * which reads or changes the tables and returns the affected rows. Tests fill and inspect the same
 * public fields that the overrides read, so a change to one takes effect on the next call. Signing
 * in or out replaces the session first and then emits the signal.
 */
#pragma once

// A backend client (without its own meta-object, so any test folder may use it) with a session a
// test sets and an in-memory REST interface: tables of JSON rows that selects filter ("eq", "in",
// "is"), order and limit, and that inserts and updates change. A test may make every REST call
// fail, and may script auth events.

#include "backend_client/backend_client.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <algorithm>

namespace kp::test {

class FakeRestBackend : public BackendClient
{
public:
    bool isConfigured() const override { return configured; }
    std::optional<BackendSession> currentSession() const override { return session; }
    bool initialSessionReported() const override { return started; }

    // Procedures are not simulated: every call fails with the requested name in its message, and
    // it is not added to the request log.
    QCoro::Task<Result<QJsonValue>> rpc(QString name, QJsonObject) override
    {
        co_return Failure(
            RemoteFailure(QStringLiteral("no procedure ") + name, QStringLiteral("rpc")));
    }

    QCoro::Task<Result<QJsonValue>> rest(RestRequest request) override
    {
        // Logged before the failure check, so countRequests() also counts calls that fail. A
        // failing call leaves the tables untouched.
        requests.append(request);
        if (failRest)
            co_return Failure(RemoteFailure(
                QStringLiteral("SocketException: network unreachable"), QStringLiteral("rest")));
        co_return Success(QJsonValue(apply(request)));
    }

    void signIn(const QString &userId = QStringLiteral("u1"))
    {
        // The session is set before the signal, so a slot that calls currentSession() already sees
        // the new user.
        session = BackendSession { userId, userId + QStringLiteral("@example.com"), {}, {}, true };
        emit sessionChanged();
    }
    void signOut()
    {
        session.reset();
        emit sessionChanged();
    }
    // Sends the event with the session as it stands and does not change it. Call signIn() or
    // signOut() first if the two should agree.
    void emitAuth(AuthEvent event) { emit authStateChanged(event, session); }

    /// Requests of a method on a table.
    int countRequests(RestRequest::Method method, const QString &table) const
    {
        return int(std::count_if(requests.cbegin(), requests.cend(),
            [&](const RestRequest &r) { return r.method == method && r.table == table; }));
    }

    bool configured = true;
    /// The client has already reported its initial session.
    bool started = false;
    bool failRest = false;
    std::optional<BackendSession> session;
    QHash<QString, QJsonArray> tables;
    QList<RestRequest> requests;

private:
    // All filters must hold, and an empty list matches every row. "is" ignores the filter's value
    // and accepts a column that is null or missing. An operator not listed here rejects nothing.
    static bool matches(const QJsonObject &row, const QList<RestFilter> &filters)
    {
        for (const RestFilter &f : filters) {
            const QJsonValue v = row.value(f.column);
            if (f.op == u"eq" && v != f.value)
                return false;
            if (f.op == u"in" && !f.value.toArray().contains(v))
                return false;
            if (f.op == u"is" && !(v.isNull() || v.isUndefined()))
                return false;
        }
        return true;
    }

    QJsonArray apply(const RestRequest &r)
    {
        // A reference, so changes below reach the stored table. An unknown name creates an empty
        // table.
        QJsonArray &table = tables[r.table];
        QJsonArray out;
        switch (r.method) {
        case RestRequest::Method::Select: {
            QList<QJsonObject> rows;
            for (const QJsonValue &v : table) {
                if (matches(v.toObject(), r.filters))
                    rows.append(v.toObject());
            }
            if (!r.orderBy.isEmpty()) {
                // Always ascending and compared as text. Values that are not strings convert to an
                // empty string, so they tie and the stable sort keeps their stored order.
                std::stable_sort(
                    rows.begin(), rows.end(), [&](const QJsonObject &a, const QJsonObject &b) {
                        return a.value(r.orderBy).toString() < b.value(r.orderBy).toString();
                    });
            }
            for (const QJsonObject &row : rows) {
                // The limit applies after filtering and sorting; a limit of 0 returns nothing, and
                // no limit returns all matches.
                if (r.limit && out.size() >= *r.limit)
                    break;
                out.append(row);
            }
            break;
        }
        case RestRequest::Method::Insert:
            // The body is stored as sent: no id or default value is filled in.
            table.append(r.body);
            out.append(r.body);
            break;
        case RestRequest::Method::Update:
        case RestRequest::Method::Upsert:
        case RestRequest::Method::Delete:
            for (qsizetype i = 0; i < table.size(); ++i) {
                QJsonObject row = table[i].toObject();
                if (!matches(row, r.filters))
                    continue;
                const QJsonObject changes = r.body.toObject();
                // Keys in the body overwrite and the others stay: a body with only
                // selected_business_id keeps the row's id and user_id.
                for (auto it = changes.begin(); it != changes.end(); ++it)
                    row.insert(it.key(), it.value());
                // row is a copy, so it has to be written back for the change to last.
                table[i] = row;
                out.append(row);
            }
            break;
        }
        return out;
    }
};

} // namespace kp::test
