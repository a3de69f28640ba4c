#pragma once

// The product picker of quick entry: a search over every active product of the business.

#include "features/ledger/product_match_list_model.h"
#include "ui/screen_state_base.h"

namespace kp {

// The base is named with its namespace so that the QML type registry records it, and the QML
// tools see the inherited properties (prompts, currency).
class ProductSearchState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The search text as typed.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    /// The matching products.
    Q_PROPERTY(kp::ProductMatchListModel *products READ products CONSTANT)

public:
    explicit ProductSearchState(QObject *parent = nullptr);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    ProductMatchListModel *products() const { return m_products; }
    Q_INVOKABLE void start();
    /// The product of a row as the picker's answer: id, name, salePrice and unit; null for a
    /// row that is not there.
    Q_INVOKABLE QVariant choose(int row) const;

Q_SIGNALS:
    void searchTextChanged();

private:
    QCoro::Task<> search();
    QString m_searchText;
    ProductMatchListModel *m_products;
    quint64 m_serial = 0;
};

} // namespace kp
