/*
 * Asks the catalogue procedures for product suggestions and turns their JSON into
 * ProductSuggestion values. Both public methods trim and check their input, go through call(),
 * which folds failure, timeout and exceptions into an empty optional, and then read the answer
 * with productSuggestionFromJson. Nothing is reported to the caller as an error; a barcode lookup
 * just tells apart a catalogue that answered from one that did not.
 */
#include "features/products/catalogue_suggestion_service.h"

#include "backend_client/backend_client.h"
#include "core/await_within.h"
#include "features/products/product_form_rules.h"

#include <QJsonArray>

namespace kp {

namespace {

/// Reads an optional text key: absent or null is none, any other non-text value refuses.
bool readText(const QJsonObject &o, const char *key, std::optional<QString> &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

} // namespace

Result<ProductSuggestion> productSuggestionFromJson(const QJsonObject &object)
{
    // Shared by each refusal below, so a caller cannot tell from the failure which key was wrong.
    const auto unreadable = Failure(AppFailure(
        QStringLiteral("Katalog önerisi okunamadı"), QStringLiteral("invalid_suggestion")));
    ProductSuggestion s;
    const QJsonValue name = object.value(QLatin1String("ad"));
    if (!name.isString())
        return unreadable;
    s.name = name.toString();
    std::optional<QString> source;
    // An absent key leaves its field unset, but a wrong type refuses the whole object: "birim": 5
    // fails even when "ad" is good.
    if (!readText(object, "barkod", s.barcode) || !readText(object, "birim", s.unit)
        || !readText(object, "kategori", s.category) || !readText(object, "kaynak", source))
        return unreadable;
    if (source)
        s.source = *source;
    const QJsonValue hint = object.value(QLatin1String("fiyat_ipucu"));
    // Just a JSON number counts as a price: 12.5 is taken, the text "12.5" refuses the object, and
    // null or a missing key leaves no hint.
    if (hint.isDouble())
        s.priceHint = hint.toDouble();
    else if (!hint.isUndefined() && !hint.isNull())
        return unreadable;
    return Success(std::move(s));
}

CatalogueSuggestionService::CatalogueSuggestionService()
    : m_client(nullptr)
    , m_clock(Clock::system())
{ }

CatalogueSuggestionService::CatalogueSuggestionService(BackendClient &client, Clock &clock)
    : m_client(&client)
    , m_clock(clock)
{ }

QCoro::Task<std::optional<QJsonValue>> CatalogueSuggestionService::call(
    QString name, QJsonObject params)
{
    // Without a given client the process-wide one is looked up at each call, not kept from
    // construction.
    BackendClient &client = m_client ? *m_client : BackendClient::instance();
    try {
        auto request = client.rpc(std::move(name), std::move(params));
        auto bounded = awaitValueWithin(m_clock, kTimeLimitMs, std::move(request));
        std::optional<Result<QJsonValue>> answer = co_await bounded;
        // An empty optional means the time limit passed; a failure inside it means the call itself
        // ended badly. Both become no answer.
        if (!answer || answer->isFailure())
            co_return std::nullopt;
        co_return answer->value();
    } catch (...) {
        // The catalogue is a help, never a stop: its errors end here on purpose.
        co_return std::nullopt;
    }
}

QCoro::Task<BarcodeSuggestion> CatalogueSuggestionService::suggestByBarcode(QString code)
{
    const QString trimmed = code.trimmed();
    // A code that is no catalogue barcode costs no request and gives the same result as a
    // catalogue that did not answer.
    if (!isCatalogueBarcode(trimmed))
        co_return BarcodeSuggestion {};
    auto request = call(QStringLiteral("urun_onerisi_barkod"),
        QJsonObject { { QStringLiteral("p_barkod"), trimmed } });
    const std::optional<QJsonValue> answer = co_await request;
    if (!answer)
        co_return BarcodeSuggestion {};
    // An answer that is no object, such as JSON null, means the catalogue was reached but has no
    // such product.
    if (!answer->isObject())
        co_return BarcodeSuggestion { std::nullopt, true };
    Result<ProductSuggestion> read = productSuggestionFromJson(answer->toObject());
    // An unreadable object is not proof that the product is missing, so it must not be marked as
    // reached.
    if (read.isFailure())
        co_return BarcodeSuggestion {};
    co_return BarcodeSuggestion { read.value(), true };
}

QCoro::Task<QVector<ProductSuggestion>> CatalogueSuggestionService::suggestByName(
    QString text, std::optional<QString> sector)
{
    const QString trimmed = text.trimmed();
    // Counted after trimming: " a " is one character and asks nothing, "ab" is sent.
    if (trimmed.size() < 2)
        co_return QVector<ProductSuggestion> {};
    // "p_sektor" is sent in either case, as JSON null when no sector is given.
    auto request = call(QStringLiteral("urun_onerisi_ad"),
        QJsonObject { { QStringLiteral("p_metin"), trimmed },
            { QStringLiteral("p_sektor"), sector ? QJsonValue(*sector) : QJsonValue() } });
    const std::optional<QJsonValue> answer = co_await request;
    if (!answer || !answer->isArray())
        co_return QVector<ProductSuggestion> {};
    QVector<ProductSuggestion> suggestions;
    for (const QJsonValue &element : answer->toArray()) {
        // One bad element discards the suggestions already read; the list is returned whole or
        // empty.
        if (!element.isObject())
            co_return QVector<ProductSuggestion> {};
        Result<ProductSuggestion> read = productSuggestionFromJson(element.toObject());
        if (read.isFailure())
            co_return QVector<ProductSuggestion> {};
        suggestions.append(read.value());
    }
    co_return suggestions;
}

} // namespace kp
