#pragma once

// The app-wide holder of the photo reading: runs one reading at a time for the capture screen,
// keeps its state, progress and error text, and holds the review records it produced with the
// index of the one on show, with the edits the review screens make on them. The root view
// creates the one instance; screens only show it, so a reading outlives leaving its screen.
//
// Every reading has a generation number: a reading that was given up (timed out, reset, or
// overtaken by a newer reading) never changes the holder again, neither its progress nor its
// records.

#include "features/smart_entry/ocr_parse_result.h"
#include "features/smart_entry/ocr_review_record.h"
#include "features/smart_entry/photo_reading_service.h"

#include <QObject>

#include <functional>

#include <qcoro/qcorotask.h>

namespace kp {

class SmartReadingProvider : public QObject
{
    Q_OBJECT
public:
    /// Runs one reading: sector, photo path, catalogue, progress callback.
    using Reader = std::function<QCoro::Task<OcrParseResult>(
        QString, QString, QList<ReadingCatalogueEntry>, OcrProgressCallback)>;

    /// How long readPhoto waits for a reading: 90 s.
    static constexpr int readingLimitMs = 90'000;

    /// A null reader uses PhotoReadingService::instance().readLedgerPhoto.
    explicit SmartReadingProvider(Reader reader = {}, QObject *parent = nullptr);

    OcrTransactionState state() const { return m_state; }
    const OcrProgress &progress() const { return m_progress; }
    const QList<OcrReviewRecord> &records() const { return m_records; }
    int currentIndex() const { return m_currentIndex; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const QString &sector() const { return m_sector; }
    OcrTransactionMode mode() const { return m_mode; }

    /// The record on show; a new empty record (not added) when there are none.
    OcrReviewRecord currentRecord() const;
    double currentRecordTotal() const { return currentRecord().total(); }

    /// One reading, bounded by the limit. Afterwards the state is reviewing or error, unless a
    /// newer reading or a reset took over meanwhile (then this one changes nothing).
    QCoro::Task<void> readPhoto(QString photoPath, QList<ReadingCatalogueEntry> katalog = {});
    void resetReading();
    void setReadingSector(const QString &sector);
    void setReadingMode(OcrTransactionMode mode);
    void leaveReadingError();
    void selectRecord(int index);
    void addManualLine(int recordIndex, const QString &productName, double price, double quantity);
    void removeUnrecognizedLine(int recordIndex, int lineIndex);
    void promoteUnrecognizedLine(int recordIndex, int lineIndex);
    void removeLine(int recordIndex, int lineIndex);
    void replaceLine(int recordIndex, int lineIndex, const VoiceParseLine &line);
    void clearLines(int recordIndex);
    void complete();
    void removeCurrentRecord();
    /// The position of the record with this key; -1 when it is no longer in the list.
    int indexOfRecord(quint64 key) const;
    /// Keeps the sale id on the record with this key (nothing when it is gone).
    void setRecordSaleId(quint64 key, const QString &saleId);
    /// Removes the record with this key wherever it now is; the record on show stays on show
    /// (a swipe while a save ran never costs another record). Like removeCurrentRecord, the
    /// last record's removal completes the reading. False when no record has the key.
    bool removeRecord(quint64 key);

    /// For tests: a shorter limit.
    void setReadingLimitMs(int ms) { m_limitMs = ms; }

Q_SIGNALS:
    void changed();
    /// A reading's task ended (whether or not it is still the latest).
    void readingFinished(quint64 generation);

private:
    bool validRecord(int index) const { return index >= 0 && index < m_records.size(); }

    Reader m_reader;
    int m_limitMs = readingLimitMs;
    quint64 m_generation = 0;
    OcrTransactionState m_state = OcrTransactionState::initial;
    OcrProgress m_progress = OcrProgress::ready();
    QList<OcrReviewRecord> m_records {};
    int m_currentIndex = 0;
    std::optional<QString> m_errorMessage {};
    QString m_sector = QStringLiteral("bakkal");
    OcrTransactionMode m_mode = OcrTransactionMode::sale;
};

} // namespace kp
