#pragma once

// The goods receipt screen ("Stok Girişi"): goods that arrived are gathered as lines (the
// product the screen was opened for, or lines typed in the hand-entry sheet), ticked, given an
// optional supplier and, for owners and admins, an optional debt to that supplier, and booked
// with "Stoka Ekle" through the shared stock state. The receipt id is made at the first save
// attempt and kept through failures, so a retry after a lost answer can never book the goods
// twice; it is dropped after a success. A result sheet then says what was booked.
//
//   GoodsReceiptState { productId: page.productId }   Component.onCompleted: start()

#include "features/products/goods_receipt_repository.h"
#include "features/products/goods_receipt_result.h"
#include "features/products/goods_receipt_rows.h"
#include "features/products/invoice_photo_reader.h"
#include "features/products/stock_screen_base.h"

#include <memory>
#include <optional>

namespace kp {

/// One received line (changed by replacing it).
struct ReceiptLine
{
    /// Only the line of the product the screen was opened for carries its id.
    std::optional<QString> productId {};
    QString name {};
    double quantity = 1;
    QString unit = QStringLiteral("adet");
    double unitPrice = 0;
    /// The texts typed into the line's fields, kept as typed (none until typed, an emptied field
    /// stays empty): a field is never rewritten under the owner's fingers, and a price that
    /// does not read is refused.
    std::optional<QString> typedQuantity {};
    std::optional<QString> typedPrice {};
    bool selected = true;
    /// 1 for lines typed or opened with; a reading's confidence for lines read from a document.
    double confidence = 1;
    bool operator==(const ReceiptLine &) const = default;
};

class GoodsReceiptState : public kp::StockScreenBase
{
    Q_OBJECT
    QML_ELEMENT
    /// Route input: the product the receipt is for; empty for a free receipt.
    Q_PROPERTY(QString productId READ productId WRITE setProductId NOTIFY productIdChanged)
    /// "Stok Girişi".
    Q_PROPERTY(QString title READ title NOTIFY productChanged)
    /// "{0} kayıt" after bookings on this screen; empty before.
    Q_PROPERTY(QString savedText READ savedText NOTIFY savedChanged)
    /// The product card: its name and "Mevcut stok: {0} {1}"; empty until read.
    Q_PROPERTY(QString productName READ productName NOTIFY productChanged)
    Q_PROPERTY(QString productStockText READ productStockText NOTIFY productChanged)
    /// The suppliers load: a progress bar in place of the drop-down.
    Q_PROPERTY(bool suppliersLoading READ suppliersLoading NOTIFY suppliersChanged)
    Q_PROPERTY(kp::NamedRowListModel *suppliers READ suppliers CONSTANT)
    /// The chosen supplier's row in `suppliers`; -1 when none is chosen.
    Q_PROPERTY(int chosenSupplier READ chosenSupplier NOTIFY supplierChanged)
    /// "Yeni tedarikçi adı"; typing into it drops a chosen supplier.
    Q_PROPERTY(QString newSupplierText READ newSupplierText WRITE setNewSupplierText NOTIFY
            supplierChanged)
    Q_PROPERTY(kp::ReceiptLineListModel *lines READ lines CONSTANT)
    /// "{0} / {1} seçili" and "Toplam Tutar".
    Q_PROPERTY(QString selectionText READ selectionText NOTIFY linesChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY linesChanged)
    /// The debt check box is offered: a supplier, a total above 0, an owner or admin.
    Q_PROPERTY(bool canOfferDebt READ canOfferDebt NOTIFY linesChanged)
    Q_PROPERTY(bool debtWanted READ debtWanted WRITE setDebtWanted NOTIFY debtWantedChanged)
    /// "{0} hesabına {1} borç yazılır".
    Q_PROPERTY(QString debtText READ debtText NOTIFY linesChanged)
    /// Lines are gathered and not booked: leaving asks first.
    Q_PROPERTY(bool hasEntries READ hasEntries NOTIFY linesChanged)
    /// A booking runs: "Stoka Ekle" shows its busy state and has no action.
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

    /// The hand-entry sheet ("Manuel Ürün Ekle").
    Q_PROPERTY(QString sheetName READ sheetName WRITE setSheetName NOTIFY sheetChanged)
    Q_PROPERTY(QString sheetQuantity READ sheetQuantity WRITE setSheetQuantity NOTIFY sheetChanged)
    Q_PROPERTY(QString sheetPrice READ sheetPrice WRITE setSheetPrice NOTIFY sheetChanged)
    Q_PROPERTY(QString sheetUnit READ sheetUnit WRITE setSheetUnit NOTIFY sheetChanged)
    /// "Mevcut ürün: {0}" once a product was picked or fetched; empty otherwise.
    Q_PROPERTY(QString sheetChosenText READ sheetChosenText NOTIFY sheetChanged)
    Q_PROPERTY(kp::NamedRowListModel *suggestions READ suggestions CONSTANT)

    /// The invoice or waybill photo ("Fatura / İrsaliye Fotoğrafı"); empty without one.
    Q_PROPERTY(QUrl photo READ photo NOTIFY photoChanged)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY photoChanged)
    /// "Faturayı Okutur" runs: the progress card shows and the button has no action.
    Q_PROPERTY(bool readingPhoto READ readingPhoto NOTIFY photoChanged)
    /// The reading's last message ("İşleniyor..." before the first) and its fraction (0 while
    /// unknown).
    Q_PROPERTY(QString readingStatus READ readingStatus NOTIFY photoChanged)
    Q_PROPERTY(double readingProgress READ readingProgress NOTIFY photoChanged)

    /// The result sheet of the last booking.
    Q_PROPERTY(kp::StockEntryResultView result READ result NOTIFY resultReady)

public:
    /// The step chosen in the result sheet.
    enum Action { Kapat, StokListesi, UrunuGor, BirDaha, ToptanciyiGor };
    Q_ENUM(Action)

    explicit GoodsReceiptState(QObject *parent = nullptr);

    /// Reads products and suppliers through these (tests); the app's own otherwise.
    void setSources(std::shared_ptr<ProductRepository> products,
        std::shared_ptr<GoodsReceiptRepository> suppliers);

    QString productId() const { return m_productId; }
    void setProductId(const QString &id);
    QString title() const;
    QString savedText() const;
    QString productName() const;
    QString productStockText() const;
    bool suppliersLoading() const { return m_suppliersLoading; }
    NamedRowListModel *suppliers() const { return m_suppliers; }
    int chosenSupplier() const;
    QString newSupplierText() const { return m_newSupplierText; }
    void setNewSupplierText(const QString &text);
    ReceiptLineListModel *lines() const { return m_lineModel; }
    const QVector<ReceiptLine> &receiptLines() const { return m_lines; }
    QString selectionText() const;
    QString totalText() const;
    bool canOfferDebt() const;
    /// Lines would be lost by leaving: some are there and they are no longer the ones the
    /// screen opened with (none, or the product it was opened for, untouched).
    bool hasEntries() const { return !m_lines.isEmpty() && m_lines != m_openedLines; }
    bool debtWanted() const { return m_debtWanted; }
    void setDebtWanted(bool wanted);
    QString debtText() const;
    bool saving() const;
    QString sheetName() const { return m_sheetName; }
    void setSheetName(const QString &text);
    QString sheetQuantity() const { return m_sheetQuantity; }
    void setSheetQuantity(const QString &text);
    QString sheetPrice() const { return m_sheetPrice; }
    void setSheetPrice(const QString &text);
    QString sheetUnit() const { return m_sheetUnit; }
    void setSheetUnit(const QString &text);
    QString sheetChosenText() const;
    NamedRowListModel *suggestions() const { return m_suggestions; }
    StockEntryResultView result() const { return m_result; }
    QUrl photo() const { return m_photo; }
    bool hasPhoto() const { return !m_photo.isEmpty(); }
    bool readingPhoto() const { return m_readingPhoto; }
    QString readingStatus() const;
    double readingProgress() const { return m_readingProgress; }
    /// Reads invoice photos through this reader (tests); the installed one otherwise.
    void setInvoiceReader(std::shared_ptr<InvoicePhotoReader> reader)
    {
        m_invoiceReader = std::move(reader);
    }

    /// The supplier the booking names: the chosen one's name, else the typed name trimmed.
    std::optional<QString> supplierName() const;
    /// The sum of quantity × unit price over the selected lines.
    double selectedTotal() const;
    /// The id the next save books under; none until the first attempt.
    std::optional<QString> entryId() const { return m_entryId; }

    /// Opening: binds the stock state, loads the suppliers, then reads the product.
    Q_INVOKABLE void start();
    QCoro::Task<> startFlow();
    Q_INVOKABLE void chooseSupplier(int row);
    Q_INVOKABLE void saveNewSupplier();
    Q_INVOKABLE void setLineSelected(int row, bool selected);
    /// A line field's text changed: an unreadable or empty text keeps the line's value.
    Q_INVOKABLE void setLineQuantity(int row, const QString &text);
    Q_INVOKABLE void setLinePrice(int row, const QString &text);
    /// "Temizle".
    Q_INVOKABLE void clearEntry();
    /// "Stoka Ekle".
    Q_INVOKABLE void save();
    QCoro::Task<> saveFlow();

    /// The sheet opens with "1", "adet" and no name or price.
    Q_INVOKABLE void openSheet();
    Q_INVOKABLE void pickSuggestion(int row);
    /// "Getir": fills the sheet from the product of that name.
    Q_INVOKABLE void fetchProductInfo();
    /// "Listeye Ekle": true when the line was added and the sheet may close.
    Q_INVOKABLE bool addManualLine();
    /// A picked invoice photo: it replaces the lines gathered so far (they belonged to another
    /// document or were typed before it).
    Q_INVOKABLE void pickPhoto(const QUrl &photo);
    /// The picker failed: "Fotoğraf seçilemedi: {0}".
    Q_INVOKABLE void failPhotoPick(const QString &reason);
    /// "Faturayı Okutur": the lines of the photo's first reading replace the list, to be
    /// checked, corrected and booked like typed ones.
    Q_INVOKABLE void readInvoicePhoto();
    QCoro::Task<> readInvoiceFlow();
    /// The result sheet's choice (a dismissed sheet answers kapat).
    Q_INVOKABLE void finishResult(Action action);

Q_SIGNALS:
    void productIdChanged();
    void savedChanged();
    void productChanged();
    void suppliersChanged();
    void supplierChanged();
    void linesChanged();
    void debtWantedChanged();
    void savingChanged();
    void sheetChanged();
    /// A booking succeeded: the view opens the result sheet.
    void resultReady();
    void photoChanged();

protected:
    void connectStock(StockProvider *provider) override;

private:
    void setLines(QVector<ReceiptLine> lines);
    void refreshLines();
    void refreshSuggestions();
    void setSaving(bool saving);
    void fillSheetFrom(const db::Product &product);
    bool matchesSomeProduct(const QString &name) const;
    QCoro::Task<> loadSuppliers();
    QCoro::Task<> loadArgumentProduct();
    QCoro::Task<> saveSupplierFlow(QString name);

    std::shared_ptr<ProductRepository> m_products;
    std::shared_ptr<GoodsReceiptRepository> m_supplierStore;
    NamedRowListModel *m_suppliers;
    ReceiptLineListModel *m_lineModel;
    NamedRowListModel *m_suggestions;
    QString m_productId;
    std::optional<db::Product> m_product;
    QVector<db::Supplier> m_supplierRows;
    std::optional<db::Supplier> m_chosenSupplier;
    QString m_newSupplierText;
    bool m_suppliersLoading = false;
    QVector<ReceiptLine> m_lines;
    /// The lines the screen opened with; leaving with these asks nothing.
    QVector<ReceiptLine> m_openedLines;
    int m_savedCount = 0;
    bool m_debtWanted = false;
    bool m_saving = false;
    std::optional<QString> m_entryId;
    QString m_sheetName;
    QString m_sheetQuantity = QStringLiteral("1");
    QString m_sheetPrice;
    QString m_sheetUnit = QStringLiteral("adet");
    std::optional<db::Product> m_sheetProduct;
    StockEntryResultView m_result;
    QUrl m_photo;
    bool m_readingPhoto = false;
    std::optional<QString> m_readingStatus;
    double m_readingProgress = 0;
    std::shared_ptr<InvoicePhotoReader> m_invoiceReader;
};

} // namespace kp
