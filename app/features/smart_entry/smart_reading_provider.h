#pragma once

// The app-wide holder of the photo reading: runs one reading at a time for the capture screen,
// keeps its state, progress and error text, and holds the review records it produced with the
// index of the one on show, with the edits the review screens make on them. The root view
// creates the one instance; screens only show it, so a reading outlives leaving its screen.
//
// Every reading has a generation number: a reading that was given up (timed out, reset, or
// overtaken by a newer reading) never changes the holder again, neither its progress nor its
// records.

#include "core/state_holders.h"
#include "features/smart_entry/ocr_parse_result.h"
#include "features/smart_entry/ocr_review_record.h"
#include "features/smart_entry/photo_reading_service.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include <qcoro/qcorotask.h>

namespace kp {

class SmartReadingProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    KP_STATE_HOLDER_SINGLETON(SmartReadingProvider)
    /// The reading is for a supplier's invoice or waybill (stock entry), else a credit sale.
    Q_PROPERTY(bool stockEntryMode READ stockEntryMode WRITE setStockEntryMode NOTIFY changed)
    /// The sector key the reading assumes ("bakkal", "kasap", ...).
    Q_PROPERTY(QString sector READ sector WRITE setReadingSector NOTIFY changed)
    /// A reading runs.
    Q_PROPERTY(bool reading READ isReading NOTIFY changed)
    /// The last reading ended with records to review.
    Q_PROPERTY(bool reviewing READ isReviewing NOTIFY changed)
    /// The last reading failed; errorText says why.
    Q_PROPERTY(bool failed READ hasFailed NOTIFY changed)
    /// The reason of the failure, or the translated "Bilinmeyen hata" when none was given.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    /// The running reading's message, shown as it stands (Turkish whatever the language).
    Q_PROPERTY(QString progressMessage READ progressMessage NOTIFY changed)
    /// 0 to 1.
    Q_PROPERTY(double progressFraction READ progressFraction NOTIFY changed)
    /// The fraction as a whole percentage, cut towards zero: "60%".
    Q_PROPERTY(QString progressPercentText READ progressPercentText NOTIFY changed)
    /// The progress detail; empty for none.
    Q_PROPERTY(QString progressDetail READ progressDetail NOTIFY changed)
    /// How the progress dialog colours its badge and bar.
    Q_PROPERTY(ProgressLook progressLook READ progressLook NOTIFY changed)
    /// The review records of the last reading.
    Q_PROPERTY(int recordCount READ recordCount NOTIFY changed)
    /// The record on show.
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
public:
    /// The look of a progress report: finished (green), failed or starting (red), working on
    /// the photo (blue), analysing (amber), any other step (grey badge, blue bar).
    enum ProgressLook { SuccessLook, ErrorLook, WorkingLook, AnalysingLook, NeutralLook };
    Q_ENUM(ProgressLook)
    static ProgressLook progressLookOf(const OcrProgress &progress);

    /// Runs one reading: sector, photo path, catalogue, progress callback.
    using Reader = std::function<QCoro::Task<OcrParseResult>(
        QString, QString, QList<ReadingCatalogueEntry>, OcrProgressCallback)>;

    /// How long readPhoto waits for a reading: 90 s.
    static constexpr int readingLimitMs = 90'000;

    /// A null reader uses PhotoReadingService::instance().readLedgerPhoto. There is no default
    /// constructor on purpose: Qt 6.4 would build QML's singleton with it, a second holder
    /// beside the root's, instead of asking create() for the root's one.
    explicit SmartReadingProvider(Reader reader, QObject *parent = nullptr);

    OcrTransactionState state() const { return m_state; }
    const OcrProgress &progress() const { return m_progress; }
    const QList<OcrReviewRecord> &records() const { return m_records; }
    int currentIndex() const { return m_currentIndex; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const QString &sector() const { return m_sector; }
    OcrTransactionMode mode() const { return m_mode; }

    bool stockEntryMode() const { return m_mode == OcrTransactionMode::stockEntry; }
    Q_INVOKABLE void setStockEntryMode(bool stockEntry);
    bool isReading() const { return m_state == OcrTransactionState::processing; }
    bool isReviewing() const { return m_state == OcrTransactionState::reviewing; }
    bool hasFailed() const { return m_state == OcrTransactionState::error; }
    QString errorText() const;
    QString progressMessage() const { return m_progress.message; }
    double progressFraction() const { return m_progress.fraction; }
    QString progressPercentText() const;
    QString progressDetail() const { return m_progress.detail.value_or(QString()); }
    ProgressLook progressLook() const { return progressLookOf(m_progress); }
    int recordCount() const { return int(m_records.size()); }

    /// The record on show; a new empty record (not added) when there are none.
    OcrReviewRecord currentRecord() const;
    double currentRecordTotal() const { return currentRecord().total(); }

    /// One reading, bounded by the limit. Afterwards the state is reviewing or error, unless a
    /// newer reading or a reset took over meanwhile (then this one changes nothing).
    QCoro::Task<void> readPhoto(QString photoPath, QList<ReadingCatalogueEntry> katalog = {});
    Q_INVOKABLE void resetReading();
    Q_INVOKABLE void setReadingSector(const QString &sector);
    void setReadingMode(OcrTransactionMode mode);
    Q_INVOKABLE void leaveReadingError();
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
