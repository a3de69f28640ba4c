/*
 * Runs a photo reading as a coroutine with a time limit and turns its result into review records
 * that the screens then edit. readPhoto() starts the reader in a detached task, which leaves its
 * result in a shared slot and emits readingFinished, while readPhoto() waits on that signal or the
 * clock. The generation number ties progress and results to the latest reading; a reset, a timeout
 * or a new reading raises it and so cuts off older ones. Edits check their record index or key and
 * announce themselves through the single changed signal.
 */
#include "features/smart_entry/smart_reading_provider.h"

#include "core/language_change.h"
#include "core/translation_service.h"

#include <QElapsedTimer>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace kp {

namespace {

/// Awaits the reading and hands its result over; outlives readPhoto when that gave up.
QCoro::Task<void> finishReading(QCoro::Task<OcrParseResult> reading,
    std::shared_ptr<std::optional<OcrParseResult>> slot, QPointer<SmartReadingProvider> provider,
    quint64 generation)
{
    OcrParseResult result = co_await reading;
    *slot = std::move(result);
    // The slot is filled before the signal goes out, because the waiting readPhoto() checks the
    // slot as soon as it wakes. The provider may have been destroyed during the reading, hence the
    // guard.
    if (provider)
        Q_EMIT provider->readingFinished(generation);
}

} // namespace

SmartReadingProvider::SmartReadingProvider(Reader reader, QObject *parent)
    : QObject(parent)
    , m_reader(std::move(reader))
{
    followLanguage(this);
    if (!m_reader)
        m_reader = [](QString sector, QString path, QList<ReadingCatalogueEntry> katalog,
                       OcrProgressCallback onProgress) {
            return PhotoReadingService::instance().readLedgerPhoto(
                std::move(sector), std::move(path), std::move(katalog), std::move(onProgress));
        };
}

SmartReadingProvider::ProgressLook SmartReadingProvider::progressLookOf(const OcrProgress &progress)
{
    // Tested before the step, so a report with fraction 1 counts as finished whatever its step
    // number.
    if (progress.fraction >= 1.0)
        return SuccessLook;
    switch (progress.step) {
    case 0:
        return ErrorLook;
    case 1:
        return WorkingLook;
    case 2:
        return AnalysingLook;
    default:
        return NeutralLook;
    }
}

void SmartReadingProvider::setStockEntryMode(bool stockEntry)
{
    setReadingMode(stockEntry ? OcrTransactionMode::stockEntry : OcrTransactionMode::sale);
}

QString SmartReadingProvider::errorText() const
{
    return m_errorMessage.value_or(translate(QStringLiteral("Bilinmeyen hata")));
}

QString SmartReadingProvider::progressPercentText() const
{
    // A fraction of 0.999 gives "99%", so "100%" appears only once the fraction reaches 1.
    return QString::number(int(m_progress.fraction * 100)) + QLatin1Char('%');
}

OcrReviewRecord SmartReadingProvider::currentRecord() const
{
    // Returns a copy; changing it leaves the stored record untouched.
    return validRecord(m_currentIndex) ? m_records[m_currentIndex] : OcrReviewRecord {};
}

QCoro::Task<void> SmartReadingProvider::readPhoto(
    QString photoPath, QList<ReadingCatalogueEntry> katalog)
{
    // Raising the number first makes any reading still running out of date before the new state is
    // published.
    const quint64 generation = ++m_generation;
    m_state = OcrTransactionState::processing;
    m_errorMessage.reset();
    m_progress = OcrProgress::starting();
    Q_EMIT changed();

    QPointer<SmartReadingProvider> self(this);
    // The callback can outlive both this coroutine and the provider, so it holds a guarded pointer
    // and its own copy of the generation.
    auto onProgress = [self, generation](const OcrProgress &p) {
        if (!self || self->m_generation != generation)
            return; // a given-up reading reports into nothing
        self->m_progress = p;
        Q_EMIT self->changed();
    };
    // Shared with finishReading(), which may still write to it after this coroutine has timed out
    // and returned.
    auto slot = std::make_shared<std::optional<OcrParseResult>>();
    finishReading(
        m_reader(m_sector, photoPath, std::move(katalog), onProgress), slot, self, generation);

    QElapsedTimer waited;
    waited.start();
    // The slot is tested before each wait, so a reader that finishes at once is not waited for.
    // The end of an older reading emits the same signal and wakes this loop too; the slot is then
    // still empty and the wait goes on.
    while (!*slot && self) {
        // Only the remaining time is waited, so early wake-ups don't extend the limit: with 90000
        // ms allowed and a wake-up after 30000 ms, the next wait is at most 60000 ms.
        const qint64 left = m_limitMs - waited.elapsed();
        if (left <= 0)
            break;
        auto next
            = qCoro(this, &SmartReadingProvider::readingFinished, std::chrono::milliseconds(left));
        co_await next;
    }
    // The provider is tested first because members may not be read once it is gone.
    if (!self || m_generation != generation)
        co_return; // a newer reading or a reset took over

    // An empty slot here means the time ran out. The records of an earlier reading are left in
    // place, so leaveReadingError() can lead back to them.
    if (!*slot) {
        ++m_generation; // given up: its later reports change nothing
        m_errorMessage = translate(QStringLiteral(
            "İşlem zaman aşımına uğradı. İnternet bağlantınızı kontrol edip tekrar deneyin veya "
            "bilgileri manuel girin."));
        m_state = OcrTransactionState::error;
    } else if (!(*slot)->success) {
        m_errorMessage
            = (*slot)->error.value_or(translate(QStringLiteral("Fotoğrafta veri bulunamadı")));
        // The earlier records are replaced by one empty record, so leaving this error normally
        // leads to the initial state, unless lines are added meanwhile.
        m_records = { OcrReviewRecord {} };
        m_currentIndex = 0;
        m_state = OcrTransactionState::error;
    } else {
        QList<OcrReviewRecord> records;
        for (const OcrTransaction &t : (*slot)->transactions)
            records.append(OcrReviewRecord::fromTransaction(t));
        // A successful reading without transactions still gives one empty record, so the review
        // has something to show and fill in.
        if (records.isEmpty())
            records.append(OcrReviewRecord {});
        m_records = records;
        m_currentIndex = 0;
        m_state = OcrTransactionState::reviewing;
    }
    Q_EMIT changed();
}

void SmartReadingProvider::resetReading()
{
    // Mode, records and error text return to their starting values, but the sector is kept for the
    // next reading.
    ++m_generation; // a reading still running is given up
    m_state = OcrTransactionState::initial;
    m_progress = OcrProgress::ready();
    m_records.clear();
    m_currentIndex = 0;
    m_errorMessage.reset();
    m_mode = OcrTransactionMode::sale;
    Q_EMIT changed();
}

void SmartReadingProvider::setReadingSector(const QString &sector)
{
    // Takes effect with the next readPhoto(), which passes the sector on when it starts; a running
    // reading keeps the one it was given.
    m_sector = sector;
    Q_EMIT changed();
}

void SmartReadingProvider::setReadingMode(OcrTransactionMode mode)
{
    m_mode = mode;
    // Stock entry drops the customer and payments of the record on show only. Switching back to
    // sale does not bring them back.
    if (mode == OcrTransactionMode::stockEntry && validRecord(m_currentIndex)) {
        m_records[m_currentIndex].customerName.reset();
        m_records[m_currentIndex].payments.clear();
    }
    Q_EMIT changed();
}

void SmartReadingProvider::leaveReadingError()
{
    if (m_state != OcrTransactionState::error)
        return;
    const OcrReviewRecord current = currentRecord();
    // Review resumes only if the current record has something to work on, be it a recognised item
    // or an unrecognised line; otherwise the capture starts afresh.
    m_state = !current.items.isEmpty() || !current.unrecognizedLines.isEmpty()
        ? OcrTransactionState::reviewing
        : OcrTransactionState::initial;
    m_errorMessage.reset();
    Q_EMIT changed();
}

void SmartReadingProvider::selectRecord(int index)
{
    if (!validRecord(index))
        return;
    m_currentIndex = index;
    Q_EMIT changed();
}

void SmartReadingProvider::addManualLine(
    int recordIndex, const QString &productName, double price, double quantity)
{
    // With no records yet, an empty one is made first so that a line for index 0 has a place to
    // go.
    if (m_records.isEmpty())
        m_records.append(OcrReviewRecord {});
    if (!validRecord(recordIndex))
        return;
    m_records[recordIndex].items.append(
        VoiceParseLine { quantity, productName, price, 1.0, std::nullopt, std::nullopt });
    Q_EMIT changed();
}

void SmartReadingProvider::removeUnrecognizedLine(int recordIndex, int lineIndex)
{
    if (!validRecord(recordIndex))
        return;
    QStringList &lines = m_records[recordIndex].unrecognizedLines;
    if (lineIndex >= 0 && lineIndex < lines.size())
        lines.removeAt(lineIndex);
    Q_EMIT changed();
}

void SmartReadingProvider::promoteUnrecognizedLine(int recordIndex, int lineIndex)
{
    if (!validRecord(recordIndex))
        return;
    OcrReviewRecord &r = m_records[recordIndex];
    if (lineIndex >= 0 && lineIndex < r.unrecognizedLines.size()) {
        const QString text = r.unrecognizedLines.takeAt(lineIndex);
        // The text becomes the product name with quantity 1 and price 0, for the user to complete.
        // The fourth value is 0.3, where a line entered by hand gets 1.0, and the original text is
        // also kept in the last field.
        r.items.append(VoiceParseLine { 1, text, 0, 0.3, std::nullopt, text });
    }
    Q_EMIT changed();
}

void SmartReadingProvider::removeLine(int recordIndex, int lineIndex)
{
    if (!validRecord(recordIndex))
        return;
    QList<VoiceParseLine> &items = m_records[recordIndex].items;
    if (lineIndex >= 0 && lineIndex < items.size())
        items.removeAt(lineIndex);
    Q_EMIT changed();
}

void SmartReadingProvider::replaceLine(int recordIndex, int lineIndex, const VoiceParseLine &line)
{
    if (!validRecord(recordIndex))
        return;
    QList<VoiceParseLine> &items = m_records[recordIndex].items;
    if (lineIndex >= 0 && lineIndex < items.size())
        items[lineIndex] = line;
    Q_EMIT changed();
}

void SmartReadingProvider::clearLines(int recordIndex)
{
    if (!validRecord(recordIndex))
        return;
    m_records[recordIndex].items.clear();
    Q_EMIT changed();
}

void SmartReadingProvider::complete()
{
    m_state = OcrTransactionState::completed;
    Q_EMIT changed();
}

void SmartReadingProvider::removeCurrentRecord()
{
    if (m_records.isEmpty())
        return;
    // The index is clamped to the list before removal. Of three records with index 2 on show,
    // removal leaves two and the index moves to 1; with index 0 it stays, and the following record
    // comes on show.
    m_records.removeAt(qBound(0, m_currentIndex, int(m_records.size()) - 1));
    if (m_records.isEmpty()) {
        m_state = OcrTransactionState::completed;
        m_currentIndex = 0;
    } else if (m_currentIndex >= m_records.size()) {
        m_currentIndex = int(m_records.size()) - 1;
    }
    Q_EMIT changed();
}

int SmartReadingProvider::indexOfRecord(quint64 key) const
{
    // Positions shift when records are removed, so work that spans a wait should hold the key and
    // look the position up again here.
    for (int i = 0; i < m_records.size(); ++i)
        if (m_records[i].key == key)
            return i;
    return -1;
}

void SmartReadingProvider::setRecordSaleId(quint64 key, const QString &saleId)
{
    const int index = indexOfRecord(key);
    // An unchanged sale id returns early and emits no signal.
    if (index < 0 || m_records[index].saleId == saleId)
        return;
    m_records[index].saleId = saleId;
    Q_EMIT changed();
}

bool SmartReadingProvider::removeRecord(quint64 key)
{
    const int index = indexOfRecord(key);
    if (index < 0)
        return false;
    m_records.removeAt(index);
    if (m_records.isEmpty()) {
        m_state = OcrTransactionState::completed;
        m_currentIndex = 0;
    } else if (index < m_currentIndex || m_currentIndex >= m_records.size()) {
        // Removing a record ahead of the one on show moves the index back by one: showing index 2
        // of three and removing index 0 gives 1, the same record. Removing the shown last record
        // gives min(2, 1) = 1, its predecessor.
        m_currentIndex = qMax(
            0, qMin(m_currentIndex - (index < m_currentIndex ? 1 : 0), int(m_records.size()) - 1));
    }
    Q_EMIT changed();
    return true;
}

} // namespace kp
