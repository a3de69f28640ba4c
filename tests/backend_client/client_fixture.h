#pragma once

// The app's backend client against a real gateway over a fresh database: a client per call of
// makeClient (sharing one session store, so a second client is "the app started again"), a
// signed-up account, and the gateway's request log.

#include "auth_client.h"

#include "backend_client/http_backend_client.h"
#include "backend_client/session_store.h"
#include "support/memory_session_store.h"

#include <QHash>
#include <QJsonArray>
#include <QTcpServer>

#include <memory>

namespace kp::test {

class ClientTest : public kpb::test::AuthFixture
{
protected:
    static inline const QString kPassword = QStringLiteral("Gizli-Parola-93!");

    std::unique_ptr<HttpBackendClient> makeClient(const QString &url = {})
    {
        return std::make_unique<HttpBackendClient>(url.isEmpty() ? m_gateway->url() : url,
            QString::fromLatin1(m_gateway->anonKey()), m_store);
    }
    /// A confirmed account; its user id.
    QString account(const QString &email)
    {
        const QJsonObject session = signedUpByEmail(email, kPassword);
        return session.value("user").toObject().value("id").toString();
    }
    /// The gateway's logged requests to a target ("auth:token", "table:customers").
    int requestsTo(const QString &target, const QString &query = {})
    {
        int n = 0;
        for (const QJsonValue &e : call("GET", "/__control/requests").json.array()) {
            const QJsonObject o = e.toObject();
            if (o.value("target").toString() == target
                && (query.isEmpty() || o.value("query").toString().contains(query)))
                ++n;
        }
        return n;
    }
    /// The address of a port that was free a moment ago: nothing listens there.
    static QString refusedPortUrl()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1").arg(port);
    }
    void addFault(const QJsonObject &fault)
    {
        const auto r = call("POST", "/__control/faults", kpb::test::compact(fault));
        ASSERT_EQ(r.status, 201) << r.body.constData();
    }

    std::shared_ptr<MemorySessionStore> m_store = std::make_shared<MemorySessionStore>();
};

} // namespace kp::test
