#pragma once

// Collects the app's log lines (logLine and logError) while it lives, for tests that check
// what the code reports. The test entry silences the app's category; a capture turns it on.

#include "core/log.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

namespace kp::test {

class LogCapture
{
public:
    LogCapture()
    {
        current() = this;
        previousFilter() = QLoggingCategory::installFilter(&LogCapture::enableAppCategory);
        m_previous = qInstallMessageHandler(&LogCapture::handle);
        setErrorSink([this](const QString &message, const QVariant &error, const QString &) {
            QMutexLocker lock(&m_mutex);
            m_errors << message;
            m_errorCauses << error.toString();
        });
    }
    ~LogCapture()
    {
        setErrorSink({});
        qInstallMessageHandler(m_previous);
        QLoggingCategory::installFilter(previousFilter());
        current() = nullptr;
    }

    /// Every line written through the message handler, in order.
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    /// The messages handed to logError, in order.
    QStringList errors() const
    {
        QMutexLocker lock(&m_mutex);
        return m_errors;
    }
    /// The error texts handed to logError with those messages, in order.
    QStringList errorCauses() const
    {
        QMutexLocker lock(&m_mutex);
        return m_errorCauses;
    }
    /// Whether some line contains the text.
    bool contains(const QString &text) const
    {
        return lines().join(QLatin1Char('\n')).contains(text);
    }

private:
    static LogCapture *&current()
    {
        static LogCapture *instance = nullptr;
        return instance;
    }
    static QLoggingCategory::CategoryFilter &previousFilter()
    {
        static QLoggingCategory::CategoryFilter filter = nullptr;
        return filter;
    }
    static void enableAppCategory(QLoggingCategory *category)
    {
        if (previousFilter())
            previousFilter()(category);
        if (qstrcmp(category->categoryName(), "kp") == 0)
            category->setEnabled(QtDebugMsg, true);
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (LogCapture *self = current()) {
            QMutexLocker lock(&self->m_mutex);
            self->m_lines << message;
        }
    }

    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
    QStringList m_errors;
    QStringList m_errorCauses;
};

} // namespace kp::test
