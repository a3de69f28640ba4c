/*
 * Holds the checks and text conversions between a review row's fields and its line. Typed text is
 * filtered, then read, and editedReviewLine or manualLineFrom turns the three fields into values.
 * An edit may leave a price or quantity of 0 in a line; reviewRecordProblem stops such a record
 * before it is saved. The functions keep no state between calls.
 */
#include "features/smart_entry/ocr_review_rules.h"

#include "core/input_formatters.h"
#include "core/money.h"
#include "core/money_input_rules.h"
#include "core/translation_service.h"

#include <QRegularExpression>

#include <cmath>

namespace kp {

ConfidenceBand confidenceBand(double confidence)
{
    if (confidence > 0.7)
        return ConfidenceBand::high;
    if (confidence >= 0.4)
        return ConfidenceBand::medium;
    return ConfidenceBand::low; // also NaN, which compares false above
}

QString confidenceBandName(ConfidenceBand band)
{
    switch (band) {
    case ConfidenceBand::high:
        return QStringLiteral("high");
    case ConfidenceBand::medium:
        return QStringLiteral("medium");
    case ConfidenceBand::low:
        break;
    }
    return QStringLiteral("low");
}

QString confidenceText(double confidence)
{
    // A number that is not finite has no defined conversion to qint64, so it becomes 0 first and
    // shows as "0%".
    const double percent = std::isfinite(confidence) ? std::trunc(confidence * 100) : 0;
    return QString::number(qint64(percent)) + QLatin1Char('%');
}

std::optional<double> readReviewNumber(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Catches what the pattern lets through: a run of digits too long for a double.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString reviewQuantityText(double quantity)
{
    if (std::isfinite(quantity) && quantity == std::floor(quantity))
        return QString::number(qint64(quantity));
    return QString::number(quantity, 'f', 2);
}

QString reviewPriceText(double price)
{
    return moneyFieldText(price);
}

QString filterReviewQuantity(const QString &text)
{
    static const QRegularExpression prefix(QStringLiteral("^\\d*\\.?\\d*"));
    // Every part of the pattern is optional, so it matches any text, if only with nothing: "1.2.3"
    // gives "1.2" and "x5" gives an empty string.
    return prefix.match(text).captured(0);
}

QString filterReviewPrice(const QString &text)
{
    return moneyInputFormatter({}, TextEditValue::withCursor(text, int(text.size()))).text;
}

std::optional<VoiceParseLine> editedReviewLine(const VoiceParseLine &line,
    const QString &quantityText, const QString &nameText, const QString &priceText)
{
    const QString name = nameText.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    // A readable quantity is taken even at 0 or below; unlike a negative price, it does not fall
    // back to the old value.
    const double quantity = readReviewNumber(quantityText).value_or(line.quantity);
    const std::optional<double> typedPrice = readMoneyInput(priceText);
    // A typed 0 replaces the old price, while a negative or unreadable one leaves the line's price
    // as it was.
    const double price = typedPrice && *typedPrice >= 0 ? roundToKurus(*typedPrice) : line.price;
    return line.withEdits(quantity, name, price);
}

std::optional<ManualLine> manualLineFrom(
    const QString &nameText, const QString &quantityText, const QString &priceText)
{
    ManualLine line;
    line.name = nameText.trimmed();
    line.quantity = readReviewNumber(quantityText).value_or(1);
    line.price = roundToKurus(readMoneyInput(priceText).value_or(0));
    // Tested after rounding, so a price that rounds to 0 is refused too. Written as !(x > 0) so
    // that NaN also fails.
    if (line.name.isEmpty() || !(line.price > 0) || !(line.quantity > 0))
        return std::nullopt;
    return line;
}

std::optional<QString> reviewRecordProblem(bool registeredMode, bool hasSelectedCustomer,
    const QString &typedName, const QList<VoiceParseLine> &lines)
{
    if (!registeredMode && typedName.trimmed().isEmpty())
        return translate(QStringLiteral("Lütfen müşteri adı girin"));
    if (registeredMode && !hasSelectedCustomer)
        return translate(QStringLiteral("Lütfen bir müşteri seçin"));
    if (lines.isEmpty())
        return translate(QStringLiteral("En az bir ürün eklemelisiniz"));
    int unpriced = 0;
    int uncounted = 0;
    for (const VoiceParseLine &line : lines) {
        if (!(line.price > 0))
            ++unpriced;
        if (!(line.quantity > 0))
            ++uncounted;
    }
    // Prices are reported before quantities: with two lines at price 0 and one at quantity 0, the
    // message names 2 prices, and the quantity comes up only once those are corrected.
    if (unpriced > 0)
        return translate(QStringLiteral("{0} ürünün fiyatı 0. Lütfen düzeltin."), { unpriced });
    if (uncounted > 0)
        return translate(QStringLiteral("{0} ürünün miktarı 0. Lütfen düzeltin."), { uncounted });
    return std::nullopt;
}

} // namespace kp
