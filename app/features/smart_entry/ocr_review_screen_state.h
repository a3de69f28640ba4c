#pragma once

// The photo review ("/ocr/review"): the records of the reading as swipeable pages, one per
// record, the title and the "İşlem {0} / {1}" line, the add dialog's line, and what follows a
// saved record (the post-save sheet, back to the first screen after the last record, the
// sheet's next step). The records belong to the app's SmartReadingProvider; the screen only
// shows them. While any page saves, the screen may not be left: its answer would be lost and a
// new page could write the record again.
//
//   OcrReviewScreenState { id: screen }        // the app's reading provider
//   SwipeView { currentIndex: screen.currentIndex; Repeater { model: screen.pages } }

#include "features/smart_entry/ocr_review_rows.h"
#include "features/smart_entry/ocr_review_save.h"
#include "features/smart_entry/smart_reading_provider.h"
#include "ui/screen_state_base.h"

#include <QPointer>
#include <QSet>

namespace kp {

/// What a saved record leaves for the post-save sheet.
struct ReviewSavedRecord
{
    QString customerId;
    QString customerName;
    std::optional<QString> phone;
    double amount = 0;
    double newBalance = 0;
    QString saleId;
};

class OcrReviewScreenState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// There are records: without any only "İşlenecek veri bulunamadı" shows.
    Q_PROPERTY(bool hasRecords READ hasRecords NOTIFY recordsChanged)
    /// "Veresiye Kontrol", "Stok Girişi Onay" in stock-entry mode.
    Q_PROPERTY(QString title READ title NOTIFY recordsChanged)
    /// "İşlem {0} / {1}" with two or more records; empty otherwise.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY recordsChanged)
    /// The page in view; setting it selects that record.
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY recordsChanged)
    Q_PROPERTY(int recordCount READ recordCount NOTIFY recordsChanged)
    Q_PROPERTY(kp::ReviewPageListModel *pages READ pages CONSTANT)
    /// A page's save runs: leaving is blocked.
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    explicit OcrReviewScreenState(QObject *parent = nullptr);

    /// The provider whose records are shown; the app's one by default.
    SmartReadingProvider *provider() const { return m_provider; }
    void setProvider(SmartReadingProvider *provider);
    /// The app's reading provider: the shared holder the root view makes; none without it, and
    /// the review then shows no record until a provider is given.
    static SmartReadingProvider *appProvider();

    const ReviewSavePorts &savePorts() const { return m_savePorts; }
    void setSavePorts(ReviewSavePorts ports) { m_savePorts = std::move(ports); }

    bool hasRecords() const;
    QString title() const;
    QString subtitle() const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    int recordCount() const;
    ReviewPageListModel *pages() const { return m_pages; }
    bool saving() const { return !m_saving.isEmpty(); }
    bool isSaving(quint64 recordKey) const { return m_saving.contains(recordKey); }

    /// "Ekle" of the add dialog for the record that was on show when it opened: true when the
    /// line was added (or that record is gone) and the dialog may close.
    Q_INVOKABLE bool addManualLine(
        int recordIndex, const QString &name, const QString &quantity, const QString &price);

    /// A page's save starts or ends (by record key).
    void beginSave(quint64 recordKey);
    void endSave(quint64 recordKey);
    /// After a commit: the post-save sheet, then back to the first screen when no record is
    /// left, then the sheet's next step.
    void recordSaved(ReviewSavedRecord saved);
    QCoro::Task<> afterSaveFlow(ReviewSavedRecord saved);

Q_SIGNALS:
    void recordsChanged();
    void savingChanged();
    /// The view returns to the app's first screen (the last record was saved).
    void returnToStart();

private:
    void followProvider();

    QPointer<SmartReadingProvider> m_provider;
    QMetaObject::Connection m_providerConnection;
    ReviewPageListModel *m_pages;
    QSet<quint64> m_saving;
    ReviewSavePorts m_savePorts = ReviewSavePorts::app();
};

} // namespace kp
