/*
 * Turns a caught error into display text by rethrowing it and sorting it by type.
 */
#include "core/shell_error.h"

namespace kp {

QString errorText(std::exception_ptr error)
{
    const QString unknown = QStringLiteral("Exception: bilinmeyen hata");
    // std::rethrow_exception must not be given a null pointer.
    if (!error)
        return unknown;
    try {
        // ShellError derives from std::exception, so its handler must come first.
        std::rethrow_exception(error);
    } catch (const ShellError &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    } catch (...) {
        return unknown;
    }
}

} // namespace kp
