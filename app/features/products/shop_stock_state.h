#pragma once

// The shop stock screen ("Dükkan Stok"): goods that arrive in boxes, cases or packets are put
// on the shelf stock in pieces. The user picks a product kept in pieces or names a new one,
// says how many packs of which kind came and how many pieces one holds, and may give the pack
// prices; below the form the business's products with their stock. One operation id belongs
// to each entry until it is booked, so pressing "Stoğa ekle" again after a failure books the
// goods at most once.
//
//   ShopStockState { canManageProducts: TeamService.canManageProducts }

#include "features/products/goods_receipt_rows.h"
#include "features/products/shop_stock_service.h"
#include "ui/screen_state_base.h"

#include <memory>

namespace kp {

/// A product under "Kayıtlı stok".
struct ShelfProductRow
{
    Q_GADGET
    QML_VALUE_TYPE(shelfProductRow)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    /// "36 adet".
    Q_PROPERTY(QString stockText MEMBER stockText)
    /// "Alış …" and "Satış …", for owners and admins only; empty otherwise.
    Q_PROPERTY(QString purchaseText MEMBER purchaseText)
    Q_PROPERTY(QString saleText MEMBER saleText)
    /// Kept in "adet": tapping it selects it.
    Q_PROPERTY(bool selectable MEMBER selectable)

public:
    QString id;
    QString name;
    QString stockText;
    QString purchaseText;
    QString saleText;
    bool selectable = false;
    bool operator==(const ShelfProductRow &) const = default;
};

#ifdef Q_MOC_RUN
class ShelfProductListModel : public kp::CountedListModel
#else
class ShelfProductListModel : public GadgetRowListModel<ShelfProductRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ShopStockState")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

class ShopStockState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The user may add stock: the form is shown and rows can be selected.
    Q_PROPERTY(
        bool canManageProducts READ canManageProducts WRITE setCanManageProducts NOTIFY formChanged)
    Q_PROPERTY(Status status READ status NOTIFY listChanged)
    Q_PROPERTY(QString businessName READ businessName NOTIFY listChanged)
    /// "Kayıtlı stok (N ürün)".
    Q_PROPERTY(QString listHeading READ listHeading NOTIFY listChanged)
    Q_PROPERTY(kp::ShelfProductListModel *products READ products CONSTANT)
    /// The drop-down "Ürün seçin": "Yeni ürün" first, then the products kept in "adet".
    Q_PROPERTY(kp::NamedRowListModel *choices READ choices CONSTANT)
    /// The selected product's row in `choices` (0: "Yeni ürün").
    Q_PROPERTY(int choiceIndex READ choiceIndex NOTIFY formChanged)
    Q_PROPERTY(bool newProduct READ newProduct NOTIFY formChanged)
    Q_PROPERTY(QStringList entryUnits READ entryUnits CONSTANT)
    Q_PROPERTY(QString entryUnit READ entryUnit WRITE setEntryUnit NOTIFY formChanged)
    /// The entry unit's row in `entryUnits`.
    Q_PROPERTY(int entryUnitIndex READ entryUnitIndex WRITE setEntryUnitIndex NOTIFY formChanged)
    Q_PROPERTY(QString productName READ productName WRITE setProductName NOTIFY formChanged)
    Q_PROPERTY(QString quantityText READ quantityText WRITE setQuantityText NOTIFY formChanged)
    Q_PROPERTY(QString piecesText READ piecesText WRITE setPiecesText NOTIFY formChanged)
    Q_PROPERTY(QString purchaseText READ purchaseText WRITE setPurchaseText NOTIFY formChanged)
    Q_PROPERTY(QString saleText READ saleText WRITE setSaleText NOTIFY formChanged)
    /// The field labels, which name the entry unit and the currency.
    Q_PROPERTY(QString quantityLabel READ quantityLabel NOTIFY formChanged)
    Q_PROPERTY(QString piecesLabel READ piecesLabel NOTIFY formChanged)
    Q_PROPERTY(QString purchaseLabel READ purchaseLabel NOTIFY formChanged)
    Q_PROPERTY(QString saleLabel READ saleLabel NOTIFY formChanged)
    /// The pieces field shows (not with "adet").
    Q_PROPERTY(bool askPieces READ askPieces NOTIFY formChanged)
    /// "Stoğa eklenecek: N adet".
    Q_PROPERTY(QString previewText READ previewText NOTIFY formChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY formChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY formChanged)
    /// A name or a price is typed and not booked: leaving asks first.
    Q_PROPERTY(bool hasEntries READ hasEntries NOTIFY formChanged)

public:
    enum Status {
        NoBusiness, ///< "Önce işletme seçin."
        Loading, ///< a spinner until the first delivery
        Failed, ///< "Stok yüklenemedi."
        Ready,
    };
    Q_ENUM(Status)

    explicit ShopStockState(QObject *parent = nullptr);

    /// Books and reads through this service (tests); one over the open database otherwise.
    void setService(std::shared_ptr<ShopStockService> service);

    bool canManageProducts() const { return m_canManage; }
    void setCanManageProducts(bool can);
    Status status() const { return m_status; }
    QString businessName() const;
    QString listHeading() const;
    ShelfProductListModel *products() const { return m_products; }
    NamedRowListModel *choices() const { return m_choices; }
    int choiceIndex() const;
    bool newProduct() const { return !m_selected.has_value(); }
    QStringList entryUnits() const { return ShopStockService::entryUnits(); }
    QString entryUnit() const { return m_entryUnit; }
    void setEntryUnit(const QString &unit);
    int entryUnitIndex() const { return int(entryUnits().indexOf(m_entryUnit)); }
    void setEntryUnitIndex(int index) { setEntryUnit(entryUnits().value(index)); }
    QString productName() const { return m_productName; }
    void setProductName(const QString &text);
    QString quantityText() const { return m_quantityText; }
    void setQuantityText(const QString &text);
    QString piecesText() const { return m_piecesText; }
    void setPiecesText(const QString &text);
    QString purchaseText() const { return m_purchaseText; }
    void setPurchaseText(const QString &text);
    QString saleText() const { return m_saleText; }
    void setSaleText(const QString &text);
    QString quantityLabel() const;
    QString piecesLabel() const;
    QString purchaseLabel() const;
    QString saleLabel() const;
    bool askPieces() const { return m_entryUnit != QLatin1String("adet"); }
    QString previewText() const;
    QString errorText() const { return m_errorText; }
    bool busy() const { return m_busy; }
    bool hasEntries() const;
    QString operationId() const { return m_operationId; }

    /// Opening, and the business changing: binds the list to the current business.
    Q_INVOKABLE void start();
    /// The drop-down: 0 is "Yeni ürün".
    Q_INVOKABLE void choose(int index);
    /// A row of "Kayıtl stok": selects it when it is kept in "adet".
    Q_INVOKABLE void selectProduct(const QString &productId);
    /// "Stoğa ekle".
    Q_INVOKABLE void submit();
    QCoro::Task<> submitFlow();
    QCoro::Task<> reloadList();

Q_SIGNALS:
    void formChanged();
    void listChanged();

private:
    ShopStockService &service();
    void bindBusiness();
    void setList(QVector<db::Product> products);
    void select(const std::optional<db::Product> &product);
    void emptyPrices();
    void setError(const QString &text);

    std::shared_ptr<ShopStockService> m_service;
    ShelfProductListModel *m_products;
    NamedRowListModel *m_choices;
    bool m_canManage = false;
    Status m_status = NoBusiness;
    QString m_shownBusiness;
    QVector<db::Product> m_list;
    std::optional<db::Product> m_selected;
    QString m_entryUnit = QStringLiteral("adet");
    QString m_productName;
    QString m_quantityText = QStringLiteral("1");
    QString m_piecesText = QStringLiteral("1");
    QString m_purchaseText;
    QString m_saleText;
    QString m_errorText;
    bool m_busy = false;
    QString m_operationId;
    quint64 m_generation = 0;
};

} // namespace kp
