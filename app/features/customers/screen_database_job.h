#pragma once

// One read or write of a screen service as one job of the database thread, answered as a
// Result: whatever the job raises becomes the given failure (the error's text as its cause),
// so the UI thread only awaits and never sees an exception.

#include "database/app_database.h"
#include "shared/result.h"
#include "shared/services/exception_text.h"
#include "shared/translation_service.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <type_traits>

namespace kp {

template <typename Fn>
auto runScreenJob(db::AppDatabase &db, Fn fn, QString messageKey, QString code)
    -> QCoro::Task<Result<std::invoke_result_t<Fn, db::SqliteConnection &>>>
{
    using R = std::invoke_result_t<Fn, db::SqliteConnection &>;
    QString error;
    try {
        auto job = db.run(std::move(fn));
        if constexpr (std::is_void_v<R>) {
            co_await job;
            co_return Success();
        } else {
            R value = co_await job;
            co_return Success(std::move(value));
        }
    } catch (...) {
        error = exceptionText();
    }
    co_return Failure(AppFailure(translate(messageKey), code, error));
}

} // namespace kp
