/*
 * Lets a screen's coroutine put a question and wait for the answer, one question at a time. ask()
 * publishes the prompt and sleeps until answered() carries its own serial, while answer() clears
 * the prompt first and then wakes the waiter. cancel() is an answer with an invalid value, sent by
 * the destructor and before each new question.
 */
#include "features/ledger/screen_prompts.h"

#include <qcoro/qcorosignal.h>

namespace kp {

ScreenPrompts::ScreenPrompts(QObject *parent) : QObject(parent) { }

ScreenPrompts::~ScreenPrompts()
{
    cancel();
}

QCoro::Task<QVariant> ScreenPrompts::ask(QVariantMap prompt)
{
    // Ends the open question under its old serial, before the count moves on, so the earlier
    // waiter recognises the answer as its own.
    cancel();
    const quint64 serial = ++m_serial;
    m_current = std::move(prompt);
    emit currentChanged();
    while (true) {
        auto signal = qCoro(this, &ScreenPrompts::answered);
        const auto [answeredSerial, value] = co_await signal;
        if (answeredSerial == serial)
            co_return value;
    }
}

void ScreenPrompts::answer(const QVariant &value)
{
    // An empty map means that no question is open, so a second answer is dropped; a prompt must
    // therefore hold at least one entry to be answerable.
    if (m_current.isEmpty())
        return;
    m_current.clear();
    emit currentChanged();
    emit answered(m_serial, value);
}

void ScreenPrompts::cancel()
{
    answer(QVariant());
}

} // namespace kp
