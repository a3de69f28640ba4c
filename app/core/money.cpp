/*
 * Translates the limit message anew on each call instead of keeping it.
 */
#include "core/money.h"

#include "core/translation_service.h"

namespace kp {

QString moneyLimitError()
{
    return translate(QStringLiteral("Tutar çok büyük (en fazla 999.999.999.999,99)"));
}

} // namespace kp
