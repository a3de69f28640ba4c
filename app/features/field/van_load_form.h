#pragma once

// The rows of the van's load sheet ("Araca Yükle", and "İade / Fire" for goods coming back):
// each row a product chosen from the catalogue or read by its barcode, a quantity and a unit.
// The suggestion of last week's same day fills the rows in one go. collect() turns the rows
// into the lines a van write takes, or says which input is wrong.
//
//   VanLoadForm { id: form; suggestions: day.suggestions; isReturn: false }
//   form.scanCode("869…"); form.setQuantity(key, "2,5"); const lines = form.collect();
//
// Rows are named by a key that never changes while the sheet is open, so an answer that
// arrives after a row was removed does not land on another row. Barcodes are handled one after
// another in the order they were read, so a reader's three quick reads of one code give 3.

#include "features/field/van_barcode_queue.h"
#include "features/field/van_stock_lines.h"
#include "ui/screen_state_base.h"

#include "database/rows/records.h"

#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <optional>

namespace kp {

/// One editable row of the load sheet.
struct VanLoadRow
{
    int key = 0;
    QString name;
    QString quantityText;
    QString unit = QStringLiteral("adet");
    QString baseUnit = QStringLiteral("adet");
    int unitsPerBox = 1;
    std::optional<QString> productId;
    /// The shop's stock of the product; none for a row not chosen from the catalogue.
    std::optional<double> warehouseStock;

    /// The typed quantity; 0 when it does not parse.
    double quantity() const;
};

/// What the load sheet hands to the van: its lines and whether the goods are damaged.
struct VanLoadResult
{
    QVector<VanLoadLine> lines;
    bool damaged = false;
};

class VanLoadForm : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// Returns and damaged goods ("İade / Fire") rather than a load.
    Q_PROPERTY(bool isReturn READ isReturn WRITE setIsReturn NOTIFY rowsChanged)
    /// The suggestion as VanDayState::suggestions gives it.
    Q_PROPERTY(
        QVariantList suggestions READ suggestionMaps WRITE setSuggestionMaps NOTIFY rowsChanged)
    /// The suggestion card shows until one was applied.
    Q_PROPERTY(bool suggestionShown READ suggestionShown NOTIFY rowsChanged)
    Q_PROPERTY(QString suggestionText READ suggestionText NOTIFY rowsChanged)
    /// One map per row: key, name (empty before a product is chosen), note, quantityText,
    /// boxNote, unit, units (the choices), removable.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    /// The rows' keys in order; changes only when a row comes or goes, so a view that makes
    /// one item per key keeps its fields (and their focus) while a row is edited.
    Q_PROPERTY(QVariantList rowKeys READ rowKeys NOTIFY keysChanged)
    /// Raised on every change; a view reads row(key) again when it changes.
    Q_PROPERTY(int revision READ revision NOTIFY rowsChanged)
    Q_PROPERTY(bool damaged READ damaged WRITE setDamaged NOTIFY rowsChanged)
    /// The input error of the last save or barcode; empty when there is none.
    Q_PROPERTY(QString error READ error NOTIFY rowsChanged)
    /// A barcode or product lookup is running.
    Q_PROPERTY(bool looking READ looking NOTIFY rowsChanged)

public:
    explicit VanLoadForm(QObject *parent = nullptr);

    bool isReturn() const { return m_isReturn; }
    void setIsReturn(bool v);
    QVariantList suggestionMaps() const;
    void setSuggestionMaps(const QVariantList &maps);
    void setSuggestions(QVector<LoadSuggestion> suggestions);
    bool suggestionShown() const { return !m_suggestions.isEmpty() && !m_suggestionApplied; }
    QString suggestionText() const;
    QVariantList rows() const;
    QVariantList rowKeys() const;
    int revision() const { return m_revision; }
    /// The map of one row as in rows; empty for an unknown key.
    Q_INVOKABLE QVariantMap row(int key) const;
    const QVector<VanLoadRow> &rowData() const { return m_rows; }
    bool damaged() const { return m_damaged; }
    void setDamaged(bool v);
    QString error() const { return m_error; }
    bool looking() const { return m_pending > 0 || m_codes.busy(); }

    /// "Aynısını Yükle": one row per suggestion and an empty row after them.
    Q_INVOKABLE void applySuggestion();
    Q_INVOKABLE void addRow();
    /// Removes the row while two or more are left.
    Q_INVOKABLE void removeRow(int key);
    Q_INVOKABLE void setQuantity(int key, const QString &text);
    /// The base unit, or "koli" for a product packed in boxes; anything else is "adet".
    Q_INVOKABLE void setUnit(int key, const QString &unit);
    /// Applies the product picked for the row (read again, so its stock and packing are the
    /// stored ones); a product of another business is refused.
    Q_INVOKABLE void pickProduct(int key, const QString &productId);
    /// A code from the barcode reader or typed: one more of a row of that product in its own
    /// unit, else the product on the last empty row (a new one when there is none) with 1.
    Q_INVOKABLE void scanCode(const QString &code);
    /// The rows as van lines, in row order; completely empty rows are left out. None, with
    /// "Her satırda ürün seçin ve geçerli miktar girin." as the error, when a row has no product
    /// from the catalogue or no quantity above 0.
    std::optional<VanLoadResult> collect();

    /// Applies a product to the row (its name, id, shop stock, unit and packing).
    void applyProduct(int key, const db::Product &product);

Q_SIGNALS:
    void rowsChanged();
    void keysChanged();
    /// A barcode or product lookup ended.
    void lookupFinished();

private:
    VanLoadRow *rowOf(int key);
    VanLoadRow emptyRow();
    QVariantMap rowMap(const VanLoadRow &row) const;
    /// Tells the view: rowsChanged always, keysChanged when rows came or went.
    void changed();
    void setError(const QString &text);
    QCoro::Task<> readProduct(int key, QString productId);
    /// A read code's product: one more on its row, else on the last empty row.
    void takeProduct(const std::optional<db::Product> &product);

    bool m_isReturn = false;
    QVector<LoadSuggestion> m_suggestions;
    bool m_suggestionApplied = false;
    QVector<VanLoadRow> m_rows;
    int m_nextKey = 1;
    bool m_damaged = false;
    QString m_error;
    /// Product reads of picks in flight.
    int m_pending = 0;
    VanBarcodeQueue m_codes;
    int m_revision = 0;
    QVariantList m_shownKeys;
};

} // namespace kp
