#pragma once

// The product card form behind "/products/add" (empty, or from quick entry with a scanned
// code) and "/products/edit" (the whole card of one product). It holds the fields as typed,
// checks them with the shared product rules, reads prices with the one price parser, asks
// before saving a barcode another product of the business carries, keeps the photo, and
// writes through the product repository. In the add form it also helps from the shared
// catalogue: a scanned or typed barcode fills empty fields 400 ms after the last key, and a
// typed name offers catalogue names 350 ms after the last key.
//
// The form belongs to the business that was current when it opened: a save after the user
// switched businesses is refused, so a product is never written into another shop's list.
// The purchase price shows and saves only for owners and admins; for staff the stored cost is
// left as it is.
//
//   ProductForm { id: form; productId: page.productId }   // edit; empty productId: add
//   Component.onCompleted: form.start()

#include "features/products/product_repository.h"
#include "features/products/product_suggestion_list_model.h"
#include "features/products/product_suggestion_source.h"
#include "ui/screen_state_base.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace kp {

class ProductForm : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The product edited; empty for a new product. Set before start().
    Q_PROPERTY(QString productId READ productId WRITE setProductId NOTIFY openingChanged)
    /// Quick entry's scanned code; its presence makes the form a quick-entry add form.
    Q_PROPERTY(
        QString initialBarcode READ initialBarcode WRITE setInitialBarcode NOTIFY openingChanged)
    /// The business the quick-entry code was scanned in; empty: the one current at start().
    Q_PROPERTY(QString expectedBusinessId READ expectedBusinessId WRITE setExpectedBusinessId NOTIFY
            openingChanged)
    /// Category and unit carried over from the product quick entry saved before.
    Q_PROPERTY(QString initialCategoryId READ initialCategoryId WRITE setInitialCategoryId NOTIFY
            openingChanged)
    Q_PROPERTY(QString initialUnit READ initialUnit WRITE setInitialUnit NOTIFY openingChanged)
    /// The business's sector, handed to the catalogue's name suggestions; empty for none.
    Q_PROPERTY(QString sector READ sector WRITE setSector NOTIFY openingChanged)

    /// Edit form (true) or add form.
    Q_PROPERTY(bool editing READ editing NOTIFY openingChanged)
    /// The add form was opened by quick entry (read-only barcode, the two save buttons).
    Q_PROPERTY(bool quickEntry READ quickEntry NOTIFY openingChanged)
    /// The app bar's title: "Yeni Ürün", "Ürün Bilgileri · {code}" or "Ürün Düzenle".
    Q_PROPERTY(QString title READ title NOTIFY openingChanged)
    /// The main button's text.
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY openingChanged)
    /// The business whose categories the category field offers.
    Q_PROPERTY(QString categoryBusinessId READ categoryBusinessId NOTIFY formChanged)

    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY formChanged)
    Q_PROPERTY(QString barcode READ barcode WRITE setBarcode NOTIFY formChanged)
    Q_PROPERTY(QString sku READ sku WRITE setSku NOTIFY formChanged)
    /// The sale price as typed ("Birim Fiyat" / "Satış Fiyatı").
    Q_PROPERTY(QString price READ price WRITE setPrice NOTIFY formChanged)
    /// The purchase price as typed; shown and saved for owners and admins only.
    Q_PROPERTY(QString purchasePrice READ purchasePrice WRITE setPurchasePrice NOTIFY formChanged)
    /// The discounted price as typed; empty for none (edit form).
    Q_PROPERTY(QString discountPrice READ discountPrice WRITE setDiscountPrice NOTIFY formChanged)
    Q_PROPERTY(QString stock READ stock WRITE setStock NOTIFY formChanged)
    Q_PROPERTY(QString minStock READ minStock WRITE setMinStock NOTIFY formChanged)
    /// Units in one case as typed ("1" at first).
    Q_PROPERTY(QString unitsPerBox READ unitsPerBox WRITE setUnitsPerBox NOTIFY formChanged)
    /// One of unitValues.
    Q_PROPERTY(QString unit READ unit WRITE setUnit NOTIFY formChanged)
    /// The chosen category's id; empty for none.
    Q_PROPERTY(QString categoryId READ categoryId WRITE setCategoryId NOTIFY formChanged)
    /// The VAT rate (edit form): one of vatValues.
    Q_PROPERTY(double taxRate READ taxRate WRITE setTaxRate NOTIFY formChanged)
    /// The photo shown: a newly chosen local file's URL, else the stored address; empty for none.
    Q_PROPERTY(QString photoSource READ photoSource NOTIFY formChanged)
    /// "Bir kolide kaç {unit} var?"
    Q_PROPERTY(QString unitsPerBoxLabel READ unitsPerBoxLabel NOTIFY formChanged)

    /// The unit drop-down: stored values and, at the same index, their labels.
    Q_PROPERTY(QStringList unitValues READ unitValues CONSTANT)
    Q_PROPERTY(QStringList unitLabels READ unitLabels CONSTANT)
    /// The VAT drop-down: rates and their labels.
    Q_PROPERTY(QList<double> vatValues READ vatValues CONSTANT)
    Q_PROPERTY(QStringList vatLabels READ vatLabels CONSTANT)

    /// Why a save refused a field; each clears as soon as an edit makes its field valid.
    Q_PROPERTY(QString nameError READ nameError NOTIFY errorsChanged)
    Q_PROPERTY(QString priceError READ priceError NOTIFY errorsChanged)
    Q_PROPERTY(QString unitsPerBoxError READ unitsPerBoxError NOTIFY errorsChanged)

    /// The signed-in user may see and change the purchase price (owner or admin).
    Q_PROPERTY(bool showPurchasePrice READ showPurchasePrice NOTIFY sessionChanged)
    /// The user new rows (a category made from the form) are written under.
    Q_PROPERTY(QString writerId READ writerId NOTIFY sessionChanged)
    /// The edit form has read its product (the add form is always loaded).
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
    /// Leaving would drop typed input: the screen asks first.
    Q_PROPERTY(bool guardActive READ guardActive NOTIFY stateChanged)
    /// A save runs; the buttons show it and ignore presses.
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)

    /// Catalogue names for the typed name, under the name field.
    Q_PROPERTY(kp::ProductSuggestionListModel *suggestions READ suggestions CONSTANT)
    /// A listed suggestion comes from Open Food Facts: the list carries its source line.
    Q_PROPERTY(bool suggestionsFromOff READ suggestionsFromOff NOTIFY catalogueChanged)
    /// "Katalogda bulundu: {name}" while the barcode's catalogue product is shown; else empty.
    Q_PROPERTY(QString catalogueHitText READ catalogueHitText NOTIFY catalogueChanged)
    /// "Diğer esnafın ortalama fiyatı: ~{0} ₺" when the hit has a price hint; else empty.
    Q_PROPERTY(QString priceHintText READ priceHintText NOTIFY catalogueChanged)
    /// The hit comes from Open Food Facts: the banner carries its source line.
    Q_PROPERTY(bool catalogueHitFromOff READ catalogueHitFromOff NOTIFY catalogueChanged)
    /// The catalogue answered that it does not know the code and no name is typed yet.
    Q_PROPERTY(bool notInCatalogue READ notInCatalogue NOTIFY catalogueChanged)

public:
    /// Quiet time after the last barcode key before the catalogue is asked.
    static constexpr qint64 kBarcodeLookupDelayMs = 400;
    /// Quiet time after the last name key before names are suggested.
    static constexpr qint64 kNameSuggestDelayMs = 350;

    /// Uses the process-wide repository and catalogue.
    explicit ProductForm(QObject *parent = nullptr);
    ProductForm(std::shared_ptr<ProductRepository> repository,
        std::shared_ptr<ProductSuggestionSource> catalogue, QObject *parent = nullptr);
    ~ProductForm() override;

    QString productId() const { return m_productId; }
    void setProductId(const QString &id);
    QString initialBarcode() const { return m_initialBarcode; }
    void setInitialBarcode(const QString &code);
    QString expectedBusinessId() const { return m_expectedBusinessId; }
    void setExpectedBusinessId(const QString &id);
    QString initialCategoryId() const { return m_initialCategoryId; }
    void setInitialCategoryId(const QString &id);
    QString initialUnit() const { return m_initialUnit; }
    void setInitialUnit(const QString &unit);
    QString sector() const { return m_sector; }
    void setSector(const QString &sector);

    bool editing() const { return !m_productId.isEmpty(); }
    bool quickEntry() const { return !editing() && !m_initialBarcode.trimmed().isEmpty(); }
    QString title() const;
    QString saveLabel() const;
    QString categoryBusinessId() const;

    QString name() const { return m_name; }
    QString description() const { return m_description; }
    QString barcode() const { return m_barcode; }
    QString sku() const { return m_sku; }
    QString price() const { return m_price; }
    QString purchasePrice() const { return m_purchasePrice; }
    QString discountPrice() const { return m_discountPrice; }
    QString stock() const { return m_stock; }
    QString minStock() const { return m_minStock; }
    QString unitsPerBox() const { return m_unitsPerBox; }
    QString unit() const { return m_unit; }
    QString categoryId() const { return m_categoryId; }
    double taxRate() const { return m_taxRate; }
    QString photoSource() const;
    QString unitsPerBoxLabel() const;
    QStringList unitValues() const;
    QStringList unitLabels() const;
    QList<double> vatValues() const;
    QStringList vatLabels() const;

    void setName(const QString &v);
    void setDescription(const QString &v);
    void setBarcode(const QString &v);
    void setSku(const QString &v);
    void setPrice(const QString &v);
    void setPurchasePrice(const QString &v);
    void setDiscountPrice(const QString &v);
    void setStock(const QString &v);
    void setMinStock(const QString &v);
    void setUnitsPerBox(const QString &v);
    void setUnit(const QString &v);
    void setCategoryId(const QString &v);
    void setTaxRate(double v);

    QString nameError() const { return m_nameError; }
    QString priceError() const { return m_priceError; }
    QString unitsPerBoxError() const { return m_unitsPerBoxError; }
    bool showPurchasePrice() const;
    QString writerId() const { return session().ledgerWriterId().value_or(QString()); }
    bool loaded() const { return m_loaded; }
    bool guardActive() const;
    bool saving() const { return m_saving; }
    /// Some of the seven text fields of the add form holds more than blanks.
    bool hasInput() const;

    ProductSuggestionListModel *suggestions() const { return m_suggestions; }
    bool suggestionsFromOff() const;
    QString catalogueHitText() const;
    QString priceHintText() const;
    bool catalogueHitFromOff() const;
    bool notInCatalogue() const { return m_notInCatalogue && !m_hit; }

    /// Applies the opening inputs: the add form remembers its business and starts a lookup
    /// of a handed-over code; the edit form reads its product.
    Q_INVOKABLE void start();
    /// The main button; exitQuickEntry is "Kaydet ve Hızlı Moddan Çık". Ignored while saving.
    Q_INVOKABLE void save(bool exitQuickEntry = false);
    /// The user leaves without saving: no result.
    Q_INVOKABLE void cancel();
    /// The position of a unit value in unitValues(), or -1 when it is not one of them.
    Q_INVOKABLE int indexOfUnit(const QString &unit) const;
    /// The position of a rate in vatValues(), or -1 when it is not one of them.
    Q_INVOKABLE int indexOfTaxRate(double rate) const;
    /// The scan button of the barcode field: opens the barcode entry page.
    Q_INVOKABLE void scanIntoBarcode();
    /// Enter in the barcode field (a reader's end of code): a lookup still waiting for the
    /// typing to pause runs now.
    Q_INVOKABLE void barcodeEntered();
    /// A picked photo file (a local path or file URL); empty removes the photo.
    Q_INVOKABLE void choosePhoto(const QString &file);
    /// The name field gained or lost the focus; losing it hides the suggestions.
    Q_INVOKABLE void setNameFocused(bool focused);
    /// A tap on a suggestion row: its name and, where empty, further fields.
    Q_INVOKABLE void pickSuggestion(int row);

    /// The awaitable forms (tests).
    QCoro::Task<> load();
    QCoro::Task<bool> saveNow(bool exitQuickEntry = false);

Q_SIGNALS:
    void openingChanged();
    void formChanged();
    void errorsChanged();
    void stateChanged();
    void catalogueChanged();
    /// A save stopped at the form's checks; field names the first field in error ("name",
    /// "price", "unitsPerBox"), which the screen brings into view.
    void refused(const QString &field);
    /// A new product was saved (before the screen closes): its id, category id (empty for
    /// none) and unit, and whether quick entry ends with it.
    void productSaved(const QString &productId, const QString &categoryId, const QString &unit,
        bool exitQuickEntry);

private:
    /// Sets one of the inputs the form opens with; ignored once the form has started.
    void setOpening(QString &field, const QString &value);
    void setText(QString &field, const QString &value);
    void afterEdit();
    bool checkFields();
    /// The business the save may write into, or none after telling the user why not.
    std::optional<QString> saveBusiness() const;
    QCoro::Task<bool> confirmBarcode(QString businessId);
    QCoro::Task<std::optional<std::optional<QString>>> storePhoto(QString businessId);
    QCoro::Task<bool> createProduct(bool exitQuickEntry);
    QCoro::Task<bool> updateProduct();
    void fill(const db::Product &product);

    // the catalogue help of the add form
    void barcodeChanged();
    void nameChanged();
    void clearSuggestions();
    QCoro::Task<> lookupCatalogue(QString code);
    QCoro::Task<> suggestNames(QString text);
    QCoro::Task<> loadCategoryNames();
    bool applySuggestion(const ProductSuggestion &suggestion);
    void cancelTimer(std::optional<quint64> &timer);

    std::shared_ptr<ProductRepository> m_repository;
    std::shared_ptr<ProductSuggestionSource> m_catalogue;
    QString m_productId, m_initialBarcode, m_expectedBusinessId, m_initialCategoryId, m_initialUnit,
        m_sector;
    QString m_name, m_description, m_barcode, m_sku, m_price, m_purchasePrice, m_discountPrice,
        m_stock, m_minStock;
    QString m_unitsPerBox = QStringLiteral("1");
    QString m_unit = QStringLiteral("adet");
    QString m_categoryId;
    double m_taxRate = 18.0;
    QString m_photoUrl; // the stored address (edit form)
    QString m_photoFile; // a newly chosen local file
    QString m_nameError, m_priceError, m_unitsPerBoxError;
    /// The business the form belongs to: fixed at start() (add) or by the product (edit).
    QString m_formBusinessId;
    QString m_formWriterId;
    bool m_started = false;
    bool m_loaded = false;
    bool m_dirty = false;
    bool m_saving = false;
    bool m_saved = false;

    ProductSuggestionListModel *m_suggestions;
    std::optional<ProductSuggestion> m_hit;
    bool m_notInCatalogue = false;
    bool m_nameFocused = false;
    QString m_lastLookedUpCode;
    std::optional<QString> m_lastSuggestedName;
    QList<std::pair<QString, QString>> m_categoryNames; // normalised name, id
    std::optional<quint64> m_lookupTimer;
    std::optional<quint64> m_suggestTimer;
};

} // namespace kp
