#pragma once

// The global search for the whole run: one query finds the current business's products,
// customers and sales at once. Customers are found by the customer list's own search
// (CustomerDirectory::page), so the search and the list always agree; products and sales by
// SearchQueries, in the same Turkish fold. Each search stamps a generation: only the newest
// search (and not one overtaken by a reset or a blank query) stores its answer.
//
//   provider.setBusinessId(businessId);
//   co_await provider.searchAll("şahin");
//   provider.results();   // products, then customers, then sales

#include "features/customers/customer_directory.h"
#include "features/search/search_queries.h"

#include "database/database_handle.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace kp {

enum class SearchResultType { product, customer, transaction };

/// One hit, with the row it was made from.
struct SearchResult
{
    SearchResultType type = SearchResultType::product;
    QString id;
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> imageUrl;
    std::optional<db::Product> product;
    std::optional<db::Customer> customer;
    std::optional<db::Sale> sale;
};

class SearchProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app's one search lives in the holder registry")

public:
    enum class State { initial, searching, loaded, empty, error };
    Q_ENUM(State)

    static constexpr int kProductLimit = 20;
    static constexpr int kCustomerLimit = 20;
    static constexpr int kSaleLimit = 30;

    /// Money of a sale's subtitle, in the business's currency.
    using MoneyText = std::function<QString(double)>;

    explicit SearchProvider(db::DatabaseHandle database = {},
        std::shared_ptr<CustomerDirectory> customers = {}, QObject *parent = nullptr);

    State state() const { return m_state; }
    QString query() const { return m_query; }
    std::optional<QString> businessId() const { return m_businessId; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    const QVector<SearchResult> &results() const { return m_results; }
    QVector<SearchResult> resultsOf(SearchResultType type) const;
    std::optional<SearchResultType> selectedType() const { return m_selectedType; }
    /// Every hit, or the selected type's.
    QVector<SearchResult> filteredResults() const;
    quint64 generation() const { return m_generation; }

    void setBusinessId(const QString &businessId);
    void setMoneyText(MoneyText money) { m_money = std::move(money); }
    QCoro::Task<> searchAll(QString query);
    void reset();
    void selectType(std::optional<SearchResultType> type);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<CustomerDirectory> customers();

    db::DatabaseHandle m_database;
    std::shared_ptr<CustomerDirectory> m_customers;
    MoneyText m_money;
    State m_state = State::initial;
    QString m_query;
    std::optional<QString> m_businessId;
    std::optional<QString> m_errorMessage;
    QVector<SearchResult> m_results;
    std::optional<SearchResultType> m_selectedType;
    quint64 m_generation = 0;
};

} // namespace kp
