/*
 * Checks the JSON of parsing and transcription replies and turns it into plain values, and settles
 * which amount a line is written with. Reading a parse is strict: the first field of the wrong
 * kind fails the whole reply, so a partly read list is not passed on. Reading a transcription is
 * lenient, since the text alone is enough to go on. The amounts follow a separate path:
 * statedTotal decides whether a spoken total can be believed, and writtenTotal uses it or computes
 * one.
 */
#include "features/smart_entry/voice_parse_result.h"

#include "core/money.h"
#include "core/translation_service.h"
#include "features/smart_entry/ledger_text_rules.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace kp {

namespace {

AppException formatError(const QString &what)
{
    // The message shown is the same for each bad field; the field's name travels separately as the
    // third argument.
    return AppFailure(translate(QStringLiteral("Beklenmeyen yanıt formatı")),
        QString::fromLatin1(voiceReplyFormatCode), what);
}

/// A finite number, or none (with the reason) for anything else.
std::optional<double> finiteNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

/// An optional number: absent or null gives the fallback, a finite number itself, anything
/// else none.
std::optional<double> optionalNumber(const QJsonObject &json, const QString &key, double fallback)
{
    // No value in the result means the wrong kind, not a missing field, so callers have to treat
    // it as a format error.
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    return finiteNumber(v);
}

} // namespace

std::optional<double> VoiceParsedItem::statedTotal() const
{
    // Written as !(x > 0) so that NaN is refused along with zero and negatives; x <= 0 would let
    // it through.
    if (!(quantity > 0) || !(totalPrice > 0) || !isMoneyWithinLimit(totalPrice)
        || !std::isfinite(unitPrice))
        return std::nullopt;
    const double said = roundToKurus(totalPrice);
    // None is returned both when the computed amount already agrees and when the gap is too wide
    // for a rounded unit price. Seven for 100 at 14.29 each make 100.03: the 0.03 gap is within 7
    // × 0.005 = 0.035, so 100 stands. A stated 90 is 10.03 away and is dropped.
    const double gap = std::abs(said - lineAmount(quantity, unitPrice));
    // At most half a kuruş of price per unit, plus the amount's own rounding.
    if (gap < kSettledBelow || gap > quantity * 0.005 + kSettledBelow)
        return std::nullopt;
    return said;
}

double VoiceParsedItem::writtenTotal() const
{
    // In that example the line is written as 100 when 100 was said, and as 100.03 when 90 was
    // said.
    return statedTotal().value_or(lineAmount(quantity, unitPrice));
}

double VoiceParseResult::total() const
{
    // Adds the totals as they were read, without rounding or the check in statedTotal, so this can
    // differ from the sum of writtenTotal. An empty list gives 0.
    double sum = 0.0;
    for (const VoiceParsedItem &item : items)
        sum += item.totalPrice;
    return sum;
}

AppException voiceParseError(const QString &message)
{
    return AppFailure(message, QString::fromLatin1(voiceParseErrorCode));
}

bool isVoiceParseError(const AppException &failure)
{
    return failure.hasCode(QString::fromLatin1(voiceParseErrorCode));
}

QJsonObject voiceParsedItemToJson(const VoiceParsedItem &item)
{
    return { { QStringLiteral("quantity"), item.quantity },
        { QStringLiteral("productName"), item.productName }, { QStringLiteral("unit"), item.unit },
        { QStringLiteral("unitPrice"), item.unitPrice },
        { QStringLiteral("totalPrice"), item.totalPrice },
        { QStringLiteral("confidence"), item.confidence } };
}

Result<VoiceParsedItem> voiceParsedItemFromJson(const QJsonObject &json)
{
    // Quantity, name and unit price are required. Only their kind is checked: zero and negative
    // numbers pass, and statedTotal copes with them later.
    const auto quantity = finiteNumber(json.value(QStringLiteral("quantity")));
    if (!quantity)
        return Failure(formatError(QStringLiteral("quantity")));
    const QJsonValue name = json.value(QStringLiteral("productName"));
    if (!name.isString())
        return Failure(formatError(QStringLiteral("productName")));
    const auto unitPrice = finiteNumber(json.value(QStringLiteral("unitPrice")));
    if (!unitPrice)
        return Failure(formatError(QStringLiteral("unitPrice")));
    const QJsonValue unit = json.value(QStringLiteral("unit"));
    if (!unit.isUndefined() && !unit.isNull() && !unit.isString())
        return Failure(formatError(QStringLiteral("unit")));
    // A missing total is computed unrounded: 2.5 at 40 gives 100.
    const auto total = optionalNumber(json, QStringLiteral("totalPrice"), *quantity * *unitPrice);
    if (!total)
        return Failure(formatError(QStringLiteral("totalPrice")));
    const auto confidence = optionalNumber(json, QStringLiteral("confidence"), 0.5);
    if (!confidence)
        return Failure(formatError(QStringLiteral("confidence")));
    VoiceParsedItem item;
    item.quantity = *quantity;
    item.productName = name.toString();
    // A missing or null unit is handed on as none, leaving the choice of unit to normalizeUnit.
    item.unit
        = normalizeUnit(unit.isString() ? std::optional<QString>(unit.toString()) : std::nullopt);
    item.unitPrice = *unitPrice;
    item.totalPrice = *total;
    // A sureness is a share: a reply's 1.9 or 1e300 is "sure", its -3 "not at all".
    item.confidence = std::clamp(*confidence, 0.0, 1.0);
    return Success(item);
}

Result<VoiceParseResult> voiceParseResultFromJson(const QJsonObject &json)
{
    VoiceParseResult result;
    const QJsonValue items = json.value(QStringLiteral("items"));
    // Missing or null items give a successful result with no lines, which the parser takes as the
    // cue to try the rules.
    if (!items.isUndefined() && !items.isNull()) {
        if (!items.isArray())
            return Failure(formatError(QStringLiteral("items")));
        const QJsonArray list = items.toArray();
        for (const QJsonValue &element : list) {
            if (!element.isObject())
                return Failure(formatError(QStringLiteral("items[]")));
            Result<VoiceParsedItem> item = voiceParsedItemFromJson(element.toObject());
            // One bad item fails the whole reply, so a line that was spoken cannot silently go
            // missing from the review.
            if (item.isFailure())
                return Failure(item.failure());
            result.items.append(item.value());
        }
    }
    const QJsonValue name = json.value(QStringLiteral("customerName"));
    if (name.isString())
        result.customerName = name.toString();
    else if (!name.isUndefined() && !name.isNull())
        return Failure(formatError(QStringLiteral("customerName")));
    // Checked for its kind only; the text itself is not kept in the result.
    const QJsonValue unrecognized = json.value(QStringLiteral("unrecognizedText"));
    if (!unrecognized.isUndefined() && !unrecognized.isNull() && !unrecognized.isString())
        return Failure(formatError(QStringLiteral("unrecognizedText")));
    return Success(result);
}

std::optional<TranscriptionResult> transcriptionResultFromJson(const QJsonObject &json)
{
    const QJsonValue transcript = json.value(QStringLiteral("transcript"));
    // The one condition that yields none: without text there is nothing to parse.
    if (!transcript.isString() || transcript.toString().trimmed().isEmpty())
        return std::nullopt;
    TranscriptionResult result;
    result.transcript = transcript.toString().trimmed();
    // The limit keeps the conversion inside the range of a 32-bit int, where a larger value would
    // be undefined. 12.9 becomes 12; an unusable value leaves the default duration in place.
    if (const auto seconds = finiteNumber(json.value(QStringLiteral("saniye")));
        seconds && std::abs(*seconds) < 2.0e9)
        result.durationSeconds = int(std::trunc(*seconds));
    // Kept as raw JSON and not checked here; voiceParseResultFromJson can judge it later, so a bad
    // parse does not cost the transcript.
    const QJsonValue parse = json.value(QStringLiteral("ayristirma"));
    if (parse.isObject())
        result.parse = parse.toObject();
    return result;
}

} // namespace kp
