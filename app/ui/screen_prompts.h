#pragma once

// The questions a screen's state holder asks its view: dialogs, sheets and picker pages whose
// answer a save or a choice waits for. The holder awaits ask(); the view shows what `current`
// describes (its "kind" names the dialog) and calls answer() once the user has chosen. A
// dismissed dialog answers null, so every flow treats "no answer" as a refusal. Only one
// question is open at a time; a new one answers the open one with null first.
//
//   C++:  const QVariant answer = co_await m_prompts.ask({{"kind", "sameName"}, ...});
//   QML:  PromptHost { prompts: form.prompts }

#include <QObject>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <coroutine>
#include <memory>

#include <qcoro/qcorotask.h>

namespace kp {

class ScreenPrompts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a screen's state holder")
    /// The open question ("kind", "serial" and its texts), empty when none is open.
    Q_PROPERTY(QVariantMap current READ current NOTIFY currentChanged)
    /// The open question's kind, empty when none is open.
    Q_PROPERTY(QString kind READ kind NOTIFY currentChanged)
    /// The open question's number, 0 when none is open: an answer meant for a question that
    /// has since been replaced is told apart by it.
    Q_PROPERTY(int serial READ serial NOTIFY currentChanged)

public:
    explicit ScreenPrompts(QObject *parent = nullptr);
    ~ScreenPrompts() override;

    QVariantMap current() const { return m_current; }
    QString kind() const { return m_current.value(QStringLiteral("kind")).toString(); }
    int serial() const { return m_current.value(QStringLiteral("serial")).toInt(); }
    bool isOpen() const { return !m_current.isEmpty(); }

    /// Opens the question and completes with the view's answer (null when dismissed or when
    /// the screen goes away first).
    QCoro::Task<QVariant> ask(QVariantMap prompt);
    /// The view's answer to the open question; ignored when none is open.
    Q_INVOKABLE void answer(const QVariant &value);
    /// Answers the open question with null (the screen closes).
    void cancel();

Q_SIGNALS:
    void currentChanged();

private:
    struct Answer;
    QVariantMap m_current;
    std::coroutine_handle<> m_waiter;
    QVariant m_answer;
    int m_serial = 0;
};

/// A screen holder's life: coroutines keep a token and stop after an await when it expired,
/// so nothing runs on a holder that is being destroyed.
class ScreenLifetime
{
public:
    std::weak_ptr<int> token() const { return m_flag; }
    /// Ends the life; tokens expire at once.
    void end() { m_flag.reset(); }

private:
    std::shared_ptr<int> m_flag = std::make_shared<int>(0);
};

} // namespace kp
