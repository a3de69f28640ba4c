// Reading the AI functions' replies: the JSON form of a parse and of a transcription, with the
// defaults of missing keys and the replies that are refused whole.

#include "features/smart_entry/voice_parse_result.h"

#include "support/qstring_printing.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

#include <gtest/gtest.h>

namespace kp::test {
namespace {

// Reports a text that is not valid JSON. Without that check a typo in a test would give an empty
// object, which could pass for a reply refused for its form.
QJsonObject json(const char *text)
{
    QJsonParseError e {};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &e);
    EXPECT_EQ(e.error, QJsonParseError::NoError) << text;
    return doc.object();
}

// Just the three required keys. The total is worked out as 2 × 15 = 30, the unit becomes "adet",
// the confidence 0.5, and a missing customer stays empty instead of turning into an empty name.
TEST(VoiceParseReply, FillsTheDefaultsOfAMinimalLine)
{
    const auto r = voiceParseResultFromJson(
        json(R"({"items":[{"quantity":2,"productName":"Domates","unitPrice":15}]})"));
    ASSERT_TRUE(r.isSuccess()) << r.toString();
    ASSERT_EQ(r.value().items.size(), 1);
    const VoiceParsedItem &item = r.value().items[0];
    EXPECT_DOUBLE_EQ(item.quantity, 2);
    EXPECT_EQ(item.productName, QStringLiteral("Domates"));
    EXPECT_EQ(item.unit, QStringLiteral("adet"));
    EXPECT_DOUBLE_EQ(item.totalPrice, 30.0);
    EXPECT_DOUBLE_EQ(item.confidence, 0.5);
    EXPECT_EQ(r.value().customerName, std::nullopt);
    EXPECT_DOUBLE_EQ(r.value().total(), 30.0);
}

TEST(VoiceParseReply, ReadsUnitsNullsAndNames)
{
    // A null list counts as an empty one and is not refused, so the caller has to expect a
    // successful parse without lines.
    const auto nullItems
        = voiceParseResultFromJson(json(R"({"items":null,"customerName":"Ayşe"})"));
    ASSERT_TRUE(nullItems.isSuccess());
    EXPECT_TRUE(nullItems.value().items.isEmpty());
    EXPECT_EQ(nullItems.value().customerName, std::optional(QStringLiteral("Ayşe")));
    EXPECT_DOUBLE_EQ(nullItems.value().total(), 0.0);

    // Upper and lower case make no difference, "kilo" is another word for kg, a known unit stays
    // as it is, and an unknown one such as "sandık" falls back to "adet".
    const std::pair<const char *, const char *> units[]
        = { { "Kilo", "kg" }, { "Kg", "kg" }, { "sandık", "adet" }, { "koli", "koli" } };
    for (const auto &[spoken, code] : units) {
        // A null total is treated like a missing one and worked out again: 1 × 1.5 = 1.5. The
        // given confidence of 0.9 replaces the default.
        QJsonObject line { { "quantity", 1 }, { "productName", "x" }, { "unitPrice", 1.5 },
            { "unit", QString::fromUtf8(spoken) }, { "totalPrice", QJsonValue::Null },
            { "confidence", 0.9 } };
        const auto item = voiceParsedItemFromJson(line);
        ASSERT_TRUE(item.isSuccess()) << spoken;
        EXPECT_EQ(item.value().unit, QString::fromUtf8(code)) << spoken;
        EXPECT_DOUBLE_EQ(item.value().totalPrice, 1.5);
        EXPECT_DOUBLE_EQ(item.value().confidence, 0.9);
    }

    // A text in "unrecognizedText" is accepted and dropped.
    EXPECT_TRUE(
        voiceParseResultFromJson(json(R"({"items":[],"unrecognizedText":"hmm"})")).isSuccess());
}

// Each text has a single fault, so a refusal can be traced to it. Nothing is converted: the string
// "2" is no quantity. One bad line refuses the whole reply, and even "unrecognizedText", which is
// dropped, must be a text.
TEST(VoiceParseReply, RefusesRepliesOfTheWrongForm)
{
    const char *bad[] = {
        R"({"items":[{"quantity":"2","productName":"a","unitPrice":1}]})",
        R"({"items":[{"productName":"a","unitPrice":1}]})",
        R"({"items":[{"quantity":2,"unitPrice":1}]})",
        R"({"items":[{"quantity":2,"productName":"a"}]})",
        R"({"items":[{"quantity":2,"productName":5,"unitPrice":1}]})",
        R"({"items":[{"quantity":2,"productName":"a","unitPrice":1,"totalPrice":"3"}]})",
        R"({"items":[{"quantity":2,"productName":"a","unitPrice":1,"confidence":true}]})",
        R"({"items":[{"quantity":2,"productName":"a","unitPrice":1,"unit":7}]})",
        R"({"items":[3]})",
        R"({"items":{"quantity":2}})",
        R"({"items":[],"customerName":12})",
        R"({"items":[],"unrecognizedText":12})",
    };
    for (const char *text : bad) {
        const auto r = voiceParseResultFromJson(json(text));
        ASSERT_TRUE(r.isFailure()) << text;
        // All of these faults share one code, so callers can recognise a malformed reply without
        // reading the message.
        EXPECT_TRUE(r.failure().hasCode(QString::fromLatin1(voiceReplyFormatCode))) << text;
    }
}

TEST(VoiceParseReply, RefusesNumbersThatAreNotFinite)
{
    // Four keys with three values each, twelve lines in all, every one of them valid apart from
    // the value put in.
    for (const char *key : { "quantity", "unitPrice", "totalPrice", "confidence" })
        for (const double odd :
            { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                std::numeric_limits<double>::quiet_NaN() }) {
            QJsonObject line { { "quantity", 1 }, { "productName", "a" }, { "unitPrice", 1 } };
            // Replaces quantity and unitPrice, which the line already has, and adds totalPrice and
            // confidence, which it lacks.
            line.insert(QLatin1String(key), odd);
            // A QJsonValue keeps what it was given; only a document written out turns it to null.
            if (!line.value(QLatin1String(key)).isDouble())
                continue;
            EXPECT_TRUE(voiceParsedItemFromJson(line).isFailure()) << key << ' ' << odd;
        }
    // The loop above skips values that did not stay numbers and could pass without testing
    // anything. This case asserts that infinity is still a number and then checks that it refuses
    // the whole reply, not only the line.
    QJsonObject infinite { { "quantity", std::numeric_limits<double>::infinity() },
        { "productName", "a" }, { "unitPrice", 1 } };
    ASSERT_TRUE(infinite.value("quantity").isDouble());
    EXPECT_TRUE(
        voiceParseResultFromJson(QJsonObject { { "items", QJsonArray { infinite } } }).isFailure());
}

TEST(VoiceParseReply, WritesAllSixKeysAndReadsThemBack)
{
    VoiceParsedItem item;
    // Unit and confidence differ from the defaults "adet" and 0.5, so losing either would show
    // when the item is read back. The total would not: 2.5 × 20 is worked out as 50 anyway, and
    // there the count of six keys helps.
    item.quantity = 2.5;
    item.productName = QStringLiteral("Süt");
    item.unit = QStringLiteral("lt");
    item.unitPrice = 20;
    item.totalPrice = 50;
    item.confidence = 0.75;
    const QJsonObject written = voiceParsedItemToJson(item);
    EXPECT_EQ(written.keys().size(), 6);
    const auto back = voiceParsedItemFromJson(written);
    ASSERT_TRUE(back.isSuccess());
    EXPECT_EQ(back.value(), item);
}

// Only the transcript is essential: missing, blank or not a text, it leaves no result at all. A
// length or parse of the wrong kind is dropped and the rest is kept.
TEST(TranscriptionReply, KeepsOnlyValuesOfTheirKind)
{
    struct Case
    {
        const char *reply;
        const char *transcript; // nullptr: no usable transcript
        // Whole seconds with the fraction cut off, not rounded: 12.9 becomes 12. The string "12"
        // is not read as a number.
        std::optional<int> seconds;
        // Whether a parse object is present. An empty "items" list still counts as one, while an
        // array in its place does not.
        bool parse;
    };
    const Case cases[] = {
        { R"({"transcript":"  2 ekmek  ","saniye":12.9,"ayristirma":{"items":[]}})", "2 ekmek", 12,
            true },
        { R"({"transcript":"2 ekmek","saniye":7})", "2 ekmek", 7, false },
        { R"({"transcript":"2 ekmek","saniye":"12","ayristirma":[1]})", "2 ekmek", std::nullopt,
            false },
        { R"({"transcript":"   "})", nullptr, std::nullopt, false },
        { R"({"transcript":42})", nullptr, std::nullopt, false },
        { R"({})", nullptr, std::nullopt, false },
    };
    for (const Case &c : cases) {
        const auto r = transcriptionResultFromJson(json(c.reply));
        if (!c.transcript) {
            EXPECT_FALSE(r.has_value()) << c.reply;
            continue;
        }
        // Stops here if there is no result, since the lines below dereference it.
        ASSERT_TRUE(r) << c.reply;
        EXPECT_EQ(r->transcript, QString::fromUtf8(c.transcript));
        EXPECT_EQ(r->durationSeconds, c.seconds) << c.reply;
        EXPECT_EQ(r->parse.has_value(), c.parse) << c.reply;
    }
}

} // namespace
} // namespace kp::test
