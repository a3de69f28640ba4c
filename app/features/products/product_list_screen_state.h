#pragma once

// The product list screen's state over the shared list state (ProductProvider): the search
// (300 ms after the last key), the category chips, the four orders of the "Diğer" menu, rows or
// cards, the next page near the end, what the product area shows, and who may add or import.
// The list itself, its filters and its pages live in the provider, so a reopened screen shows
// the list as it was left.
//
//   ProductListScreenState { id: listState; canManageProducts: TeamService.canManageProducts }
//   Component.onCompleted: listState.reload()

#include "features/products/product_provider.h"
#include "ui/screen_state_base.h"

#include <QPointer>

#include <optional>

namespace kp {

class ProductListScreenState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The shared list state the screen draws (the app's own unless a test sets another): its
    /// rows, paging flags and error text.
    Q_PROPERTY(kp::PagedListModel *products READ pagedProducts NOTIFY providerChanged)
    /// The current business; the category chips are its own.
    Q_PROPERTY(QString businessId READ businessId NOTIFY sessionChanged)
    /// The user may add and edit products: "Ürün Ekle" and the empty list's "Barkod Okut" show.
    Q_PROPERTY(bool canManageProducts READ canManageProducts WRITE setCanManageProducts NOTIFY
            canManageProductsChanged)
    /// Only the business's owner may import products from a file ("CSV / JSON içe aktar"); the
    /// list's menu then offers the import screen.
    Q_PROPERTY(bool showImport READ showImport NOTIFY sessionChanged)
    /// Cards instead of rows.
    Q_PROPERTY(bool cardView READ cardView WRITE setCardView NOTIFY cardViewChanged)
    /// The view switch of the menu: "Kart görünümü" over rows, "Liste görünümü" over cards.
    Q_PROPERTY(QString viewSwitchLabel READ viewSwitchLabel NOTIFY cardViewChanged)
    /// The menu's four orders: "İsim (A-Z)", "En Yeni", "En Eski", "Fiyat (Düşük-Yüksek)".
    Q_PROPERTY(QStringList sortLabels READ sortLabels CONSTANT)
    /// The menu entry of the order in force; -1 when it is none of the four.
    Q_PROPERTY(int sortIndex READ sortIndex NOTIFY sortIndexChanged)
    /// The category chosen by a chip; empty for "Tümü".
    Q_PROPERTY(QString categoryFilter READ categoryFilter NOTIFY categoryFilterChanged)
    /// What the product area shows.
    Q_PROPERTY(Area area READ area NOTIFY areaChanged)
    /// The empty catalogue's message, by the user's right.
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY canManageProductsChanged)
    /// The search in force; empty for none (the no-result view names it).
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY areaChanged)

public:
    /// What the product area shows, decided in this order.
    enum Area {
        Skeleton, ///< the first page loads and nothing is held: grey blocks
        Error, ///< the load failed and nothing is held: the message and "Tekrar Dene"
        NoResult, ///< the search found nothing
        EmptyCatalogue, ///< the business has no product yet
        Products, ///< the rows or cards
    };
    Q_ENUM(Area)

    static constexpr qint64 kSearchDelayMs = 300;
    /// The menu's orders, in menu order.
    static const QList<ProductSortOption> &menuSorts();

    explicit ProductListScreenState(QObject *parent = nullptr);
    ~ProductListScreenState() override;

    ProductProvider *provider() const;
    PagedListModel *pagedProducts() const { return provider(); }
    void setProvider(ProductProvider *provider);
    QString businessId() const { return session().businessId(); }
    bool canManageProducts() const { return m_canManageProducts; }
    void setCanManageProducts(bool can);
    bool showImport() const;
    bool cardView() const { return m_cardView; }
    void setCardView(bool on);
    QString viewSwitchLabel() const;
    QStringList sortLabels() const;
    int sortIndex() const;
    QString categoryFilter() const;
    Area area() const;
    QString emptyMessage() const;
    QString searchQuery() const;

    /// A fresh first page of the current business (opening, pull to refresh, "Tekrar Dene").
    Q_INVOKABLE void reload();
    /// The search field changed: the search is applied 300 ms after the last change, as typed;
    /// an empty text removes it.
    Q_INVOKABLE void typeSearch(const QString &text);
    /// A category chip; empty for "Tümü".
    Q_INVOKABLE void chooseCategory(const QString &categoryId);
    /// One of the menu's orders, by its place in sortLabels.
    Q_INVOKABLE void chooseSort(int index);
    /// The list came within 200 pixels of its end: the next page, when one may exist.
    Q_INVOKABLE void loadMore();
    /// A row or card: the product's detail.
    Q_INVOKABLE void openProduct(int row);
    /// "Ürün Ekle".
    Q_INVOKABLE void addProduct();
    /// "Hızlı ekle (barkod okutarak)" and the empty list's "Barkod Okut".
    Q_INVOKABLE void quickEntry();
    /// A page this screen opened has closed: the list is loaded again after the add form and
    /// quick entry, whatever they answered.
    Q_INVOKABLE void routeClosed(const QString &route, const QVariant &result);

Q_SIGNALS:
    void providerChanged();
    void canManageProductsChanged();
    void cardViewChanged();
    void sortIndexChanged();
    void categoryFilterChanged();
    void areaChanged();

private:
    void connectProvider();

    mutable QPointer<ProductProvider> m_provider;
    bool m_connected = false;
    bool m_canManageProducts = false;
    bool m_cardView = false;
    std::optional<quint64> m_searchTimer;
    QString m_pendingSearch;
};

} // namespace kp
