/*
 * Puts one barcode prompt to the screen and suspends until its answer arrives, taking a null and
 * an empty answer alike as no code.
 */
#include "features/products/scan_barcode.h"

namespace kp {

QCoro::Task<std::optional<QString>> scanBarcode(ScreenPrompts &prompts, QString title)
{
    auto ask = prompts.ask({ { QStringLiteral("kind"), QStringLiteral("barcodeScanner") },
        { QStringLiteral("title"), title } });
    const QVariant answer = co_await ask;
    if (answer.isNull() || answer.toString().isEmpty())
        co_return std::nullopt;
    co_return answer.toString();
}

} // namespace kp
