#pragma once

// Errors raised inside the start-up sequence. They never leave it: the sequence catches them,
// logs them and shows their text form on the host's error view.

#include <QString>

#include <exception>
#include <string>

namespace kp {

class ShellError : public std::exception
{
public:
    explicit ShellError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toStdString())
    { }
    const QString &message() const { return m_message; }
    /// "Exception: <message>", the form shown on the host's error view.
    QString text() const { return QStringLiteral("Exception: ") + m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

/// Text form of any caught error: a ShellError's own text, "Exception: " and what() for
/// other standard exceptions, a fixed text for anything else.
QString errorText(std::exception_ptr error);

} // namespace kp
