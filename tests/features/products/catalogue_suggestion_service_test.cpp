// The catalogue through the backend client's procedure call: what is sent, and how every
// kind of answer (a product, null, a slow answer, a malformed one, a failure) reaches callers.

#include "backend_client/backend_client.h"
#include "core/clock.h"
#include "features/products/catalogue_suggestion_service.h"
#include "support/await_task.h"
#include "support/settle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

using namespace kp;

namespace {

// Wraps a value as a successful answer. A JSON null passed here is still a success, which the
// tests keep apart from a Failure.
Result<QJsonValue> ok(QJsonValue value)
{
    return Success(std::move(value));
}

// The text is wrapped in brackets so that an object, an array or null can all be parsed as the
// first element of an array: {"ad":5} is read as [{"ad":5}] and taken out with at(0).
QJsonValue json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

/// A backend whose procedures answer from a script; a held answer waits for release().
class ScriptedBackend : public BackendClient
{
public:
    QStringList calls;
    QList<QJsonObject> params;
    // Starts as a successful null. rpc dereferences it without a check, so it must hold a value
    // whenever a call is answered.
    std::optional<Result<QJsonValue>> answer = ok(QJsonValue());
    bool hold = false;
    // Null until a held call arrives. Each held call puts a new gate here, so a test can finish
    // only the latest one.
    std::shared_ptr<QPromise<void>> gate;

    bool isConfigured() const override { return true; }
    std::optional<BackendSession> currentSession() const override { return std::nullopt; }
    // The call is recorded before the wait, so a test can see it while it is held. The answer is
    // read after the gate opens, so what counts is the script at that moment.
    QCoro::Task<Result<QJsonValue>> rpc(QString name, QJsonObject p) override
    {
        calls << name;
        params << p;
        if (hold) {
            gate = std::make_shared<QPromise<void>>();
            gate->start();
            QFuture<void> opened = gate->future();
            co_await opened;
        }
        co_return *answer;
    }
};

class CatalogueTest : public ::testing::Test
{
protected:
    BarcodeSuggestion byBarcode(const QString &code)
    {
        return test::awaitTask(service.suggestByBarcode(code));
    }
    QVector<ProductSuggestion> byName(const QString &text)
    {
        return test::awaitTask(service.suggestByName(text, QStringLiteral("market")));
    }

    // The service is built from the backend and the clock, so both must be declared before it.
    FakeClock clock;
    ScriptedBackend backend;
    CatalogueSuggestionService service { backend, clock };
};

} // namespace

TEST_F(CatalogueTest, OnlyEightToFourteenDigitsAreSentAndThenTrimmed)
{
    // Seven digits, a letter after eight digits, nothing, and fifteen digits: each is refused
    // without a call, and reached stays false just as it does after a failure.
    for (const char *code : { "1234567", "12345678a", "", "123456789012345" }) {
        const BarcodeSuggestion s = byBarcode(QString::fromLatin1(code));
        EXPECT_FALSE(s.suggestion);
        EXPECT_FALSE(s.reached) << code;
    }
    EXPECT_TRUE(backend.calls.isEmpty());

    backend.answer = ok(json(R"({"ad":"Çaykur Rize 500 g","barkod":"8690504012345",
        "birim":"paket","kategori":"Çay","fiyat_ipucu":95,"kaynak":"off"})"));
    // With its spaces the code is 16 characters long, yet it is accepted as 13 digits, so the
    // padding does not count towards the limit.
    const BarcodeSuggestion s = byBarcode(QStringLiteral("  8690504012345 "));
    ASSERT_EQ(backend.calls, QStringList { QStringLiteral("urun_onerisi_barkod") });
    EXPECT_EQ(backend.params.at(0).value(QStringLiteral("p_barkod")).toString(),
        QStringLiteral("8690504012345"));
    ASSERT_TRUE(s.suggestion);
    EXPECT_TRUE(s.reached);
    EXPECT_EQ(s.suggestion->name, QStringLiteral("Çaykur Rize 500 g"));
    EXPECT_EQ(s.suggestion->unit, std::optional<QString>(QStringLiteral("paket")));
    EXPECT_EQ(s.suggestion->source, QStringLiteral("off"));
    EXPECT_EQ(s.suggestion->priceHint, std::optional<double>(95.0));
}

// Separates "no such product" from "no usable answer": null or an array gives reached without a
// suggestion, while a field of the wrong type or a failure gives neither.
TEST_F(CatalogueTest, BarcodeAnswers)
{
    struct Case
    {
        const char *name;
        std::optional<Result<QJsonValue>> answer;
        bool found;
        bool reached;
    };
    const Case cases[] = {
        { "null: not in the catalogue", ok(QJsonValue()), false, true },
        { "an array is not a product", ok(json(R"([{"ad":"x"}])")), false, true },
        { "no source means kullanici", ok(json(R"({"ad":"Süt"})")), true, true },
        { "a number for the name is unreadable", ok(json(R"({"ad":5})")), false, false },
        { "a text price hint is unreadable", ok(json(R"({"ad":"Süt","fiyat_ipucu":"12"})")), false,
            false },
        { "offline",
            Result<QJsonValue>(
                Failure(AppFailure(QStringLiteral("ağ yok"), QStringLiteral("network_error")))),
            false, false },
    };
    for (const Case &c : cases) {
        backend.answer = c.answer;
        const BarcodeSuggestion s = byBarcode(QStringLiteral("86905040"));
        EXPECT_EQ(s.suggestion.has_value(), c.found) << c.name;
        EXPECT_EQ(s.reached, c.reached) << c.name;
        if (s.suggestion) {
            // The one case with a suggestion has no "kaynak" field, so this checks the fallback. A
            // new case that names a source would need its own expectation.
            EXPECT_EQ(s.suggestion->source, QStringLiteral("kullanici"));
        }
    }
}

TEST_F(CatalogueTest, ASlowCatalogueIsGivenUpAfterFourSeconds)
{
    backend.hold = true;
    backend.answer = ok(json(R"({"ad":"Geç gelen"})"));
    std::optional<BarcodeSuggestion> result;
    // The coroutine uses the lambda's captures after it suspends, so the lambda is kept in a named
    // variable that outlives the task. byBarcode does not fit here, because the clock has to be
    // moved while the question is open.
    auto run = [&]() -> QCoro::Task<> {
        auto ask = service.suggestByBarcode(QStringLiteral("86905040"));
        result = co_await ask;
    };
    auto task = run();
    // Stops one millisecond short of the limit; the next step of 1000 ms then passes it by 999 ms.
    clock.advance(CatalogueSuggestionService::kTimeLimitMs - 1);
    EXPECT_FALSE(result) << "still waiting just before the limit";
    clock.advance(1000); // the answer would come after 5 s
    ASSERT_TRUE(test::settleUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->suggestion);
    EXPECT_FALSE(result->reached);
    // Needs rpc to have reached its wait, since the gate is null before that.
    backend.gate->finish(); // the late answer changes nothing
    test::settleRounds();
    EXPECT_FALSE(result->suggestion);
}

TEST_F(CatalogueTest, NameSuggestions)
{
    // One character is left after trimming, so nothing is sent, while " ay " below goes out as
    // "ay".
    EXPECT_TRUE(byName(QStringLiteral(" a ")).isEmpty());
    EXPECT_TRUE(backend.calls.isEmpty()) << "one character asks nothing";

    backend.answer = ok(
        json(R"([{"ad":"Ayran 200 ml","birim":"şişe"},{"ad":"Ayran 1 L","barkod":"86900001"}])"));
    const auto list = byName(QStringLiteral(" ay "));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).name, QStringLiteral("Ayran 200 ml"));
    EXPECT_EQ(list.at(1).barcode, std::optional<QString>(QStringLiteral("86900001")));
    EXPECT_EQ(
        backend.params.last().value(QStringLiteral("p_metin")).toString(), QStringLiteral("ay"));
    EXPECT_EQ(backend.params.last().value(QStringLiteral("p_sektor")).toString(),
        QStringLiteral("market"));

    // The second element has no "ad", and the two good ones are dropped with it. Callers get a
    // plain empty list, with no reached flag to tell the reasons apart.
    backend.answer = ok(json(R"([{"ad":"A1"},{"barkod":"1"},{"ad":"A3"}])"));
    EXPECT_TRUE(byName(QStringLiteral("ay")).isEmpty()) << "one bad element empties the answer";
    backend.answer = ok(json(R"({"ad":"A1"})"));
    EXPECT_TRUE(byName(QStringLiteral("ay")).isEmpty()) << "not an array";
    backend.answer = ok(QJsonValue());
    EXPECT_TRUE(byName(QStringLiteral("ay")).isEmpty()) << "null";
}
