#include "core/shell_error.h"

namespace kp {

QString errorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ShellError &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    } catch (...) { }
    return QStringLiteral("Exception: bilinmeyen hata");
}

} // namespace kp
