#pragma once

// What a customer statement ("döküm") covers: the period, which lines it lists and how. The
// options sheet on the customer page makes them; the statement builder of the reports reads
// them. The period choice turns into calendar days of local time, so a month that crosses a
// change of clocks still starts and ends on its first and last day.
//
//   StatementOptions o = statementOptionsFor(StatementPeriod::son3Ay, today, {}, choices);

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kp {

class Preferences;

/// Which lines a statement lists; stored by member name.
enum class EkstreIcerik {
    hepsi, ///< purchases and payments
    alinanlar, ///< purchases only
    odemeler, ///< payments only
};

/// "hepsi", "alinanlar", "odemeler".
QString ekstreIcerikName(EkstreIcerik content);
/// The member of a stored name; hepsi for a name that is no member.
EkstreIcerik ekstreIcerikFromName(const QString &name);

/// The period choice of the options sheet.
enum class StatementPeriod {
    tumu, ///< all records
    buAy, ///< from the 1st of this month
    son3Ay, ///< from the 1st of the month two months back
    buYil, ///< from 1 January
    ozel, ///< a range the user picked
};

/// A first and last day, both included.
struct DayPick
{
    QDate first;
    QDate last;
    bool operator==(const DayPick &) const = default;
};

struct StatementOptions
{
    /// Local midnight of the first day; none: from the first record on.
    std::optional<QDateTime> startDate {};
    /// A local time on the last day, which counts in full; none: up to now.
    std::optional<QDateTime> endDate {};
    EkstreIcerik content = EkstreIcerik::hepsi;
    /// Every item with quantity and unit price instead of the item names only.
    bool showProductLines = true;
    /// Cash purchases are listed and counted (they never change the debt).
    bool includeCashSales = false;
    bool operator==(const StatementOptions &) const = default;

    /// The form a route argument carries: "startDate", "endDate" (local date-times, absent
    /// when none), "content" (the member name), "showProductLines", "includeCashSales".
    QVariantMap toArgument() const;
    /// The options of a route argument; missing or unreadable entries take the defaults.
    static StatementOptions fromArgument(const QVariant &argument);
};

/// The three remembered choices, shared by every customer and business.
struct StatementChoices
{
    EkstreIcerik content = EkstreIcerik::hepsi;
    bool showProductLines = true;
    bool includeCashSales = false;
    bool operator==(const StatementChoices &) const = default;

    static inline const QString contentKey = QStringLiteral("dokum_icerik");
    static inline const QString productLinesKey = QStringLiteral("dokum_urun_detayi");
    static inline const QString cashSalesKey = QStringLiteral("dokum_pesin");

    /// The stored choices; the defaults for what is missing or unreadable.
    static StatementChoices load(const Preferences &preferences);
    void save(Preferences &preferences) const;
};

/// The options of a period choice on the day `today`: the start at local midnight of the
/// period's first day; only ozel has an end (the picked last day), and ozel without a pick has
/// neither bound. son3Ay reaches back into the previous year in January and February.
StatementOptions statementOptionsFor(StatementPeriod period, const QDate &today,
    const std::optional<DayPick> &pick, const StatementChoices &choices);

/// "01.03.2025 – 15.03.2025".
QString dayPickText(const DayPick &pick);

} // namespace kp
