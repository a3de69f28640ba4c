#pragma once

// The batch upload ("/batch-upload"): several photos of credit-ledger pages for one customer,
// read one after the other. Each photo that reads becomes one credit sale of the chosen
// customer with every line read on it; a photo that does not read is marked failed with its
// reason and the others go on. "Başarısızları Tekrar Dene" reads only the failed photos again.
// Every photo keeps the id of its sale from its first write on, so no retry, and no second run
// of a photo that is already saved, ever writes a sale twice. The holder lives for the whole run
// (the root's holder registry), so a selection survives leaving and reopening the screen.
//
//   batch.finishPicking(urls);   batch.setBatchCustomer(id);   batch.processBatch();

#include "core/result.h"
#include "database/rows/customer.h"
#include "features/ledger/ledger_writer.h"
#include "features/smart_entry/ocr_parse_result.h"
#include "ui/gadget_row_list_model.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class BackupUploader;
class CustomerDirectory;
class LedgerScreenSession;

/// One photo of the batch as its cell and result row show it.
struct BatchPhotoRow
{
    Q_GADGET
    QML_VALUE_TYPE(batchPhotoRow)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QUrl source MEMBER source)
    /// Position + 1, on the cell's badge and in "Fotoğraf {0}".
    Q_PROPERTY(int number MEMBER number)
    /// "pending", "success" or "failed".
    Q_PROPERTY(QString status MEMBER status)
    /// "Başarıyla kaydedildi", the reason it failed ("Hata" without one), empty while pending.
    Q_PROPERTY(QString statusText MEMBER statusText)

public:
    QString id;
    QUrl source;
    int number = 0;
    QString status;
    QString statusText;
    bool operator==(const BatchPhotoRow &) const = default;
};

/// A customer of the drop-down.
struct BatchCustomerRow
{
    Q_GADGET
    QML_VALUE_TYPE(batchCustomerRow)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    /// The balance as money when above 0 (small red text), else empty.
    Q_PROPERTY(QString balanceText MEMBER balanceText)

public:
    QString id;
    QString name;
    QString balanceText;
    bool operator==(const BatchCustomerRow &) const = default;
};

#ifdef Q_MOC_RUN
class BatchPhotoListModel : public kp::CountedListModel
#else
class BatchPhotoListModel : public GadgetRowListModel<BatchPhotoRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by BatchUploadProvider")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

#ifdef Q_MOC_RUN
class BatchCustomerListModel : public kp::CountedListModel
#else
class BatchCustomerListModel : public GadgetRowListModel<BatchCustomerRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by BatchUploadProvider")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

class BatchUploadProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app's one holder: Holders.get(\"BatchUploadProvider\")")
    Q_PROPERTY(State state READ state NOTIFY changed)
    /// Which view the screen shows: the start (initial and selecting, with the picker box),
    /// the grid (ready), the run, the summary, or the error.
    Q_PROPERTY(bool startView READ startView NOTIFY changed)
    Q_PROPERTY(bool selecting READ selecting NOTIFY changed)
    Q_PROPERTY(bool readyView READ readyView NOTIFY changed)
    Q_PROPERTY(bool processingView READ processingView NOTIFY changed)
    Q_PROPERTY(bool completedView READ completedView NOTIFY changed)
    Q_PROPERTY(bool errorView READ errorView NOTIFY changed)
    /// "Temizle" is offered: photos and no run going.
    Q_PROPERTY(bool canClear READ canClear NOTIFY changed)
    Q_PROPERTY(kp::BatchPhotoListModel *items READ items CONSTANT)
    Q_PROPERTY(kp::BatchCustomerListModel *customers READ customers CONSTANT)
    /// The chosen customer's row in `customers`; -1 when none (or not listed).
    Q_PROPERTY(int customerRow READ customerRow NOTIFY changed)
    Q_PROPERTY(QString customerName READ customerName NOTIFY changed)
    /// The position of the photo being read.
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool hasItems READ hasItems NOTIFY changed)
    /// Photos, a customer, and no run going: "Tümünü İşle" may be pressed.
    Q_PROPERTY(bool canProcess READ canProcess NOTIFY changed)
    Q_PROPERTY(int successCount READ successCount NOTIFY changed)
    Q_PROPERTY(int failedCount READ failedCount NOTIFY changed)
    /// (successes + failures) / photos; 0 without photos.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    /// "Fotoğraf {0}/{1} işleniyor...", "{0}/{1}" in the ring.
    Q_PROPERTY(QString processingText READ processingText NOTIFY changed)
    Q_PROPERTY(QString ringText READ ringText NOTIFY changed)
    /// The photo being read; empty when none.
    Q_PROPERTY(QUrl currentSource READ currentSource NOTIFY changed)
    Q_PROPERTY(bool hasCurrentSource READ hasCurrentSource NOTIFY changed)
    /// "Tamamlandı!" or "Kısmen Tamamlandı", and "{0} başarılı, {1} başarısız".
    Q_PROPERTY(QString summaryTitle READ summaryTitle NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    /// "{0} fotoğraf seçildi".
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY changed)

public:
    enum class State { initial, selecting, ready, processing, completed, error };
    Q_ENUM(State)
    enum class ItemStatus { pending, success, failed };

    struct Item
    {
        QString id;
        QString file;
        ItemStatus status = ItemStatus::pending;
        std::optional<QString> errorText;
        /// The sale this photo is written as, made at its first write and kept.
        std::optional<QString> saleId;
    };

    /// Reads one photo: sector, path.
    using Reader = std::function<QCoro::Task<OcrParseResult>(QString, QString)>;
    using Writer = std::function<QCoro::Task<Result<QString>>(CreditSaleInput)>;
    struct Ports
    {
        Reader read {};
        Writer write {};
        /// The business, the writing user and the customer search.
        LedgerScreenSession *session = nullptr;
        /// The current business's type as stored ("bakkal", ...).
        std::function<QString()> sector {};
        std::shared_ptr<BackupUploader> backup {};
        IdSource *ids = nullptr;
        Clock *clock = nullptr;
    };
    static Ports appPorts();

    explicit BatchUploadProvider(QObject *parent = nullptr);
    explicit BatchUploadProvider(Ports ports, QObject *parent = nullptr);

    State state() const { return m_state; }
    bool startView() const { return m_state == State::initial || m_state == State::selecting; }
    bool selecting() const { return m_state == State::selecting; }
    bool readyView() const { return m_state == State::ready; }
    bool processingView() const { return m_state == State::processing; }
    bool completedView() const { return m_state == State::completed; }
    bool errorView() const { return m_state == State::error; }
    bool canClear() const { return hasItems() && m_state != State::processing; }
    const QList<Item> &itemList() const { return m_items; }
    BatchPhotoListModel *items() const { return m_itemRows; }
    BatchCustomerListModel *customers() const { return m_customerRows; }
    int customerRow() const;
    QString customerName() const { return m_customerName; }
    std::optional<QString> customerId() const { return m_customerId; }
    int currentIndex() const { return m_currentIndex; }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    bool hasItems() const { return !m_items.isEmpty(); }
    bool canProcess() const;
    int successCount() const;
    int failedCount() const;
    double progress() const;
    QString processingText() const;
    QString ringText() const;
    QUrl currentSource() const;
    bool hasCurrentSource() const { return !currentSource().isEmpty(); }
    QString summaryTitle() const;
    QString summaryText() const;
    QString selectedText() const;
    QString businessType() const { return m_businessType; }

    /// The screen opened: the business's type and its customers are read again; nothing else
    /// of the selection changes.
    Q_INVOKABLE void open();
    QCoro::Task<> loadCustomers();
    Q_INVOKABLE void clearBatch();
    Q_INVOKABLE void setBatchCustomer(const QString &customerId);
    void setBatchBusinessType(const QString &type);
    Q_INVOKABLE void removeBatchItem(int position);
    /// "Galeriden Fotoğraf Seç": the picker opens (selecting), then hands over what was chosen:
    /// photos replace the list (ready), none goes back to the start, a failure is the error view.
    Q_INVOKABLE void beginPicking();
    Q_INVOKABLE void finishPicking(const QList<QUrl> &photos);
    Q_INVOKABLE void failPicking(const QString &reason);
    /// "Daha Ekle": one more photo; a failure only keeps its message.
    Q_INVOKABLE void addBatchPhoto(const QUrl &photo);
    Q_INVOKABLE void failAdding(const QString &reason);
    /// "Başarısızları Tekrar Dene".
    Q_INVOKABLE void retryFailedItems();
    /// "Tümünü İşle": reads the pending photos in list order.
    Q_INVOKABLE void processBatch();
    QCoro::Task<> processFlow();

Q_SIGNALS:
    void changed();

private:
    QString newItemId(int index) const;
    void publish();
    QCoro::Task<std::optional<QString>> processItem(int position);

    Ports m_ports;
    State m_state = State::initial;
    QList<Item> m_items;
    QList<db::Customer> m_customerList;
    std::optional<QString> m_customerId;
    QString m_customerName;
    int m_currentIndex = 0;
    std::optional<QString> m_errorMessage;
    QString m_businessId;
    QString m_businessType = QStringLiteral("bakkal");
    BatchPhotoListModel *m_itemRows;
    BatchCustomerListModel *m_customerRows;
};

} // namespace kp
