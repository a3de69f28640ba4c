/*
 * Moves statement options between three forms: the typed structs, the variant map that a route
 * carries and the entries kept in the preferences. The content enum travels by name in both the
 * map and the preferences, so its numeric values never leave the program. statementOptionsFor
 * joins a period, a given day and the remembered choices into one set of options. Reading falls
 * back to defaults on what it cannot use, so bad input gives usable options instead of an error.
 */
#include "features/customers/statement_options.h"

#include "core/preferences.h"

namespace kp {

namespace {

QDateTime localMidnight(const QDate &day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime);
}

bool readFlag(const Preferences &preferences, const QString &key, bool fallback)
{
    const QVariant stored = preferences.value(key);
    // Only a stored boolean (or its text form from an INI file) counts; anything else is
    // unreadable and gives the default.
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    // An invalid QVariant gives an empty text here and so ends at the fallback. The comparison is
    // case-sensitive: "True" gives the fallback too.
    const QString text = stored.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return fallback;
}

} // namespace

QString ekstreIcerikName(EkstreIcerik content)
{
    switch (content) {
    case EkstreIcerik::alinanlar:
        return QStringLiteral("alinanlar");
    case EkstreIcerik::odemeler:
        return QStringLiteral("odemeler");
    case EkstreIcerik::hepsi:
        break;
    }
    // Stands after the switch so that hepsi and a number that is no member both get a valid name.
    return QStringLiteral("hepsi");
}

EkstreIcerik ekstreIcerikFromName(const QString &name)
{
    if (name == QLatin1String("alinanlar"))
        return EkstreIcerik::alinanlar;
    if (name == QLatin1String("odemeler"))
        return EkstreIcerik::odemeler;
    return EkstreIcerik::hepsi;
}

QVariantMap StatementOptions::toArgument() const
{
    QVariantMap map { { QStringLiteral("content"), ekstreIcerikName(content) },
        { QStringLiteral("showProductLines"), showProductLines },
        { QStringLiteral("includeCashSales"), includeCashSales } };
    // A missing bound leaves its key out altogether; fromArgument reads an absent key back as no
    // bound.
    if (startDate)
        map.insert(QStringLiteral("startDate"), *startDate);
    if (endDate)
        map.insert(QStringLiteral("endDate"), *endDate);
    return map;
}

StatementOptions StatementOptions::fromArgument(const QVariant &argument)
{
    const QVariantMap map = argument.toMap();
    StatementOptions o;
    auto time = [&map](const QString &key) -> std::optional<QDateTime> {
        const QVariant v = map.value(key);
        // The type must match exactly: a date given as text is not parsed but counts as no bound.
        if (v.typeId() != QMetaType::QDateTime || !v.toDateTime().isValid())
            return std::nullopt;
        // Turns a UTC time to local, so that its calendar day is the local one: at UTC+3, 21:00
        // UTC on 31 March becomes midnight on 1 April.
        return v.toDateTime().toLocalTime();
    };
    o.startDate = time(QStringLiteral("startDate"));
    o.endDate = time(QStringLiteral("endDate"));
    o.content = ekstreIcerikFromName(map.value(QStringLiteral("content")).toString());
    const QVariant lines = map.value(QStringLiteral("showProductLines"));
    o.showProductLines = lines.typeId() == QMetaType::Bool ? lines.toBool() : true;
    // A missing or non-boolean entry must give false here but true for the product lines above,
    // matching the defaults of the struct.
    o.includeCashSales = map.value(QStringLiteral("includeCashSales")).typeId() == QMetaType::Bool
        && map.value(QStringLiteral("includeCashSales")).toBool();
    return o;
}

StatementChoices StatementChoices::load(const Preferences &preferences)
{
    StatementChoices c;
    c.content = ekstreIcerikFromName(preferences.value(contentKey).toString());
    c.showProductLines = readFlag(preferences, productLinesKey, true);
    c.includeCashSales = readFlag(preferences, cashSalesKey, false);
    return c;
}

void StatementChoices::save(Preferences &preferences) const
{
    preferences.setValue(contentKey, ekstreIcerikName(content));
    preferences.setValue(productLinesKey, showProductLines);
    preferences.setValue(cashSalesKey, includeCashSales);
}

StatementOptions statementOptionsFor(StatementPeriod period, const QDate &today,
    const std::optional<DayPick> &pick, const StatementChoices &choices)
{
    StatementOptions o;
    o.content = choices.content;
    o.showProductLines = choices.showProductLines;
    o.includeCashSales = choices.includeCashSales;
    const QDate monthStart(today.year(), today.month(), 1);
    switch (period) {
    case StatementPeriod::tumu:
        break;
    case StatementPeriod::buAy:
        o.startDate = localMidnight(monthStart);
        break;
    case StatementPeriod::son3Ay:
        // Two months back plus the current month make three: for 15 January 2025 the start is 1
        // November 2024. Counting from the 1st means addMonths never has to shorten a day such as
        // the 31st.
        o.startDate = localMidnight(monthStart.addMonths(-2));
        break;
    case StatementPeriod::buYil:
        o.startDate = localMidnight(QDate(today.year(), 1, 1));
        break;
    case StatementPeriod::ozel:
        if (pick) {
            o.startDate = localMidnight(pick->first);
            // This is the start of the last day, not its end, so whoever reads endDate has to
            // include that whole day.
            o.endDate = localMidnight(pick->last);
        }
        break;
    }
    return o;
}

QString dayPickText(const DayPick &pick)
{
    const QString format = QStringLiteral("dd.MM.yyyy");
    return pick.first.toString(format) + QStringLiteral(" \u2013 ") + pick.last.toString(format);
}

} // namespace kp
