#pragma once

// The product picker of quick entry: a search over every active product of the business.

#include "ui/screen_rows_model.h"
#include "ui/screen_state_base.h"

namespace kp {

class ProductSearchState : public ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    /// The matches: id, name, salePrice, unit, priceText.
    Q_PROPERTY(kp::ScreenRowsModel *products READ products CONSTANT)

public:
    explicit ProductSearchState(QObject *parent = nullptr);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    ScreenRowsModel *products() const { return m_products; }
    Q_INVOKABLE void start();
    /// The product of a row as the picker's answer.
    Q_INVOKABLE QVariant choose(int row) const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> search();
    QString m_searchText;
    ScreenRowsModel *m_products;
    quint64 m_serial = 0;
};

} // namespace kp
