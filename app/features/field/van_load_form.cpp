/*
 * Keeps the editable rows of the load sheet and turns them into van lines. Rows are addressed by
 * key, and every edit that takes effect ends in changed(), which raises the revision and signals
 * the view. Products arrive by two asynchronous ways, a pick through readProduct() and a barcode
 * through takeProduct(), and both can fill a row through applyProduct(). The row looked up by key
 * may be gone by then, in which case the answer is dropped. collect() checks the rows last and
 * reports a bad one through the same error text the lookups use.
 */
#include "features/field/van_load_form.h"

#include "core/background_task.h"
#include "core/translation_service.h"
#include "features/field/van_day_texts.h"
#include "features/products/product_repository.h"

#include <QPointer>

#include <cmath>

namespace kp {

namespace {

// Compared with stored units and passed on in the van lines as it stands, so it does not go
// through translate().
const QString kBox = QStringLiteral("koli");

// The order of the checks matters: a row without a name asks for a product first, while a
// suggested row has a name but no known stock and gets no note.
QString stockNote(const VanLoadRow &row)
{
    if (row.name.trimmed().isEmpty())
        return translate(QStringLiteral("Katalogdan seçin"));
    if (!row.warehouseStock)
        return {};
    if (*row.warehouseStock <= 0)
        return translate(QStringLiteral("Depoda yok"));
    // Whole stock is shown without decimals, other values with two: 12.0 gives "12", 2.5 gives
    // "2.50".
    const double stock = *row.warehouseStock;
    const QString text = stock == std::trunc(stock) ? QString::number(qint64(stock))
                                                    : QString::number(stock, 'f', 2);
    return translate(QStringLiteral("Depo: {0}"), { text });
}

db::DatabaseHandle handleOf(const LedgerScreenSession &session)
{
    return session.database() ? db::DatabaseHandle(session.database()) : db::DatabaseHandle();
}

} // namespace

double VanLoadRow::quantity() const
{
    // Empty and unreadable text both become 0, which collect() then refuses as a quantity.
    return parseTypedQuantity(quantityText).value_or(0);
}

VanLoadForm::VanLoadForm(QObject *parent)
    : ScreenStateBase(parent)
    , m_codes(*this, [this](const std::optional<db::Product> &product) { takeProduct(product); })
{
    // The sheet starts with one row, and its key is recorded directly so that the first changed()
    // does not report the keys as new.
    m_rows << emptyRow();
    m_shownKeys = rowKeys();
}

// Only hands out the next key; the caller appends the row. Keys are not reused, even after
// applySuggestion() replaces all rows.
VanLoadRow VanLoadForm::emptyRow()
{
    VanLoadRow row;
    row.key = m_nextKey++;
    return row;
}

// The pointer goes into m_rows, so it must not be kept across adding or removing a row.
VanLoadRow *VanLoadForm::rowOf(int key)
{
    for (VanLoadRow &row : m_rows)
        if (row.key == key)
            return &row;
    return nullptr;
}

void VanLoadForm::setError(const QString &text)
{
    m_error = text;
    changed();
}

void VanLoadForm::setIsReturn(bool v)
{
    if (m_isReturn == v)
        return;
    m_isReturn = v;
    changed();
}

// A missing product id leaves as an empty string, which setSuggestionMaps() reads back as none.
QVariantList VanLoadForm::suggestionMaps() const
{
    QVariantList out;
    for (const LoadSuggestion &s : m_suggestions)
        out << QVariantMap { { QStringLiteral("productId"), s.productId.value_or(QString()) },
            { QStringLiteral("name"), s.productName }, { QStringLiteral("unit"), s.unit },
            { QStringLiteral("quantity"), s.quantity } };
    return out;
}

void VanLoadForm::setSuggestionMaps(const QVariantList &maps)
{
    QVector<LoadSuggestion> out;
    for (const QVariant &v : maps) {
        const QVariantMap m = v.toMap();
        const QString id = m.value(QStringLiteral("productId")).toString();
        out << LoadSuggestion { id.isEmpty() ? std::nullopt : std::optional<QString>(id),
            m.value(QStringLiteral("name")).toString(), m.value(QStringLiteral("unit")).toString(),
            m.value(QStringLiteral("quantity")).toDouble() };
    }
    setSuggestions(std::move(out));
}

void VanLoadForm::setSuggestions(QVector<LoadSuggestion> suggestions)
{
    m_suggestions = std::move(suggestions);
    changed();
}

QString VanLoadForm::suggestionText() const
{
    return loadSuggestionSummary(m_suggestions);
}

// The revision is raised before the signal, so a view that reacts to it already reads the new
// number. m_shownKeys is updated before keysChanged, so a change made from within that signal
// compares against the current keys.
void VanLoadForm::changed()
{
    ++m_revision;
    emit rowsChanged();
    const QVariantList keys = rowKeys();
    if (keys != m_shownKeys) {
        m_shownKeys = keys;
        emit keysChanged();
    }
}

QVariantList VanLoadForm::rowKeys() const
{
    QVariantList out;
    for (const VanLoadRow &row : m_rows)
        out << row.key;
    return out;
}

QVariantMap VanLoadForm::row(int key) const
{
    for (const VanLoadRow &row : m_rows)
        if (row.key == key)
            return rowMap(row);
    return {};
}

QVariantList VanLoadForm::rows() const
{
    QVariantList out;
    for (const VanLoadRow &row : m_rows)
        out << rowMap(row);
    return out;
}

QVariantMap VanLoadForm::rowMap(const VanLoadRow &row) const
{
    QStringList units { row.baseUnit };
    // Boxes are offered only when they hold more than one unit and the product is not itself
    // counted in boxes.
    if (row.unitsPerBox > 1 && row.baseUnit != kBox)
        units << kBox;
    // Shows what the boxes come to in the base unit: 2,5 koli of 12 adet gives "30 adet".
    QString boxNote;
    if (row.unit == kBox && row.unitsPerBox > 1)
        boxNote = formatLoadQuantity(row.quantity() * row.unitsPerBox) + QLatin1Char(' ')
            + row.baseUnit;
    return QVariantMap { { QStringLiteral("key"), row.key }, { QStringLiteral("name"), row.name },
        { QStringLiteral("note"), stockNote(row) },
        { QStringLiteral("quantityText"), row.quantityText },
        { QStringLiteral("boxNote"), boxNote }, { QStringLiteral("unit"), row.unit },
        { QStringLiteral("units"), units }, { QStringLiteral("removable"), m_rows.size() >= 2 } };
}

void VanLoadForm::setDamaged(bool v)
{
    if (m_damaged == v)
        return;
    m_damaged = v;
    changed();
}

void VanLoadForm::applySuggestion()
{
    if (m_suggestions.isEmpty() || m_suggestionApplied)
        return;
    // Rows typed so far are dropped. The new rows get new keys, so a pick still running for an old
    // row finds nothing to fill.
    m_rows.clear();
    for (const LoadSuggestion &s : m_suggestions) {
        VanLoadRow row = emptyRow();
        row.name = s.productName;
        row.productId = s.productId;
        row.quantityText = formatLoadQuantity(s.quantity);
        row.unit = row.baseUnit = s.unit;
        m_rows << row;
    }
    // Leaves a free row at the end, where the next scanned product goes.
    m_rows << emptyRow();
    m_suggestionApplied = true;
    m_error.clear();
    changed();
}

void VanLoadForm::addRow()
{
    m_rows << emptyRow();
    changed();
}

void VanLoadForm::removeRow(int key)
{
    if (m_rows.size() < 2)
        return;
    m_rows.removeIf([key](const VanLoadRow &row) { return row.key == key; });
    changed();
}

// Unchanged text returns early, so a field writing back what it was given starts no new round of
// signals.
void VanLoadForm::setQuantity(int key, const QString &text)
{
    VanLoadRow *row = rowOf(key);
    if (!row || row->quantityText == text)
        return;
    row->quantityText = text;
    changed();
}

// The quantity text is not converted: 2 adet switched to koli becomes 2 koli.
void VanLoadForm::setUnit(int key, const QString &unit)
{
    VanLoadRow *row = rowOf(key);
    if (!row)
        return;
    if (unit == row->baseUnit || (unit == kBox && row->unitsPerBox > 1))
        row->unit = unit;
    else
        row->unit = QStringLiteral("adet");
    changed();
}

void VanLoadForm::applyProduct(int key, const db::Product &product)
{
    VanLoadRow *row = rowOf(key);
    if (!row)
        return;
    row->name = product.name;
    row->productId = product.id;
    row->warehouseStock = product.stockQuantity;
    // The unit goes back to the product's own, so an earlier choice of koli is lost; the typed
    // quantity stays.
    row->baseUnit = row->unit = product.unit;
    // A stored box size of 0 or less counts as 1, which means no box unit.
    row->unitsPerBox = int(std::max<qint64>(1, product.unitsPerBox));
    m_error.clear();
    changed();
}

void VanLoadForm::pickProduct(int key, const QString &productId)
{
    if (productId.isEmpty() || !rowOf(key))
        return;
    // Counted before the read starts, so looking is already true at the signal; readProduct()
    // takes it back.
    ++m_pending;
    changed();
    startInBackground(readProduct(key, productId), QStringLiteral("⚠️ Ürün okunamadı: "));
}

// The id is taken by value because the coroutine goes on after pickProduct() has returned.
QCoro::Task<> VanLoadForm::readProduct(int key, QString productId)
{
    QPointer<VanLoadForm> self(this);
    ProductRepository products(handleOf(session()), session().clock(), session().ids());
    auto task = products.getProductById(productId);
    const auto found = co_await task;
    // The form may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    --m_pending;
    // A failed read, an unknown id, another business's product and a deleted one all end in the
    // same error.
    if (found.isSuccess() && found.value() && found.value()->businessId == session().businessId()
        && !found.value()->deletedAt)
        applyProduct(key, *found.value());
    else
        setError(translate(QStringLiteral("Ürün bulunamadı")));
    emit lookupFinished();
}

void VanLoadForm::scanCode(const QString &code)
{
    if (m_codes.push(code))
        changed();
}

void VanLoadForm::takeProduct(const std::optional<db::Product> &product)
{
    if (!product) {
        setError(translate(QStringLiteral("Ürün bulunamadı. Önce Hızlı Ürün Ekle ile kaydedin.")));
        emit lookupFinished();
        return;
    }
    for (VanLoadRow &row : m_rows) {
        // The unit must match too: on a row switched to koli, one more would mean a whole box. A
        // row of "2,5" becomes "3,5".
        if (row.productId == product->id && row.unit == product->unit) {
            row.quantityText = formatLoadQuantity(row.quantity() + 1);
            m_error.clear();
            changed();
            emit lookupFinished();
            return;
        }
    }
    // A last row with a quantity but no name still counts as free, so a 3 typed before the scan is
    // kept.
    if (m_rows.isEmpty() || !m_rows.last().name.isEmpty())
        m_rows << emptyRow();
    // Taken after the append above, which may move the rows in memory.
    VanLoadRow &last = m_rows.last();
    if (last.quantityText.trimmed().isEmpty())
        last.quantityText = QStringLiteral("1");
    applyProduct(last.key, *product);
    emit lookupFinished();
}

std::optional<VanLoadResult> VanLoadForm::collect()
{
    VanLoadResult result;
    // A damaged mark left on counts only for a return, not for a load.
    result.damaged = m_isReturn && m_damaged;
    for (const VanLoadRow &row : m_rows) {
        if (row.name.trimmed().isEmpty() && row.quantityText.trimmed().isEmpty())
            continue;
        const double quantity = row.quantity();
        // Written as !(quantity > 0) so that NaN fails as well. A suggested row without a product
        // id is refused here too.
        if (!row.productId || !std::isfinite(quantity) || !(quantity > 0)) {
            setError(translate(QStringLiteral("Her satırda ürün seçin ve geçerli miktar girin.")));
            return std::nullopt;
        }
        result.lines << VanLoadLine { row.productId, row.name.trimmed(), row.unit, quantity };
    }
    if (!m_error.isEmpty())
        setError({});
    return result;
}

} // namespace kp
