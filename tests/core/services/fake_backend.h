#pragma once

#include "backend_client/backend_client.h"

#include <QJsonObject>
#include <QList>
#include <QPair>

#include <qcoro/qcorosignal.h>

namespace kp::test {

/// A backend client whose session and remote-procedure answers a test sets.
class FakeBackend : public BackendClient
{
    Q_OBJECT
public:
    enum class Answer { Succeed, Fail, Hold };

    bool isConfigured() const override { return true; }
    std::optional<BackendSession> currentSession() const override { return m_session; }

    QCoro::Task<Result<QJsonValue>> rpc(QString name, QJsonObject params) override
    {
        calls.append({ name, params });
        const Answer answer = this->answer;
        if (answer == Answer::Hold)
            co_await qCoro(this, &FakeBackend::released);
        if (answer == Answer::Fail)
            co_return Failure(
                RemoteFailure(QStringLiteral("sunucu hatası"), QStringLiteral("rpc")));
        co_return Success(QJsonValue(true));
    }

    void signIn(const QString &userId = QStringLiteral("u1"))
    {
        m_session = BackendSession { userId, {}, {}, {}, true };
        emit sessionChanged();
    }
    void signOut()
    {
        m_session.reset();
        emit sessionChanged();
    }
    /// Lets held calls answer.
    void release() { emit released(); }

    Answer answer = Answer::Succeed;
    QList<QPair<QString, QJsonObject>> calls;

Q_SIGNALS:
    void released();

private:
    std::optional<BackendSession> m_session;
};

} // namespace kp::test
