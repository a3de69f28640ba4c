/*
 * Turns van quantities into the translated texts of the day, load and count screens, and typed
 * text back into numbers. Stock sums, differences and returned goods are rounded to thousandths
 * before they are formatted, so floating-point residue does not show. The functions keep no state.
 */
#include "features/field/van_day_texts.h"

#include "core/translation_service.h"
#include "features/orders/order_texts.h"

#include <QStringList>

#include <cmath>

namespace kp {

// The decimal comma is read back by parseTypedQuantity(), which lets a barcode read add one to a
// text written here.
QString formatLoadQuantity(double quantity)
{
    QString text = formatOrderQuantity(quantity);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString vanRemainingByUnit(const QVector<VanStockLine> &lines)
{
    // QHash has no fixed order, so this list keeps the units in the order they first appear. Lines
    // of 2 koli, 3 adet and 1 koli give koli with 3, then adet with 3.
    QStringList units;
    QHash<QString, double> sums;
    for (const VanStockLine &line : lines) {
        if (!sums.contains(line.unit))
            units << line.unit;
        sums[line.unit] += line.remaining();
    }
    QStringList parts;
    for (const QString &unit : units) {
        // Sums of fractional movements may end a hair off a round value.
        const double sum = std::round(sums.value(unit) * 1000) / 1000;
        parts << formatShareQuantity(sum) + QLatin1Char(' ') + unit;
    }
    return parts.join(QStringLiteral(", "));
}

QString vanHeaderLine(const QVector<VanStockLine> &lines)
{
    if (lines.isEmpty())
        return translate(QStringLiteral("Henüz mal yüklenmedi"));
    // The first number counts stock lines, including those with nothing remaining.
    return translate(QStringLiteral("Araçta {0} kalem mal var: {1}"),
        { int(lines.size()), vanRemainingByUnit(lines) });
}

QString vanLineDetail(const VanStockLine &line)
{
    QString text = translate(QStringLiteral("Yüklenen {0} · Satılan {1}"),
        { formatShareQuantity(line.loaded), formatShareQuantity(line.sold) });
    if (line.returned > 0)
        text += translate(QStringLiteral(" · İade {0}"), { formatShareQuantity(line.returned) });
    return text;
}

QString loadSuggestionSummary(const QVector<LoadSuggestion> &suggestions)
{
    QStringList shown;
    // Names the first three at most; of 5 suggestions, 3 are named and " +2 kalem" follows.
    for (qsizetype i = 0; i < suggestions.size() && i < 3; ++i) {
        const LoadSuggestion &s = suggestions[i];
        shown << formatLoadQuantity(s.quantity) + QLatin1Char(' ') + s.unit + QLatin1Char(' ')
                + s.productName;
    }
    QString text = shown.join(QStringLiteral(", "));
    if (suggestions.size() > 3)
        text += translate(QStringLiteral(" +{0} kalem"), { int(suggestions.size() - 3) });
    return text;
}

QString countDifferenceText(const CountDifference &d)
{
    const double delta = d.counted - d.expected;
    const QString word
        = delta >= 0 ? translate(QStringLiteral("fazla")) : translate(QStringLiteral("eksik"));
    // The word already carries the sign, so only the size is shown: 8 counted of 10 expected is
    // "eksik" with 2.
    const double size = std::round(std::fabs(delta) * 1000) / 1000;
    return d.productName + QStringLiteral(" (") + d.unit + QStringLiteral("): ") + word
        + QLatin1Char(' ') + formatShareQuantity(size);
}

QString backToShopText(const QVector<VanLoadLine> &lines)
{
    if (lines.isEmpty())
        return translate(QStringLiteral("Araçta dükkâna dönecek mal kalmadı."));
    QStringList shown;
    for (const VanLoadLine &line : lines)
        shown << formatShareQuantity(std::round(line.quantity * 1000) / 1000) + QLatin1Char(' ')
                + line.unit + QLatin1Char(' ') + line.productName;
    return translate(
        QStringLiteral("Dükkânın stoğuna geri döndü: {0}"), { shown.join(QStringLiteral(", ")) });
}

std::optional<double> parseTypedQuantity(const QString &text)
{
    QString t = text.trimmed();
    // Every comma becomes a point, so "1,5" gives 1.5, while "1.234,5" becomes "1.234.5" and is
    // refused.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace kp
