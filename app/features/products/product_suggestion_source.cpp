/*
 * Keeps the process-wide suggestion source, building the catalogue service on first request, and
 * supplies the barcode answer for sources that offer names alone.
 */
#include "features/products/product_suggestion_source.h"

#include "features/products/catalogue_suggestion_service.h"

namespace kp {

namespace {
std::shared_ptr<ProductSuggestionSource> &sharedSource()
{
    static std::shared_ptr<ProductSuggestionSource> source;
    return source;
}
} // namespace

QCoro::Task<BarcodeSuggestion> ProductSuggestionSource::suggestByBarcode(QString)
{
    // The default has reached false, so callers read it as "not asked".
    co_return BarcodeSuggestion {};
}

std::shared_ptr<ProductSuggestionSource> ProductSuggestionSource::instance()
{
    auto &source = sharedSource();
    // Setting a null source brings the catalogue service back here.
    if (!source)
        source = std::make_shared<CatalogueSuggestionService>();
    return source;
}

void ProductSuggestionSource::setInstance(std::shared_ptr<ProductSuggestionSource> source)
{
    sharedSource() = std::move(source);
}

} // namespace kp
