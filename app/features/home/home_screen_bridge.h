#pragma once

// Hands a short summary of the business to a panel on the phone's home screen. The desktop has
// no such panel: the default bridge accepts the call and does nothing.

#include <QString>

namespace kp {

class HomeScreenBridge
{
public:
    virtual ~HomeScreenBridge() = default;
    /// Today's text, the customer count, the receivable as text and as an amount ("—" and 0
    /// when the user may not see money).
    virtual void updateSummary(const QString &todayText, int customerCount,
        const QString &receivableText, double receivableAmount);
};

} // namespace kp
