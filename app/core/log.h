#pragma once

// Log lines of the app. They go to Qt's message handler under the "kp" category; the app
// installs a silent printer in release runs. logError also hands the error to the error log
// sink (the error reporter installs itself there at start-up).

#include <QString>
#include <QVariant>

#include <functional>

namespace kp {

/// One log line, e.g. "✅ Veritabanı açıldı" or "ROTA push /customers".
void logLine(const QString &line);

/// "❌ [ERROR] <message>" and, when there is one, "Error: <error>"; then the error sink.
void logError(const QString &message, const QVariant &error = {}, const QString &stack = {});

using ErrorSink
    = std::function<void(const QString &message, const QVariant &error, const QString &stack)>;
/// Replaces the sink that receives every logError call; an empty function removes it.
void setErrorSink(ErrorSink sink);

} // namespace kp
