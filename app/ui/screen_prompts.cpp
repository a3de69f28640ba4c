#include "ui/screen_prompts.h"

namespace kp {

ScreenPrompts::ScreenPrompts(QObject *parent)
    : QObject(parent)
{ }

ScreenPrompts::~ScreenPrompts()
{
    cancel();
}

/// Suspends the asking coroutine until answer() resumes it directly (not through the event
/// loop), so a screen going away ends its questions at once.
struct ScreenPrompts::Answer
{
    ScreenPrompts *prompts;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { prompts->m_waiter = waiter; }
    QVariant await_resume() const { return prompts->m_answer; }
};

QCoro::Task<QVariant> ScreenPrompts::ask(QVariantMap prompt)
{
    cancel();
    m_current = std::move(prompt);
    m_current.insert(QStringLiteral("serial"), ++m_serial);
    emit currentChanged();
    co_return co_await Answer { this };
}

void ScreenPrompts::answer(const QVariant &value)
{
    if (m_current.isEmpty() && !m_waiter)
        return;
    const auto waiter = std::exchange(m_waiter, {});
    m_answer = value;
    m_current.clear();
    emit currentChanged();
    if (waiter)
        waiter.resume();
}

void ScreenPrompts::cancel()
{
    answer(QVariant());
}

} // namespace kp
