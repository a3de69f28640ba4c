// Reading the photo-reading function's reply into transactions: defaults of missing keys, the
// replies refused whole (wrong types, a real literal where an integer is read), the written
// forms of lines, payments and page layouts, and the progress reports.

#include "features/smart_entry/ocr_parse_result.h"

#include "support/qstring_printing.h"

#include <gtest/gtest.h>

namespace kp::test {
namespace {

// Goes through the same parse call as the application code. The Result comes back unopened, so a
// test can look at a refusal as well as at a value.
Result<OcrParseResult> read(const char *text)
{
    return ocrParseResultFromJsonText(QByteArray(text));
}

// Wraps one item in the smallest reply that can hold it, so the item's defaults are tested through
// the whole reader. A gtest ASSERT needs a function returning void, so problems are recorded with
// EXPECT and ADD_FAILURE, and a default item is returned. After such a failure the caller's
// comparisons may fail too.
OcrItem onlyItem(const char *itemJson)
{
    const QByteArray text
        = QByteArray(R"({"transactions":[{"items":[)") + itemJson + QByteArray("]}]}");
    const Result<OcrParseResult> r = ocrParseResultFromJsonText(text);
    EXPECT_TRUE(r.isSuccess()) << itemJson << " " << r.toString();
    // The failure check has to come first: value() is evaluated only for a success, and the size
    // check protects the first() below.
    if (r.isFailure() || r.value().firstTransactionItems().size() != 1) {
        ADD_FAILURE() << "no single item read from " << itemJson;
        return {};
    }
    return r.value().firstTransactionItems().first();
}

// Pins how missing numbers are filled in. Quantity becomes 1 and confidence 0.8, and a key holding
// null counts as a missing one.
TEST(OcrReply, ItemDefaultsTable)
{
    struct Case
    {
        const char *json;
        double quantity, unitPrice, totalPrice, confidence;
        const char *name;
    };
    // Row one: `price` 5 alone gives both the unit price and the total. Row two: with a unit price
    // present, `price` 9 is passed over and the total is 3 × 2.5 = 7.5. Row four: an explicit
    // total of 25 is kept although 2 × 10 is 20.
    const Case cases[] = {
        { R"({"productName":"Ekmek","price":5})", 1, 5, 5, 0.8, "Ekmek" },
        { R"({"quantity":3,"unitPrice":2.5,"price":9})", 3, 2.5, 7.5, 0.8, "" },
        { R"({"quantity":2})", 2, 0, 0, 0.8, "" },
        { R"({"quantity":2,"unitPrice":10,"totalPrice":25,"confidence":0.4})", 2, 10, 25, 0.4, "" },
        { R"({"quantity":null,"unitPrice":null,"productName":null})", 1, 0, 0, 0.8, "" },
    };
    for (const Case &c : cases) {
        const OcrItem item = onlyItem(c.json);
        EXPECT_DOUBLE_EQ(item.quantity, c.quantity) << c.json;
        EXPECT_DOUBLE_EQ(item.unitPrice, c.unitPrice) << c.json;
        EXPECT_DOUBLE_EQ(item.totalPrice, c.totalPrice) << c.json;
        EXPECT_DOUBLE_EQ(item.confidence, c.confidence) << c.json;
        // A missing name reads as an empty string, while a missing unit stays nullopt; the two
        // fields have different ideas of absence.
        EXPECT_EQ(item.productName, QString::fromUtf8(c.name)) << c.json;
        EXPECT_EQ(item.unit, std::nullopt) << c.json;
    }
}

TEST(OcrReply, ReadsAWholeTransactionAndItsTotals)
{
    // The second item carries only a total, the unrecognized lines mix strings with other JSON
    // values, and `extra` is an unknown key that must not make the read fail.
    const auto r = read(R"({"transactions":[
        {"customerName":"Ayşe Yılmaz","previousBalance":120,"grandTotal":150.5,
         "items":[{"quantity":2,"productName":"Süt","unitPrice":20,"unit":"lt",
                   "originalLine":"2 süt 40"},
                  {"productName":"Çay","totalPrice":70.5}],
         "payments":[{"amount":30,"note":"nakit","originalLine":"-30"}],
         "unrecognizedLines":["???", 12.5, 7, true],
         "itemsTotal":110.5,"paymentsTotal":30,"confidence":0.9,"extra":"ignored"},
        {"customerName":"Mehmet","items":[{"productName":"Un","price":45}]}],
        "pageInfo":{"hasMultipleColumns":true,"columnCount":2,"detectedBlockCount":5}})");
    ASSERT_TRUE(r.isSuccess()) << r.toString();
    const OcrParseResult &result = r.value();
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.error, std::nullopt);
    ASSERT_EQ(result.transactions.size(), 2);
    const OcrTransaction &t = result.firstTransaction();
    EXPECT_EQ(t.customerName, QStringLiteral("Ayşe Yılmaz"));
    EXPECT_DOUBLE_EQ(t.previousBalance, 120);
    EXPECT_DOUBLE_EQ(t.grandTotal, 150.5);
    ASSERT_EQ(t.items.size(), 2);
    EXPECT_EQ(t.items[0].unit, QStringLiteral("lt"));
    EXPECT_EQ(t.items[0].originalLine, QStringLiteral("2 süt 40"));
    // The reply gives no total for this item, so it is worked out as 2 × 20 = 40.
    EXPECT_DOUBLE_EQ(t.items[0].totalPrice, 40);
    ASSERT_EQ(t.payments.size(), 1);
    // The amount comes from its own key and stays positive, even though the original line reads
    // "-30".
    EXPECT_EQ(t.payments[0], (OcrPayment { 30, QStringLiteral("nakit"), QStringLiteral("-30") }));
    // Numbers and booleans in this list are turned into text. That is more lenient than the other
    // text fields: a numeric customerName makes the whole read fail.
    EXPECT_EQ(t.unrecognizedLines,
        (QStringList { QStringLiteral("???"), QStringLiteral("12.5"), QStringLiteral("7"),
            QStringLiteral("true") }));
    // The total adds up item totals over both transactions, here 155.5. Neither the payment of 30,
    // the previous balance nor the stated grandTotal of 150.5 enters into it.
    EXPECT_DOUBLE_EQ(result.total(), 40 + 70.5 + 45);
    EXPECT_EQ(result.itemCount(), 3);
}

// Two kinds of success are kept apart: the Result succeeds because the reply was well formed,
// while the `success` flag inside stays false because no transaction was read.
TEST(OcrReply, NothingFoundIsNoSuccessAndNoError)
{
    for (const char *text : { R"({})", R"({"transactions":[]})", R"({"transactions":null})",
             R"({"pageInfo":{"columnCount":3}})" }) {
        const auto r = read(text);
        ASSERT_TRUE(r.isSuccess()) << text << r.toString();
        EXPECT_FALSE(r.value().success) << text;
        EXPECT_EQ(r.value().error, std::nullopt) << text;
        EXPECT_EQ(r.value().firstTransaction(), OcrTransaction {}) << text;
    }
}

TEST(OcrReply, WrongTypesFailTheWholeRead)
{
    // The first two rows hold whole values, 2 and 10, but written as real literals, which is
    // enough to refuse them. The last rows are a root that is not an object, a cut-off text,
    // trailing characters and plain words; they give the same code as a wrong type.
    const char *cases[] = {
        R"({"pageInfo":{"columnCount":2.0}})",
        R"({"pageInfo":{"detectedBlockCount":1e1}})",
        R"({"pageInfo":{"hasMultipleColumns":"yes"}})",
        R"({"pageInfo":[]})",
        R"({"transactions":[{"items":[{"quantity":"2"}]}]})",
        R"({"transactions":[{"items":5}]})",
        R"({"transactions":[{"items":["Ekmek"]}]})",
        R"({"transactions":[{"customerName":7}]})",
        R"({"transactions":[{"payments":[{"amount":"10"}]}]})",
        R"({"transactions":[{"itemsTotal":"x"}]})",
        R"({"transactions":{}})",
        R"({"transactions":[3]})",
        R"([])",
        R"({"transactions":[)",
        R"({"a":1} x)",
        R"(not json)",
    };
    for (const char *text : cases) {
        const auto r = read(text);
        // An ASSERT, because failure() on the next lines needs a failed result.
        ASSERT_TRUE(r.isFailure()) << text << " read as " << r.toString();
        EXPECT_TRUE(r.failure().hasCode(QString::fromLatin1(ocrReplyFormatCode))) << text;
        EXPECT_FALSE(r.failure().message().isEmpty()) << text;
    }
    // The integer literal of the same count is accepted.
    EXPECT_TRUE(read(R"({"pageInfo":{"columnCount":2,"detectedBlockCount":0}})").isSuccess());
}

TEST(OcrReply, KeepsEscapedAndTurkishTexts)
{
    const auto r = read(R"({"transactions":[{"customerName":"\u015eule \"K\u0131z\u0131l\"\n",
        "items":[{"productName":"\ud83c\udf5e Ekmek/\u00e7"}]}]})");
    ASSERT_TRUE(r.isSuccess()) << r.toString();
    EXPECT_EQ(r.value().firstTransaction().customerName, QStringLiteral("Şule \"Kızıl\"\n"));
    EXPECT_EQ(r.value().firstTransactionItems().first().productName, QStringLiteral("🍞 Ekmek/ç"));
}

TEST(OcrReply, WrittenFormsKeepKeyOrderAndReals)
{
    const OcrItem item { 2, QStringLiteral("Süt"), 20, 40, 0.8, std::nullopt,
        QStringLiteral("2 süt") };
    // Whole reals keep a fraction, so 2 is written 2.0, and an empty optional is written as null
    // instead of being left out.
    EXPECT_EQ(item.toJsonText(),
        QStringLiteral(
            R"({"quantity":2.0,"productName":"Süt","unitPrice":20.0,)"
            R"("totalPrice":40.0,"confidence":0.8,"unit":null,"originalLine":"2 süt"})"));
    EXPECT_EQ((OcrPayment { 12.5, std::nullopt, std::nullopt }).toJsonText(),
        QStringLiteral(R"({"amount":12.5,"note":null,"originalLine":null})"));
    // Counts are written without a fraction, which matters because the reader refuses 2.0 for
    // columnCount.
    EXPECT_EQ((OcrPageLayout { true, 2, 4 }).toJsonText(),
        QStringLiteral(R"({"hasMultipleColumns":true,"columnCount":2,"detectedBlockCount":4})"));
}

// firstTransaction() may be called on a result with no transactions: it gives a blank one, so
// callers need no emptiness check before it.
TEST(OcrReply, FailureResultAndEmptyFirstTransaction)
{
    const OcrParseResult f = OcrParseResult::failure(QStringLiteral("Exception: x"));
    EXPECT_FALSE(f.success);
    EXPECT_TRUE(f.transactions.isEmpty());
    EXPECT_EQ(f.error, QStringLiteral("Exception: x"));
    const OcrTransaction empty = f.firstTransaction();
    EXPECT_EQ(empty.customerName, std::nullopt);
    EXPECT_DOUBLE_EQ(empty.previousBalance, 0);
    EXPECT_DOUBLE_EQ(empty.grandTotal, 0);
    EXPECT_TRUE(
        empty.items.isEmpty() && empty.payments.isEmpty() && empty.unrecognizedLines.isEmpty());
    EXPECT_DOUBLE_EQ(f.total(), 0.0);
}

TEST(OcrProgressReports, Table)
{
    struct Case
    {
        OcrProgress progress;
        int step;
        const char *message;
        double fraction;
        std::optional<QString> detail;
    };
    // The second argument of completed() is in milliseconds and is cut to whole seconds, not
    // rounded: 8700 shows as 8s and 400 as 0s. A failure goes back to step 0 and fraction 0 and
    // carries its text as the detail.
    const Case cases[] = {
        { OcrProgress::ready(), 0, "Hazır", 0.0, std::nullopt },
        { OcrProgress::starting(), 0, "Başlatılıyor...", 0.1, std::nullopt },
        { OcrProgress::enhancing(), 0, "Görüntü iyileştiriliyor...", 0.1, std::nullopt },
        { OcrProgress::preparing(), 1, "Fotoğraf hazırlanıyor...", 0.3, std::nullopt },
        { OcrProgress::analysing(), 2, "Yapay zekâ analiz ediyor...", 0.6, std::nullopt },
        { OcrProgress::completed(12, 8700), 2, "Tamamlandı!", 1.0, QStringLiteral("12 ürün, 8s") },
        { OcrProgress::completed(0, 400), 2, "Tamamlandı!", 1.0, QStringLiteral("0 ürün, 0s") },
        { OcrProgress::failed(QStringLiteral("Exception: yok")), 0, "Hata", 0.0,
            QStringLiteral("Exception: yok") },
    };
    // The message names the row in the output, since starting and enhancing share their step,
    // fraction and missing detail.
    for (const Case &c : cases) {
        EXPECT_EQ(c.progress.step, c.step) << c.message;
        EXPECT_EQ(c.progress.message, QString::fromUtf8(c.message));
        EXPECT_DOUBLE_EQ(c.progress.fraction, c.fraction) << c.message;
        EXPECT_EQ(c.progress.detail, c.detail) << c.message;
    }
}

// The text form is the type name, a dot and the enumerator, so renaming either one changes the
// text.
TEST(OcrEnumerations, TextForms)
{
    EXPECT_EQ(toString(OcrTransactionMode::sale), QStringLiteral("OcrTransactionMode.sale"));
    EXPECT_EQ(
        toString(OcrTransactionMode::stockEntry), QStringLiteral("OcrTransactionMode.stockEntry"));
    EXPECT_EQ(
        toString(OcrTransactionState::reviewing), QStringLiteral("OcrTransactionState.reviewing"));
    EXPECT_EQ(toString(OcrTransactionState::error), QStringLiteral("OcrTransactionState.error"));
}

} // namespace
} // namespace kp::test
