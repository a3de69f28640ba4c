#pragma once

#include <QString>

namespace kp {

/// One quick button of the quick payment: its caption, the text it writes into the amount field
/// and the amount.
struct QuickPaymentChoice
{
    QString label;
    QString fillText;
    double amount = 0;

    bool operator==(const QuickPaymentChoice &) const = default;
};

} // namespace kp
