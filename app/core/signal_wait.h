#pragma once

// Waiting in a coroutine for the next emission of a signal, safely:
//
//   auto turn = nextSignal(this, &CashRegisterController::batchFinished);
//   co_await turn;                                   // void for a signal without arguments
//   const quint64 serial = co_await nextSignal(service, &BusinessService::loadFinished);
//   const auto [id, leave] = co_await nextSignal(entry, &QuickProductEntry::addFormFinished);
//
// The wait starts when the waiter is made, so an emission between making it and awaiting it is
// not lost. The coroutine resumes from the event loop after the emitting code has returned, as
// with a queued connection. It resumes once: a second emission before it ran is ignored, and
// an emission after the waiter is gone (its coroutine ended or was destroyed) reaches nothing.
// The queued form QCoro offers keeps calling a connection already queued twice, which resumed
// a finished coroutine through freed memory. When the sender is destroyed before it emits,
// the coroutine is never resumed.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace kp {

namespace detail {

/// What awaiting a signal gives: nothing, its one argument, or a tuple of its arguments.
template <typename... Args> struct SignalValueOf
{
    using type = std::tuple<std::decay_t<Args>...>;
};
template <typename Arg> struct SignalValueOf<Arg>
{
    using type = std::decay_t<Arg>;
};
template <> struct SignalValueOf<>
{
    using type = void;
};

} // namespace detail

template <typename Value> class SignalWait
{
    using Stored = std::conditional_t<std::is_void_v<Value>, std::monostate, Value>;

    // Shared by the copies of one waiter (the coroutine machinery may copy it); the connection
    // and the queued resume hold it weakly, so they reach nothing once every copy is gone.
    struct State
    {
        std::optional<Stored> value;
        std::coroutine_handle<> waiting;
        QMetaObject::Connection connection;
        ~State() { QObject::disconnect(connection); }
    };

public:
    template <typename Sender, typename Class, typename... Args>
    SignalWait(Sender *sender, void (Class::*signal)(Args...))
        : m_state(std::make_shared<State>())
    {
        static_assert(std::is_base_of_v<Class, Sender>);
        const std::weak_ptr<State> weak = m_state;
        const QPointer<QObject> target(sender);
        m_state->connection = QObject::connect(
            sender, signal, sender,
            [weak, target](const std::decay_t<Args> &...args) {
                const std::shared_ptr<State> state = weak.lock();
                if (!state || state->value)
                    return;
                QObject::disconnect(state->connection);
                if constexpr (std::is_void_v<Value>)
                    state->value.emplace();
                else if constexpr (sizeof...(Args) == 1)
                    state->value.emplace(args...);
                else
                    state->value.emplace(std::make_tuple(args...));
                if (!target)
                    return;
                QMetaObject::invokeMethod(
                    target,
                    [weak] {
                        if (const std::shared_ptr<State> s = weak.lock(); s && s->waiting)
                            std::exchange(s->waiting, {}).resume();
                    },
                    Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> waiting) noexcept
    {
        if (m_state->value) {
            // Emitted before the await: go on at once (its queued resume finds nobody waiting).
            return false;
        }
        m_state->waiting = waiting;
        return true;
    }

    Value await_resume()
    {
        if constexpr (!std::is_void_v<Value>)
            return std::move(*m_state->value);
    }

private:
    std::shared_ptr<State> m_state;
};

/// The next emission of the sender's signal, to co_await.
template <typename Sender, typename Class, typename... Args>
SignalWait<typename detail::SignalValueOf<Args...>::type> nextSignal(
    Sender *sender, void (Class::*signal)(Args...))
{
    return SignalWait<typename detail::SignalValueOf<Args...>::type>(sender, signal);
}

} // namespace kp
