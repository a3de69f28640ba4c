#pragma once

// What the voice path reads out of one spoken sentence: product lines (quantity, unit, prices)
// and the customer's name when one was said. The backend's AI functions send it as JSON and the
// on-device rules (ledger_text_rules.h) make it directly; the voice screens turn it into a
// credit sale, an order or cash sales.
//
//   const Result<VoiceParseResult> read = voiceParseResultFromJson(reply.toObject());
//   if (read.isSuccess() && !read.value().items.isEmpty()) ...

#include "core/result.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace kp {

/// One product line as spoken or as the AI function returned it.
struct VoiceParsedItem
{
    Q_GADGET
    Q_PROPERTY(double quantity MEMBER quantity)
    Q_PROPERTY(QString productName MEMBER productName)
    Q_PROPERTY(QString unit MEMBER unit)
    Q_PROPERTY(double unitPrice MEMBER unitPrice)
    Q_PROPERTY(double totalPrice MEMBER totalPrice)
    Q_PROPERTY(double confidence MEMBER confidence)
public:
    /// In unit; greater than 0 when the rules made the line.
    double quantity = 0;
    QString productName {};
    /// One of the unit codes of voiceUnitCodes() ("adet", "kg", ...).
    QString unit = QStringLiteral("adet");
    /// 0 when no price was said.
    double unitPrice = 0;
    /// 0 when no price was said.
    double totalPrice = 0;
    /// 0 to 1: the rules give 0.75, 0.7 or 0.4; a JSON line without it 0.5.
    double confidence = 0.5;

    /// The total said for the line when quantity × unit price to the kuruş misses it only by
    /// the unit price's rounding ("3 ekmek 10 lira": 10, not 3 × 3,33); none when they agree or
    /// differ by more (a total that is no rounding of the price is not taken over it).
    std::optional<double> statedTotal() const;
    /// What the line is written as: the stated total, else quantity × unit price, to the kuruş.
    double writtenTotal() const;

    bool operator==(const VoiceParsedItem &) const = default;
};

/// The outcome of parsing one transcript.
struct VoiceParseResult
{
    /// In the order they were read; may be empty.
    QList<VoiceParsedItem> items {};
    /// The customer named at the start of the sentence.
    std::optional<QString> customerName {};
    /// Set when the sentence tells of money paid in rather than goods taken: the amount said
    /// (0 when none); such a sentence has no lines.
    std::optional<double> paymentAmount {};

    /// The sum of the items' total prices.
    double total() const;
    bool operator==(const VoiceParseResult &) const = default;
};

/// What the transcription function returned for one audio file.
struct TranscriptionResult
{
    /// Trimmed, never empty.
    QString transcript {};
    /// The audio's length in whole seconds (a fraction cut off), when the reply gave a number.
    std::optional<int> durationSeconds {};
    /// The function's own parse (the JSON form of VoiceParseResult), when the reply carried a map.
    std::optional<QJsonObject> parse {};
};

/// The failure code of a reply that does not have the JSON form below.
inline constexpr const char *voiceReplyFormatCode = "voice_reply_format";
/// The failure code of a VoiceParseError: a message for the user, shown unchanged.
inline constexpr const char *voiceParseErrorCode = "voice_parse_error";

/// A parse failure meant for the user; its message is already translated.
AppException voiceParseError(const QString &message);
bool isVoiceParseError(const AppException &failure);

/// The line's JSON form: all six keys, numbers as doubles, in field order.
QJsonObject voiceParsedItemToJson(const VoiceParsedItem &item);

/// Reads one line: "quantity", "unitPrice" (numbers) and "productName" (text) are required;
/// "unit" goes through normalizeUnit; an absent or null "totalPrice" is quantity × unitPrice and
/// an absent or null "confidence" 0.5. A value of the wrong kind, a missing required key or a
/// number that is not finite fails with voiceReplyFormatCode.
Result<VoiceParsedItem> voiceParsedItemFromJson(const QJsonObject &json);

/// Reads a parse: "items" (list of line maps; absent or null is empty), "customerName" (text or
/// absent) and "unrecognizedText" (text or absent, not kept). Any part of the wrong kind fails
/// the whole reply with voiceReplyFormatCode.
Result<VoiceParseResult> voiceParseResultFromJson(const QJsonObject &json);

/// Reads a transcription reply; none when "transcript" is not a text that is non-empty after
/// trimming. "saniye" counts only as a finite number, "ayristirma" only as a map.
std::optional<TranscriptionResult> transcriptionResultFromJson(const QJsonObject &json);

} // namespace kp

Q_DECLARE_METATYPE(kp::VoiceParsedItem)
