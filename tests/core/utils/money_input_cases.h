#pragma once

// The one table of typed amounts every money field of the app must read alike, in Turkish and
// English: the core reader is checked against it, and each screen's money field is driven with
// the same texts.

#include <optional>

namespace kp::test {

struct MoneyInputCase
{
    const char *language;
    const char *typed;
    /// The amount saved; none when the field must refuse the text.
    std::optional<double> amount;
};

inline constexpr MoneyInputCase kMoneyInputCases[] = {
    // A mark before one or two final digits is the decimal mark, whichever was typed.
    { "tr", "12.50", 12.5 },
    { "tr", "12,50", 12.5 },
    { "tr", "0.75", 0.75 },
    { "tr", "0,75", 0.75 },
    // The language's grouping mark before full groups of three groups thousands.
    { "tr", "1.250", 1250 },
    { "tr", "1.250.000", 1250000 },
    { "tr", "1.234,56", 1234.56 },
    { "tr", "₺ 45", 45 },
    { "tr", "70", 70 },
    // Text that is not exactly one amount is refused, never guessed.
    { "tr", "1234,56,,", std::nullopt },
    { "tr", "5,,5", std::nullopt },
    { "tr", "1,5,", std::nullopt },
    { "tr", "12,345", std::nullopt },
    { "tr", "1.25.000", std::nullopt },
    { "tr", "1.234.5", std::nullopt },
    { "tr", "1,234.56", std::nullopt },
    { "tr", "0.004", std::nullopt },
    { "en", "12.50", 12.5 },
    { "en", "12,50", 12.5 },
    { "en", "0.75", 0.75 },
    { "en", "1,250", 1250 },
    { "en", "12,345", 12345 },
    { "en", "1,234.56", 1234.56 },
    { "en", "1.250", std::nullopt },
    { "en", "1.234,56", std::nullopt },
    { "en", "1234,56,,", std::nullopt },
    { "en", "5,,5", std::nullopt },
    { "en", "1,5,", std::nullopt },
    { "en", "0,004", std::nullopt },
    { "en", "0,250", std::nullopt },
};

} // namespace kp::test
