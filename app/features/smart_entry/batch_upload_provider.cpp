/*
 * Turns a list of picked photos into credit sales for one customer, one photo at a time, and keeps
 * a screen informed of the progress. Picking fills the item list, and a run walks it by position,
 * reading a pending photo, gathering its lines into a sale and writing that before it moves on.
 * The outside work goes through replaceable ports, so the flow itself knows no concrete reader or
 * writer. A customer can be chosen after open() has loaded the customer list, because the choice
 * is looked up there. The state gates the operations: while it is processing, the calls that
 * change the list return without effect.
 */
#include "features/smart_entry/batch_upload_provider.h"

#include "core/background_task.h"
#include "core/backup_uploader.h"
#include "core/clock.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/customers/customer_directory.h"
#include "features/ledger/transaction_repository.h"
#include "features/smart_entry/photo_reading_service.h"
#include "features/smart_entry/smart_entry_session.h"
#include "ui/ledger_screen_session.h"

#include <QPointer>

namespace kp {

namespace {

/// How many customers the drop-down offers, in name order.
constexpr int kCustomerLimit = 200;

const BackupTexts kBackupTexts { QStringLiteral("☁️ Toplu veresiye yedekleniyor: "),
    QStringLiteral("✅ Toplu veresiye yedeklendi: ") };

// The strings are matched by the screen through the row's status, so they must stay as they are
// when the enum changes. The switch has no default, which lets a compiler warn about a status
// added later.
QString statusName(BatchUploadProvider::ItemStatus status)
{
    switch (status) {
    case BatchUploadProvider::ItemStatus::success:
        return QStringLiteral("success");
    case BatchUploadProvider::ItemStatus::failed:
        return QStringLiteral("failed");
    case BatchUploadProvider::ItemStatus::pending:
        break;
    }
    return QStringLiteral("pending");
}

QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

BatchUploadProvider::Item newItem(const QString &id, const QUrl &photo)
{
    BatchUploadProvider::Item item;
    item.id = id;
    item.file = localPath(photo);
    return item;
}

} // namespace

// Wires the ports to the app's own services. ids and clock stay null here and are filled in by the
// constructor from the session.
BatchUploadProvider::Ports BatchUploadProvider::appPorts()
{
    Ports p;
    p.read = [](QString sector, QString path) {
        return PhotoReadingService::instance().runLedgerPhotoPipeline(
            std::move(sector), {}, std::move(path));
    };
    p.write = [](CreditSaleInput input) {
        return TransactionRepository::instance()->createCreditSale(std::move(input));
    };
    p.session = &LedgerScreenSession::instance();
    p.sector = currentVoiceSector;
    p.backup = BackupUploader::instance();
    return p;
}

BatchUploadProvider::BatchUploadProvider(QObject *parent)
    : BatchUploadProvider(appPorts(), parent)
{ }

BatchUploadProvider::BatchUploadProvider(Ports ports, QObject *parent)
    : QObject(parent)
    , m_ports(std::move(ports))
    , m_itemRows(new BatchPhotoListModel(this))
    , m_customerRows(new BatchCustomerListModel(this))
{
    // The session is settled first because the id source and the clock fall back to it. read and
    // write get no fallback and are called unchecked during a run, so whoever passes ports must
    // set both; sector and backup may be left empty.
    if (!m_ports.session)
        m_ports.session = &LedgerScreenSession::instance();
    if (!m_ports.ids)
        m_ports.ids = &m_ports.session->ids();
    if (!m_ports.clock)
        m_ports.clock = &m_ports.session->clock();
}

// ---- what the screen shows ----

int BatchUploadProvider::customerRow() const
{
    // The row is searched anew on each call, so it follows a reloaded customer list; a chosen
    // customer missing from the new list gives -1 while the choice itself stays.
    for (int i = 0; i < m_customerList.size(); ++i)
        if (m_customerId && m_customerList[i].id == *m_customerId)
            return i;
    return -1;
}

bool BatchUploadProvider::canProcess() const
{
    // A completed batch passes too. Running it again is harmless to saved photos, since the run
    // skips whatever is not pending.
    return !m_items.isEmpty() && m_customerId && m_state != State::processing;
}

int BatchUploadProvider::successCount() const
{
    return int(std::count_if(m_items.cbegin(), m_items.cend(),
        [](const Item &i) { return i.status == ItemStatus::success; }));
}

int BatchUploadProvider::failedCount() const
{
    return int(std::count_if(m_items.cbegin(), m_items.cend(),
        [](const Item &i) { return i.status == ItemStatus::failed; }));
}

double BatchUploadProvider::progress() const
{
    if (m_items.isEmpty())
        return 0;
    // Both sides are converted to double because an integer division would stay 0 until the last
    // photo. With 8 photos, 5 saved and 1 failed, this gives 0.75; a retry sets the failed one
    // back to pending and the value drops to 0.625.
    return double(successCount() + failedCount()) / double(m_items.size());
}

QString BatchUploadProvider::processingText() const
{
    // The number is the photo's place in the whole list, not a count of photos handled in this
    // run: retrying only the fourth of five shows 4/5.
    return translate(QStringLiteral("Fotoğraf {0}/{1} işleniyor..."),
        { m_currentIndex + 1, int(m_items.size()) });
}

QString BatchUploadProvider::ringText() const
{
    return QStringLiteral("%1/%2").arg(m_currentIndex + 1).arg(m_items.size());
}

QUrl BatchUploadProvider::currentSource() const
{
    if (m_currentIndex < 0 || m_currentIndex >= m_items.size())
        return {};
    return QUrl::fromLocalFile(m_items[m_currentIndex].file);
}

QString BatchUploadProvider::summaryTitle() const
{
    return failedCount() > 0 ? translate(QStringLiteral("Kısmen Tamamlandı"))
                             : translate(QStringLiteral("Tamamlandı!"));
}

QString BatchUploadProvider::summaryText() const
{
    return translate(
        QStringLiteral("{0} başarılı, {1} başarısız"), { successCount(), failedCount() });
}

QString BatchUploadProvider::selectedText() const
{
    return translate(QStringLiteral("{0} fotoğraf seçildi"), { int(m_items.size()) });
}

// Rebuilds every row from the items and then emits changed(), so the model is already up to date
// when the properties are read again. Any change to the items or their status has to end here; a
// bare changed() leaves the rows as they were.
void BatchUploadProvider::publish()
{
    QVector<BatchPhotoRow> rows;
    for (int i = 0; i < m_items.size(); ++i) {
        const Item &item = m_items[i];
        BatchPhotoRow row { item.id, QUrl::fromLocalFile(item.file), i + 1, statusName(item.status),
            {} };
        // A pending item gets no text, even when it still holds the error of an earlier run.
        if (item.status == ItemStatus::success)
            row.statusText = translate(QStringLiteral("Başarıyla kaydedildi"));
        else if (item.status == ItemStatus::failed)
            row.statusText = item.errorText.value_or(translate(QStringLiteral("Hata")));
        rows.append(row);
    }
    m_itemRows->updateRows(std::move(rows));
    emit changed();
}

// ---- the operations ----

void BatchUploadProvider::open()
{
    m_businessId = m_ports.session->businessId();
    if (m_ports.sector)
        setBatchBusinessType(m_ports.sector());
    startInBackground(loadCustomers(), QStringLiteral("Toplu yükleme müşterileri: "));
}

QCoro::Task<> BatchUploadProvider::loadCustomers()
{
    CustomerDirectory *directory = m_ports.session->customers();
    if (!directory || m_businessId.isEmpty())
        co_return;
    QPointer<BatchUploadProvider> self(this);
    auto searching = directory->search({ m_businessId, QString(), kCustomerLimit });
    const Result<CustomerSearchResult> found = co_await searching;
    // The provider may be destroyed while the search is suspended, so self is tested before any
    // member is touched. A failed search leaves the previous customers in place.
    if (!self || found.isFailure())
        co_return;
    m_customerList
        = QList<db::Customer>(found.value().customers.cbegin(), found.value().customers.cend());
    QVector<BatchCustomerRow> rows;
    for (const db::Customer &c : m_customerList)
        rows.append({ c.id, c.name, c.balance > 0 ? formatMoney(c.balance) : QString() });
    m_customerRows->setRowsIfChanged(std::move(rows));
    emit changed();
}

void BatchUploadProvider::clearBatch()
{
    // A run in progress finishes first ("Temizle" is not offered meanwhile).
    if (m_state == State::processing)
        return;
    m_state = State::initial;
    m_items.clear();
    m_customerId.reset();
    m_customerName.clear();
    m_currentIndex = 0;
    m_errorMessage.reset();
    publish();
}

void BatchUploadProvider::setBatchCustomer(const QString &customerId)
{
    // An id that is not in the loaded list changes nothing, and the earlier choice stands. The
    // name is copied, so it remains even if the list is later replaced.
    for (const db::Customer &c : m_customerList) {
        if (c.id != customerId)
            continue;
        m_customerId = c.id;
        m_customerName = c.name;
        emit changed();
        return;
    }
}

void BatchUploadProvider::setBatchBusinessType(const QString &type)
{
    if (type.isEmpty() || m_businessType == type)
        return;
    m_businessType = type;
    emit changed();
}

void BatchUploadProvider::removeBatchItem(int position)
{
    if (position < 0 || position >= m_items.size() || m_state == State::processing)
        return;
    m_items.removeAt(position);
    if (m_items.isEmpty())
        m_state = State::initial;
    publish();
}

QString BatchUploadProvider::newItemId(int index) const
{
    // The index tells apart photos picked within the same millisecond, and the time tells apart
    // batches whose indexes start at 0 again.
    return QStringLiteral("batch_%1_%2").arg(m_ports.clock->now().toMSecsSinceEpoch()).arg(index);
}

void BatchUploadProvider::beginPicking()
{
    if (m_state == State::processing)
        return;
    m_state = State::selecting;
    emit changed();
}

void BatchUploadProvider::finishPicking(const QList<QUrl> &photos)
{
    if (m_state == State::processing)
        return;
    if (photos.isEmpty()) {
        m_state = State::initial;
        publish();
        return;
    }
    m_items.clear();
    for (int i = 0; i < photos.size(); ++i)
        m_items.append(newItem(newItemId(i), photos[i]));
    m_state = State::ready;
    publish();
}

void BatchUploadProvider::failPicking(const QString &reason)
{
    m_errorMessage = translate(QStringLiteral("Fotoğraf seçilemedi: {0}"), { reason });
    m_state = State::error;
    emit changed();
}

void BatchUploadProvider::addBatchPhoto(const QUrl &photo)
{
    if (photo.isEmpty() || m_state == State::processing)
        return;
    // Items already in the list keep their status, so adding a photo after a finished run makes
    // the next run read the new one and pass over the saved ones.
    m_items.append(newItem(newItemId(int(m_items.size())), photo));
    m_state = State::ready;
    publish();
}

void BatchUploadProvider::failAdding(const QString &reason)
{
    m_errorMessage = translate(QStringLiteral("Fotoğraf eklenemedi: {0}"), { reason });
    emit changed();
}

void BatchUploadProvider::retryFailedItems()
{
    if (m_state == State::processing)
        return;
    // saleId is left untouched, so a photo whose write failed is written again under the same sale
    // id.
    for (Item &item : m_items)
        if (item.status == ItemStatus::failed)
            item.status = ItemStatus::pending;
    publish();
    processBatch();
}

void BatchUploadProvider::processBatch()
{
    if (!canProcess())
        return;
    startInBackground(processFlow(), QStringLiteral("Toplu fotoğraf işleme: "));
}

QCoro::Task<> BatchUploadProvider::processFlow()
{
    // Checked again because this coroutine is public and can be started without processBatch().
    // The state is set before the first suspension, so a second start finds processing and ends
    // here.
    if (!canProcess())
        co_return;
    QPointer<BatchUploadProvider> self(this);
    m_state = State::processing;
    emit changed();
    bool wrote = false;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].status != ItemStatus::pending)
            continue;
        m_currentIndex = i;
        emit changed();
        const QString id = m_items[i].id;
        auto processing = processItem(i);
        // An empty result means the photo was saved, a text is the reason it was not. An empty
        // result also comes back when the provider was destroyed, which is why self is tested
        // before the result is used.
        const std::optional<QString> failure = co_await processing;
        if (!self)
            co_return;
        // The list may not change during a run, but the item is found by its id all the same.
        const auto at = std::find_if(
            m_items.begin(), m_items.end(), [&id](const Item &item) { return item.id == id; });
        if (at == m_items.end())
            continue;
        at->status = failure ? ItemStatus::failed : ItemStatus::success;
        // Assigning the empty result on success also clears the reason left by an earlier attempt.
        at->errorText = failure;
        wrote = wrote || !failure;
        publish();
    }
    m_state = State::completed;
    publish();
    // One backup for the run, after its sales are committed.
    if (wrote && m_ports.backup)
        startInBackground(runBackup(m_ports.backup, m_businessId, kBackupTexts),
            QStringLiteral("⚠️ Yedekleme başarısız: "));
}

// Reads one photo and writes its sale, answering the failure text or nothing on success. It does
// not touch the item's status; processFlow() does that from the answer.
QCoro::Task<std::optional<QString>> BatchUploadProvider::processItem(int position)
{
    QPointer<BatchUploadProvider> self(this);
    const QString businessId
        = m_businessId.isEmpty() ? m_ports.session->businessId() : m_businessId;
    const std::optional<QString> user = m_ports.session->ledgerWriterId();
    if (businessId.isEmpty())
        co_return translate(QStringLiteral("İşletme seçilmedi"));
    if (!user)
        co_return translate(QStringLiteral("Oturum bilgisi alınamadı"));
    // Customer and item id are copied before the read suspends, so this sale keeps the customer
    // chosen when its photo was started.
    const QString customerId = m_customerId.value_or(QString());
    const QString id = m_items[position].id;
    auto reading = m_ports.read(m_businessType, m_items[position].file);
    const OcrParseResult read = co_await reading;
    if (!self)
        co_return std::nullopt;
    if (!read.success)
        co_return read.error.value_or(translate(QStringLiteral("Fotoğrafta veri bulunamadı")));
    // Every photo is for the one chosen customer: the lines of every transaction read on it
    // become one credit sale.
    CreditSaleInput sale;
    // Lines without a positive quantity or with a blank name are dropped. Two transactions of 3
    // and 2 lines, one of them with quantity 0, make one sale of 4 lines; if nothing is left, the
    // photo fails instead of writing an empty sale.
    for (const OcrTransaction &t : read.transactions)
        for (const OcrItem &item : t.items)
            if (item.quantity > 0 && !item.productName.trimmed().isEmpty())
                sale.lines.append({ std::nullopt, item.productName.trimmed(), item.quantity,
                    item.unitPrice, item.unit });
    if (sale.lines.isEmpty())
        co_return translate(QStringLiteral("Fotoğrafta veri bulunamadı"));
    // Looked up by id because the position was taken before the read suspended. The reference
    // below is used only up to the next suspension.
    const auto at
        = std::find_if(m_items.begin(), m_items.end(), [&id](const Item &i) { return i.id == id; });
    if (at == m_items.end())
        co_return translate(QStringLiteral("Satış kaydı oluşturulamadı"));
    Item &item = *at;
    // The id is stored in the item before the write starts, so it survives a failed write.
    if (!item.saleId)
        item.saleId = m_ports.ids->newId();
    sale.businessId = businessId;
    sale.customerId = customerId;
    sale.userId = *user;
    sale.trackStock = false;
    sale.saleId = item.saleId;
    sale.note = translate(QStringLiteral("Toplu fotoğraf yüklemesi ile eklendi"));
    auto writing = m_ports.write(std::move(sale));
    const Result<QString> written = co_await writing;
    if (!self)
        co_return std::nullopt;
    if (written.isFailure())
        co_return written.failure().message().isEmpty()
            ? translate(QStringLiteral("Satış kaydı oluşturulamadı"))
            : written.failure().message();
    co_return std::nullopt;
}

} // namespace kp
