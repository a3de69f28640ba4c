#pragma once

// A backend client whose edge functions answer from a script, recording each call; and a
// consent store that answers without a dialog. For the voice services without a network.

#include "backend_client/backend_client.h"
#include "features/smart_entry/ai_consent_store.h"

#include <QJsonObject>
#include <QList>

namespace kp::test {

class ScriptedFunctions : public BackendClient
{
public:
    struct Call
    {
        QString name;
        QJsonValue body;
        qint64 timeoutMs;
    };

    bool isConfigured() const override { return true; }
    std::optional<BackendSession> currentSession() const override
    {
        BackendSession session;
        session.userId = QStringLiteral("u1");
        return session;
    }
    QCoro::Task<Result<QJsonValue>> rpc(QString, QJsonObject) override
    {
        co_return Failure(AppFailure(QStringLiteral("rpc"), QStringLiteral("unexpected")));
    }
    QCoro::Task<Result<FunctionResponse>> invokeFunction(
        QString name, QJsonValue body, qint64 timeoutMs) override
    {
        calls.append({ name, body, timeoutMs });
        if (answers.isEmpty())
            co_return Failure(
                AppFailure(QStringLiteral("no answer scripted"), QStringLiteral("test")));
        co_return answers.takeFirst();
    }

    /// A reply of the status with the body.
    void reply(int status, const QJsonValue &body)
    {
        answers.append(Success(FunctionResponse { status, body }));
    }
    /// A call that got no answer ("timeout" or "network_error").
    void noAnswer(const QString &code)
    {
        answers.append(Failure(OfflineFailure(QStringLiteral("İnternet bağlantısı yok"), code)));
    }

    QList<Result<FunctionResponse>> answers;
    QList<Call> calls;
};

/// A consent store that answers every question with the given answer, counting them.
struct FixedConsent
{
    explicit FixedConsent(bool answer)
    {
        store.setAsker([this, answer]() -> QCoro::Task<std::optional<bool>> {
            ++asked;
            co_return answer;
        });
    }
    AiConsentStore store;
    int asked = 0;
};

} // namespace kp::test
