#pragma once

// Stand-ins for the picker's collaborators: a repository whose page answers wait until the
// test releases them (in any order), and a catalogue that answers with a fixed list.

#include "features/products/product_repository.h"
#include "features/products/product_suggestion_source.h"

#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace kp::test {

class GatedRepository : public ProductRepository
{
public:
    using ProductRepository::ProductRepository;

    /// Page requests wait for release() while set.
    bool gated = false;
    /// The search text of every page request, in order.
    QStringList searches;
    /// Page requests whose answer has come back to the caller.
    int answered = 0;

    QCoro::Task<Result<QVector<db::Product>>> getProducts(ProductQuery query) override
    {
        searches << query.search.value_or(QString());
        if (gated) {
            auto gate = std::make_shared<QPromise<void>>();
            gate->start();
            m_gates.append(gate);
            QFuture<void> opened = gate->future();
            co_await opened;
        }
        auto real = ProductRepository::getProducts(std::move(query));
        Result<QVector<db::Product>> result = co_await std::move(real);
        ++answered;
        co_return result;
    }

    /// Lets the gated request with this index (counted among gated requests) go on.
    void release(int index) { m_gates.at(index)->finish(); }

private:
    QVector<std::shared_ptr<QPromise<void>>> m_gates;
};

class FakeSuggestions : public ProductSuggestionSource
{
public:
    QVector<ProductSuggestion> answer;
    QStringList asked;

    QCoro::Task<QVector<ProductSuggestion>> suggestByName(
        QString text, std::optional<QString> sector) override
    {
        asked << text + QLatin1Char('|') + sector.value_or(QString());
        co_return answer;
    }
};

} // namespace kp::test
