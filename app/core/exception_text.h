#pragma once

#include <QString>

#include <exception>

namespace kp {

/// The text of an exception for a log line: the message of an AppException, what() of a
/// std::exception, "unknown error" for
/// anything else, empty without an exception. Call it inside a catch block for the one caught.
QString exceptionText(std::exception_ptr error = std::current_exception());

} // namespace kp
