#pragma once

// Results of repository and service operations: Success with a value (none only for
// Result<void>, or as the "nothing found" of a Result<std::optional<T>>), or Failure
// with one failure object of the AppException family. Screens show a failure's message and
// never see a raw exception.

#include <QHash>
#include <QString>
#include <QVariant>

#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace kp {

enum class FailureKind { App, Auth, Storage, Validation, Remote, Offline };

/// Base of every failure object. Kinds differ by type only; callers read message and code.
/// Equality and hash cover kind, message and code; the cause travels along but is not
/// compared (an error object rarely has a meaningful equality).
class AppException
{
public:
    FailureKind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    const std::optional<QString> &code() const { return m_code; }
    const QVariant &cause() const { return m_cause; }
    bool hasCode(const QString &c) const { return m_code && *m_code == c; }

    /// "AppException: <message> (code: <code or null>)"
    QString toString() const;

    /// Same message and code, another cause.
    AppException withCause(const QVariant &cause) const;

    bool operator==(const AppException &o) const
    {
        return m_kind == o.m_kind && m_message == o.m_message && m_code == o.m_code;
    }

protected:
    AppException(FailureKind kind, QString message, std::optional<QString> code, QVariant cause)
        : m_kind(kind)
        , m_message(std::move(message))
        , m_code(std::move(code))
        , m_cause(std::move(cause))
    { }

private:
    FailureKind m_kind;
    QString m_message;
    std::optional<QString> m_code;
    QVariant m_cause;
};

size_t qHash(const AppException &e, size_t seed = 0);

/// The general kind: database and repository operations, sync, orders, field sales, reports.
struct AppFailure : AppException
{
    explicit AppFailure(
        QString message, std::optional<QString> code = std::nullopt, QVariant cause = {})
        : AppException(FailureKind::App, std::move(message), std::move(code), std::move(cause))
    { }
    /// "{0} güncellenirken bir hata oluştu", "update_failed"
    static AppFailure updateFailed(const QString &entity);
    /// "{0} silinirken bir hata oluştu", "delete_failed"
    static AppFailure deleteFailed(const QString &entity);
    /// "{0} eklenirken bir hata oluştu", "insert_failed"
    static AppFailure insertFailed(const QString &entity);
    /// "{0} bulunamadı", "not_found"
    static AppFailure notFound(const QString &entity);
};

#define KP_FAILURE_KIND(Name, Kind)                                                                \
    struct Name : AppException                                                                     \
    {                                                                                              \
        explicit Name(                                                                             \
            QString message, std::optional<QString> code = std::nullopt, QVariant cause = {})      \
            : AppException(                                                                        \
                FailureKind::Kind, std::move(message), std::move(code), std::move(cause))          \
        { }                                                                                        \
    };
KP_FAILURE_KIND(AuthFailure, Auth)
KP_FAILURE_KIND(StorageFailure, Storage)
KP_FAILURE_KIND(ValidationFailure, Validation)
KP_FAILURE_KIND(RemoteFailure, Remote)
KP_FAILURE_KIND(OfflineFailure, Offline)
#undef KP_FAILURE_KIND

/// Turns a failed backend call into a failure: an error text naming a socket, the network or
/// a failed host lookup (any case) is an OfflineFailure with offlineMessage; anything else is
/// a RemoteFailure with the translated messageKey and the error text as cause. Logs the error.
AppException failureFromRemoteError(
    const QString &messageKey, const QString &errorText, const QString &offlineMessage);

/// Stops the process: a Result's value was read from a Failure. Called only by Result::value()
/// and takeValue().
[[noreturn]] void resultValueMissing(const AppException &failure);

template <typename T> inline constexpr bool isOptional = false;
template <typename T> inline constexpr bool isOptional<std::optional<T>> = true;

/// Text form of a value inside "Success(...)"; none of an optional value is "null".
template <typename T> QString valueText(const T &v)
{
    if constexpr (std::is_same_v<T, QString>)
        return v;
    else if constexpr (std::is_same_v<T, bool>)
        return v ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_arithmetic_v<T>)
        return QString::number(v);
    else if constexpr (isOptional<T>)
        return v ? valueText(*v) : QStringLiteral("null");
    else if constexpr (requires { v.toString(); })
        return v.toString();
    else if constexpr (requires { QVariant::fromValue(v).toString(); })
        return QVariant::fromValue(v).toString();
    else
        return QStringLiteral("Instance");
}

template <typename T> struct SuccessTag
{
    T value;
};
struct SuccessVoidTag
{
};
struct FailureTag
{
    AppException failure;
};

/// Success holding a value.
template <typename T> SuccessTag<std::decay_t<T>> Success(T &&value)
{
    return { std::forward<T>(value) };
}
/// Success of an operation that answers no value (Result<void>). An operation whose answer
/// may be "nothing found" says so in its type, Result<std::optional<T>>, and answers
/// Success(std::nullopt).
inline SuccessVoidTag Success()
{
    return {};
}
/// Failure holding a failure object.
inline FailureTag Failure(AppException failure)
{
    return { std::move(failure) };
}

namespace detail {
template <typename T> struct OrNull
{
    using Type = std::optional<T>;
    static Type from(const T &value) { return value; }
};
/// An optional value is not wrapped twice: none stands for a failure and for "nothing found".
template <typename T> struct OrNull<std::optional<T>>
{
    using Type = std::optional<T>;
    static Type from(const std::optional<T> &value) { return value; }
};
} // namespace detail

/// A Success always holds a T; Result<void> is the form without value.
template <typename T = void> class Result
{
public:
    template <typename U>
    requires std::convertible_to<U, T> Result(SuccessTag<U> s)
        : m_state(std::in_place_index<0>, T(std::move(s.value)))
    { }
    Result(FailureTag f)
        : m_state(std::in_place_index<1>, std::move(f.failure))
    { }

    bool isSuccess() const { return m_state.index() == 0; }
    bool isFailure() const { return m_state.index() == 1; }

    /// The value of a Success, none for a Failure. For Result<std::optional<U>> this is the
    /// optional itself, so none there also means "nothing found": callers that must tell the
    /// two apart ask isFailure() first.
    typename detail::OrNull<T>::Type valueOrNull() const
    {
        if (isFailure())
            return std::nullopt;
        return detail::OrNull<T>::from(std::get<0>(m_state));
    }
    /// The value of a Success. Reading it from a Failure is a programming error, and a hard
    /// one: the process stops with a message naming the failure (in every build), instead of
    /// reading memory that holds no value.
    const T &value() const
    {
        checkHoldsValue();
        return std::get<0>(m_state);
    }
    /// Moves the value out; the same precondition as value().
    T takeValue()
    {
        checkHoldsValue();
        return std::move(std::get<0>(m_state));
    }

    std::optional<AppException> failureOrNull() const
    {
        return isFailure() ? std::optional<AppException>(std::get<1>(m_state)) : std::nullopt;
    }
    /// The failure; only for a Failure.
    const AppException &failure() const { return std::get<1>(m_state); }

    /// Calls exactly one of the two functions (onSuccess with the value) and returns what it
    /// returns.
    template <typename OnFailure, typename OnSuccess>
    auto fold(OnFailure &&onFailure, OnSuccess &&onSuccess) const
    {
        if (isFailure())
            return std::invoke(onFailure, failure());
        return std::invoke(onSuccess, value());
    }

    /// Success: the transform of the value. Failure: the same failure, transform not called.
    template <typename F> auto map(F &&transform) const
    {
        using U = std::decay_t<std::invoke_result_t<F, const T &>>;
        if (isFailure())
            return Result<U>(FailureTag { failure() });
        return Result<U>(SuccessTag<U> { std::invoke(transform, value()) });
    }

    /// "Success(<value>)" ("null" for none of an optional value) or "Failure(<failure text>)"
    QString toString() const
    {
        if (isFailure())
            return QStringLiteral("Failure(") + failure().toString() + QLatin1Char(')');
        return QStringLiteral("Success(") + valueText(value()) + QLatin1Char(')');
    }

    bool operator==(const Result &o) const { return m_state == o.m_state; }

private:
    void checkHoldsValue() const
    {
        if (isFailure())
            resultValueMissing(failure());
    }

    std::variant<T, AppException> m_state;
};

template <> class Result<void>
{
public:
    Result(SuccessVoidTag)
        : m_failure()
    { }
    Result(FailureTag f)
        : m_failure(std::move(f.failure))
    { }

    bool isSuccess() const { return !m_failure.has_value(); }
    bool isFailure() const { return m_failure.has_value(); }
    std::optional<AppException> failureOrNull() const { return m_failure; }
    const AppException &failure() const { return *m_failure; }

    template <typename OnFailure, typename OnSuccess>
    auto fold(OnFailure &&onFailure, OnSuccess &&onSuccess) const
    {
        if (isFailure())
            return std::invoke(onFailure, failure());
        return std::invoke(onSuccess);
    }

    QString toString() const
    {
        return isFailure() ? QStringLiteral("Failure(") + failure().toString() + QLatin1Char(')')
                           : QStringLiteral("Success(null)");
    }

    bool operator==(const Result &o) const { return m_failure == o.m_failure; }

private:
    std::optional<AppException> m_failure;
};

} // namespace kp
