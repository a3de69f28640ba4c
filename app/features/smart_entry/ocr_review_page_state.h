#pragma once

// One page of the photo review: the record it shows (found by the record's key, never by a
// position that may have moved), who the customer is (one of the book, searched over the whole
// business, or a new one typed by name), the record's lines and unrecognised texts with their
// edits, a note, and the save. The save writes a new customer and its credit sale in one
// transaction; the record leaves the reading at the commit. A second press while a save runs
// does nothing; the sale id kept on the record makes any later attempt write at most one sale.
//
//   OcrReviewPageState { screen: screenState; recordKey: model.recordKey }
//   Component.onCompleted: page.start()   // the read customer name is taken over once

#include "database/rows/customer.h"
#include "features/smart_entry/ocr_review_record.h"
#include "features/smart_entry/ocr_review_rows.h"
#include "features/smart_entry/ocr_review_screen_state.h"
#include "ui/screen_state_base.h"

#include <QMap>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace kp {

class OcrReviewPageState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The review screen the page belongs to (its provider, its save ports and its sheet).
    Q_PROPERTY(kp::OcrReviewScreenState *screen READ screen WRITE setScreen NOTIFY recordChanged)
    /// The key of the record shown, as text.
    Q_PROPERTY(QString recordKey READ recordKeyText WRITE setRecordKeyText NOTIFY recordChanged)
    /// The record's position now; -1 once it left the list (the page shows nothing).
    Q_PROPERTY(int recordIndex READ recordIndex NOTIFY recordChanged)
    /// "Kayıtlı" (true) or "Yeni".
    Q_PROPERTY(
        bool registeredMode READ registeredMode WRITE setRegisteredMode NOTIFY customerChanged)
    /// "Müşteri Adı" of a new customer.
    Q_PROPERTY(QString customerName READ customerName WRITE setCustomerName NOTIFY customerChanged)
    /// "Müşteri ara...": every change searches the business's customers.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY customerChanged)
    Q_PROPERTY(QString selectedCustomerName READ selectedCustomerName NOTIFY customerChanged)
    Q_PROPERTY(kp::ReviewCustomerListModel *customers READ customers CONSTANT)
    /// "Notlar".
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY notesChanged)
    Q_PROPERTY(kp::ReviewLineListModel *lines READ lines CONSTANT)
    /// "Ürünler ({0})".
    Q_PROPERTY(QString linesHeader READ linesHeader NOTIFY recordChanged)
    Q_PROPERTY(QStringList unrecognizedLines READ unrecognizedLines NOTIFY recordChanged)
    /// "Kaydet & Bitir" on the last page, else "Kaydet & Sonrakine Geç".
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY recordChanged)
    /// A save of this page runs: the button shows progress and does nothing.
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    explicit OcrReviewPageState(QObject *parent = nullptr);

    OcrReviewScreenState *screen() const { return m_screen; }
    void setScreen(OcrReviewScreenState *screen);
    quint64 recordKey() const { return m_key; }
    QString recordKeyText() const { return QString::number(m_key); }
    void setRecordKeyText(const QString &key);
    void setRecordKey(quint64 key);
    int recordIndex() const;
    bool registeredMode() const { return m_registered; }
    void setRegisteredMode(bool registered);
    QString customerName() const { return m_typedName; }
    void setCustomerName(const QString &name);
    QString searchText() const { return m_search; }
    void setSearchText(const QString &text);
    QString selectedCustomerName() const;
    std::optional<db::Customer> selectedCustomer() const { return m_selected; }
    ReviewCustomerListModel *customers() const { return m_customerRows; }
    QString notes() const { return m_notes; }
    void setNotes(const QString &notes);
    ReviewLineListModel *lines() const { return m_lineRows; }
    QString linesHeader() const;
    QStringList unrecognizedLines() const;
    QString saveLabel() const;
    bool saving() const { return m_saving; }
    /// The record as the provider holds it now; none once it left.
    std::optional<OcrReviewRecord> record() const;

    /// Takes over the read customer name once (swiping back never repeats it).
    Q_INVOKABLE void start();
    QCoro::Task<> resolveReadCustomer(QString name);
    Q_INVOKABLE void selectCustomer(const QString &customerId);
    /// A row's fields changed: the edited line takes the old one's place (an empty name
    /// changes nothing). A price the money reader refuses keeps the line's price and holds the
    /// save back, on show in its row however often the rows are drawn, until it is corrected,
    /// its line goes or another record is opened.
    Q_INVOKABLE void editLine(
        int row, const QString &quantity, const QString &name, const QString &price);
    Q_INVOKABLE void removeLine(int row);
    Q_INVOKABLE void clearLines();
    Q_INVOKABLE void promoteUnrecognized(int row);
    Q_INVOKABLE void removeUnrecognized(int row);
    /// The fields' input filters.
    Q_INVOKABLE QString filterQuantity(const QString &text) const;
    Q_INVOKABLE QString filterPrice(const QString &text) const;
    /// "Kaydet": the checks, then one write.
    Q_INVOKABLE void save();
    QCoro::Task<> saveFlow();

Q_SIGNALS:
    void recordChanged();
    void customerChanged();
    void notesChanged();
    void savingChanged();

private:
    SmartReadingProvider *provider() const;
    void followRecord();
    void refreshCustomerRows();
    QCoro::Task<> searchCustomers(QString text);
    void setSaving(bool saving);

    QPointer<OcrReviewScreenState> m_screen;
    QMetaObject::Connection m_providerConnection;
    quint64 m_key = 0;
    bool m_registered = true;
    QString m_typedName;
    QString m_search;
    QString m_notes;
    std::optional<db::Customer> m_selected;
    QVector<db::Customer> m_found;
    quint64 m_searchGeneration = 0;
    bool m_initialised = false;
    bool m_saving = false;
    /// A line whose typed price the money reader refuses: its name (for the save's refusal)
    /// and what was typed.
    struct RefusedPrice
    {
        QString lineName;
        QString typed;
    };
    /// The refused prices by row: while any stands, a save would write a price other than the
    /// one on show. Each row shows its typed text whenever it is drawn, until the price is
    /// corrected, its line goes or another record is opened.
    QMap<int, RefusedPrice> m_refusedPrices;
    /// The record the rows were drawn for.
    quint64 m_rowsKey = 0;
    ReviewCustomerListModel *m_customerRows;
    ReviewLineListModel *m_lineRows;
};

} // namespace kp
