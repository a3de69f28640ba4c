#pragma once

// The stock screen ("Stok Yönetimi"): how many products the shop has, which are running low or
// are gone (the shopping list for the trip to the wholesaler) and a search over all of them,
// with stock added from any card. Everything comes from the shared stock state, bound to the
// current business each time the screen loads.
//
//   StockStatusState { id: stock }   Component.onCompleted: stock.load()

#include "features/products/stock_screen_base.h"
#include "features/products/stock_status_rows.h"

namespace kp {

class StockStatusState : public kp::StockScreenBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The first load runs: the page shows its loading placeholder.
    Q_PROPERTY(bool loading READ loading NOTIFY listsChanged)
    /// The three totals: products, low-stock entries, out of stock.
    Q_PROPERTY(int productCount READ productCount NOTIFY listsChanged)
    Q_PROPERTY(int lowCount READ lowCount NOTIFY listsChanged)
    Q_PROPERTY(int outCount READ outCount NOTIFY listsChanged)
    /// What the low-stock section shows.
    Q_PROPERTY(LowSection lowSection READ lowSection NOTIFY listsChanged)
    /// "{0} ürün" beside the low-stock heading.
    Q_PROPERTY(QString lowCountText READ lowCountText NOTIFY listsChanged)
    Q_PROPERTY(kp::StockCardListModel *lowStock READ lowStock CONSTANT)
    /// The search text as typed.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchChanged)
    /// What the results area shows; Hidden while the search is empty.
    Q_PROPERTY(Results results READ results NOTIFY searchChanged)
    Q_PROPERTY(kp::StockCardListModel *matches READ matches CONSTANT)

public:
    enum LowSection {
        LowItems, ///< "AZALAN ÜRÜNLER" and the cards
        NothingLow, ///< "Azalan ürün yok"
        NoProducts, ///< "Henüz ürün eklenmemiş"
    };
    Q_ENUM(LowSection)
    enum Results {
        Hidden, ///< nothing is searched
        NoProductsAtAll, ///< "Stok Durumu" / "Henüz ürün eklenmemiş"
        NoMatch, ///< the empty search view
        Matches, ///< the matching cards
    };
    Q_ENUM(Results)

    explicit StockStatusState(QObject *parent = nullptr);

    bool loading() const;
    int productCount() const;
    int lowCount() const;
    int outCount() const;
    LowSection lowSection() const;
    QString lowCountText() const;
    StockCardListModel *lowStock() const { return m_lowStock; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    Results results() const;
    StockCardListModel *matches() const { return m_matches; }

    /// Binds the stock state to the current business and reloads its products (opening,
    /// "Yenile", after the goods receipt returns); nothing without a current business.
    Q_INVOKABLE void load();
    /// The add-stock dialog's "Ekle": false (the dialog stays open) unless the text is a
    /// number above 0 ("2,5" reads 2.5); then the stock is raised and a snack bar confirms.
    Q_INVOKABLE bool addStock(const QString &productId, const QString &amountText);
    /// "Stok Geçmişi", the add button and "Mal Gir (fiyat/toptancı)", a card.
    Q_INVOKABLE void openHistory();
    Q_INVOKABLE void openGoodsReceipt(const QString &productId = {});
    Q_INVOKABLE void openProduct(const QString &productId);
    /// A page opened from here closed: the goods receipt reloads the products.
    Q_INVOKABLE void routeClosed(const QString &route);

    /// The amount an add-stock text stands for; none when it is not a number above 0.
    static std::optional<double> amountOf(const QString &text);
    /// The card of a product.
    StockCardRow cardOf(const db::Product &product) const;

Q_SIGNALS:
    void listsChanged();
    void searchChanged();

protected:
    void connectStock(StockProvider *provider) override;

private:
    void rebuild();
    void rebuildMatches();
    QCoro::Task<> addFlow(QString productId, double amount);

    StockCardListModel *m_lowStock;
    StockCardListModel *m_matches;
    QString m_searchText;
};

} // namespace kp
