#include "features/products/product_suggestion_source.h"

namespace kp {

namespace {
std::shared_ptr<ProductSuggestionSource> &sharedSource()
{
    static std::shared_ptr<ProductSuggestionSource> source;
    return source;
}
} // namespace

std::shared_ptr<ProductSuggestionSource> ProductSuggestionSource::instance()
{
    return sharedSource();
}

void ProductSuggestionSource::setInstance(std::shared_ptr<ProductSuggestionSource> source)
{
    sharedSource() = std::move(source);
}

} // namespace kp
