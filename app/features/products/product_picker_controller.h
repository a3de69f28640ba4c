#pragma once

// The logic of the product picker sheet: another screen lets the user pick one product of the
// current business. It searches (250 ms after the last key), pages by 60, offers catalogue
// suggestions that are not yet products, looks up a scanned barcode, creates a product from a
// suggestion and hands the chosen product back through closed().
//
// Every fresh search moves a generation number; an answer (page or suggestions) is applied only
// while the number is unchanged, so a slow answer to an older query never replaces a newer one.
// After the sheet has closed, every late answer is dropped.

#include "features/products/picker_product_list_model.h"
#include "features/products/product_provider.h"
#include "features/products/product_repository.h"
#include "features/products/product_suggestion_list_model.h"
#include "features/products/product_suggestion_source.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace kp {

class ProductPickerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The current business; empty: nothing loads and the progress indicator stays.
    Q_PROPERTY(QString businessId READ businessId WRITE setBusinessId NOTIFY settingsChanged)
    /// The business's currency for the prices ("TRY" when empty).
    Q_PROPERTY(QString currency READ currency WRITE setCurrency NOTIFY settingsChanged)
    /// The business's sector, handed to the catalogue suggestions.
    Q_PROPERTY(QString businessType READ businessType WRITE setBusinessType NOTIFY settingsChanged)
    /// The user written into a product created from a suggestion.
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY settingsChanged)
    /// The user may add products (shows "Yeni ürün ekle" and "İlk ürünü ekle").
    Q_PROPERTY(bool canManageProducts READ canManageProducts WRITE setCanManageProducts NOTIFY
            settingsChanged)
    /// The list state that creates products from suggestions.
    Q_PROPERTY(kp::ProductProvider *provider READ provider WRITE setProvider NOTIFY settingsChanged)
    /// The search text as typed.
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    /// The products shown, with their stock and price texts.
    Q_PROPERTY(kp::PickerProductListModel *products READ products CONSTANT)
    /// Catalogue suggestions that are not yet products, at most 8.
    Q_PROPERTY(kp::ProductSuggestionListModel *suggestions READ suggestions CONSTANT)
    /// A further page may exist.
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    /// A fresh search is loading.
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    /// The next page is loading.
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY stateChanged)
    /// The failure of the last page load; empty when it succeeded.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    /// A product is being created from a suggestion.
    Q_PROPERTY(bool adding READ adding NOTIFY stateChanged)

public:
    /// Rows per page.
    static constexpr int pageSize = 60;
    /// Quiet typing before a search runs.
    static constexpr qint64 debounceMs = 250;
    /// Suggestions shown at most.
    static constexpr int maxSuggestions = 8;

    /// Uses the process-wide repository and suggestion source and the system clock.
    explicit ProductPickerController(QObject *parent = nullptr);
    ProductPickerController(std::shared_ptr<ProductRepository> repository,
        std::shared_ptr<ProductSuggestionSource> suggestions, Clock &clock,
        QObject *parent = nullptr);
    ~ProductPickerController() override;

    QString businessId() const { return m_businessId; }
    void setBusinessId(const QString &id);
    QString currency() const { return m_currency; }
    void setCurrency(const QString &currency);
    QString businessType() const { return m_businessType; }
    void setBusinessType(const QString &type);
    QString userId() const { return m_userId; }
    void setUserId(const QString &id);
    bool canManageProducts() const { return m_canManageProducts; }
    void setCanManageProducts(bool can);
    ProductProvider *provider() const { return m_provider; }
    void setProvider(ProductProvider *provider);

    QString query() const { return m_query; }
    PickerProductListModel *products() const { return m_productList; }
    ProductSuggestionListModel *suggestions() const { return m_suggestionList; }
    bool hasMore() const { return m_hasMore; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    QString errorText() const { return m_errorText.value_or(QString()); }
    bool adding() const { return m_adding; }
    const QVector<db::Product> &productRows() const { return m_productList->rows(); }
    /// The product the sheet closed with; none while open or after closing without a choice.
    const std::optional<db::Product> &chosenProduct() const { return m_chosen; }
    /// The sheet has closed (with a product or without).
    Q_INVOKABLE bool isClosed() const { return m_closed; }

    /// The sheet is shown: a fresh load.
    Q_INVOKABLE void start();
    /// The search field changed: drop answers in flight and search again after quiet typing.
    Q_INVOKABLE void setQuery(const QString &text);
    /// The next page ("Daha fazla ürün").
    Q_INVOKABLE void loadMore();
    /// A fresh load from the first page ("Yeniden dene").
    Q_INVOKABLE void retry();
    /// Closes the sheet with the product of this row.
    Q_INVOKABLE void choose(int row);
    /// Closes the sheet without a result ("Kapat").
    Q_INVOKABLE void close();
    /// Creates a product from the suggestion of this row and closes with it.
    Q_INVOKABLE void addFromSuggestion(int row);
    /// A scanned code: closes with its product, else searches for the code and says so.
    Q_INVOKABLE void lookupBarcode(const QString &code);
    /// The add form closed with this answer: the new product's id (or true / "kaydet-ve-cik"
    /// with the list state's last created id) closes the sheet with that product; nothing
    /// (dismissed) clears the search and loads again.
    Q_INVOKABLE void finishAddProduct(const QVariant &formResult);

    /// The awaitable forms of the actions above.
    QCoro::Task<> load(bool fresh);
    QCoro::Task<> scanned(QString code);
    QCoro::Task<> addSuggestion(int row);
    QCoro::Task<> addFormClosed(QVariant formResult);

signals:
    void settingsChanged();
    void queryChanged();
    void stateChanged();
    /// The sheet closes: the chosen product's map, or undefined without a choice.
    void closed(const QVariant &product);
    /// A short message for 4 s.
    void message(const QString &text);
    /// "Yeni ürün ekle": the host opens the product add form and answers finishAddProduct.
    void addProductRequested();

private:
    QCoro::Task<> loadSuggestions(quint64 generation);
    QCoro::Task<std::optional<db::Product>> readProduct(QString productId);
    void applyPage(bool fresh, const Result<QVector<db::Product>> &result);
    void closeWith(const db::Product &product);
    void cancelDebounce();
    void setQueryText(const QString &text);
    bool current(quint64 generation) const { return !m_closed && generation == m_generation; }

    std::shared_ptr<ProductRepository> m_repository;
    std::shared_ptr<ProductSuggestionSource> m_suggestionSource;
    Clock &m_clock;
    QPointer<ProductProvider> m_provider;
    QString m_businessId;
    QString m_currency;
    QString m_businessType;
    QString m_userId;
    bool m_canManageProducts = false;

    QString m_query;
    quint64 m_generation = 0;
    PickerProductListModel *m_productList;
    bool m_hasMore = true;
    bool m_loading = true;
    bool m_loadingMore = false;
    std::optional<QString> m_errorText;
    ProductSuggestionListModel *m_suggestionList;
    bool m_adding = false;
    std::optional<Clock::TimerId> m_debounce;
    bool m_closed = false;
    std::optional<db::Product> m_chosen;
};

} // namespace kp
