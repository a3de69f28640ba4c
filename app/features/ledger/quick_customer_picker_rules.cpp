/*
 * Judges the trimmed text, so " A " counts one character and is refused.
 */
#include "features/ledger/quick_customer_picker_rules.h"

namespace kp {

bool offersNewName(const QString &typed, bool exactNameExists)
{
    return typed.trimmed().size() >= 2 && !exactNameExists;
}

} // namespace kp
