#pragma once

// The rules of the photo review's rows and checks, apart from any screen: the confidence band
// of a line, how its fields show and filter their text, how an edit becomes a new line, what
// the add dialog accepts and why a record cannot be saved yet. Numbers are read with the point
// as the decimal mark; a text that is no plain number (a decimal comma) does not read.

#include "features/smart_entry/ocr_review_record.h"

#include <QString>

#include <optional>

namespace kp {

enum class ConfidenceBand { high, medium, low };

/// Above 0.7 high, from 0.4 up to 0.7 medium, below 0.4 (or no number) low.
ConfidenceBand confidenceBand(double confidence);
/// "high", "medium", "low".
QString confidenceBandName(ConfidenceBand band);
/// The confidence × 100 cut to a whole number, then "%": 0.705 → "70%".
QString confidenceText(double confidence);

/// A plain number with the point as decimal mark ("2", "0.5", ".5"); none otherwise.
std::optional<double> readReviewNumber(const QString &text);
/// The quantity as its field shows it: no decimals when whole, else two.
QString reviewQuantityText(double quantity);
/// The price as its field shows it: as every money field holds an amount ("10,00" in Turkish).
QString reviewPriceText(double price);
/// The part of the text from its start that matches digits with at most one point.
QString filterReviewQuantity(const QString &text);
/// The money fields' filter: digits, "," and "." stay where they were typed; the money reader
/// then reads the text or refuses it.
QString filterReviewPrice(const QString &text);

/// The line after an edit of its three fields: an unreadable quantity or price (prices are read
/// by the one money reader) keeps the old value; an empty name (after trimming) changes nothing
/// (none). Confidence, unit and source line are kept.
std::optional<VoiceParseLine> editedReviewLine(const VoiceParseLine &line,
    const QString &quantityText, const QString &nameText, const QString &priceText);

/// What the add dialog adds: the name trimmed, the quantity (1 when it does not read) and the
/// price. None, and the dialog stays open, for an empty name, a price not above 0 or a
/// quantity not above 0.
struct ManualLine
{
    QString name;
    double quantity = 1;
    double price = 0;
};
std::optional<ManualLine> manualLineFrom(
    const QString &nameText, const QString &quantityText, const QString &priceText);

/// The first reason the record cannot be saved, as the page shows it; none when it can.
/// Registered mode needs a chosen customer, new mode a typed name; then at least one line,
/// every price above 0 and every quantity above 0 (the ledger writes no line of quantity 0).
std::optional<QString> reviewRecordProblem(bool registeredMode, bool hasSelectedCustomer,
    const QString &typedName, const QList<VoiceParseLine> &lines);

} // namespace kp
