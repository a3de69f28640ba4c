/*
 * Keeps the received goods as plain lines in m_lines and derives what the view shows from them.
 * Lines arrive from the opened product, the hand-entry sheet or a photo reading; setLines()
 * replaces the list, single edits change one line, and both end in refreshLines(), which rebuilds
 * the row model and emits linesChanged. saveFlow() copies the ticked lines, hands them to the
 * shared stock provider and builds the result view from its own copies. Slow work runs in
 * coroutines that check, after a wait, that the object still exists before touching its members.
 * setSources() belongs before start(), which fills in whichever repository is still unset.
 */
#include "features/products/goods_receipt_state.h"

#include "core/background_task.h"
#include "core/log.h"
#include "core/money.h"
#include "core/money_input_rules.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/products/product_text.h"

#include <QPointer>
#include <QUuid>

#include <cmath>

namespace kp {

namespace {

/// A quantity typed into a line or the sheet: none for blank, unreadable or negative text.
std::optional<double> quantityOf(const QString &text)
{
    const std::optional<double> value = readQuantityText(text);
    // Zero passes here, so a line can be set to quantity 0; addManualLine() makes its own check
    // for a quantity above 0.
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

/// A unit price typed into a line or the sheet, by the money reader.
std::optional<double> priceOf(const QString &text)
{
    const std::optional<double> value = readMoneyInput(text);
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

/// A price field's first text: empty for no price (the field shows its hint), else the amount
/// with the current language's decimal mark ("12,50" in Turkish).
QString priceFieldText(double price)
{
    return price > 0 ? moneyFieldText(price) : QString();
}

// Either name may contain the other, so "Un" matches "Un 1kg" in both directions. Empty names are
// ruled out first because every string contains the empty one, and a blank name would then match
// every product.
bool namesMatch(const QString &a, const QString &b)
{
    const QString x = normalizeSearchText(a);
    const QString y = normalizeSearchText(b);
    return !x.isEmpty() && !y.isEmpty() && (x.contains(y) || y.contains(x));
}

} // namespace

GoodsReceiptState::GoodsReceiptState(QObject *parent)
    : StockScreenBase(parent)
    , m_suppliers(new NamedRowListModel(this))
    , m_lineModel(new ReceiptLineListModel(this))
    , m_suggestions(new NamedRowListModel(this))
{
    // canOfferDebt() reads the session's role but is announced through linesChanged, which
    // refreshLines() emits; without this link the debt box would keep its old state after a
    // session change.
    connect(this, &ScreenStateBase::sessionChanged, this, &GoodsReceiptState::refreshLines);
}

void GoodsReceiptState::setSources(
    std::shared_ptr<ProductRepository> products, std::shared_ptr<GoodsReceiptRepository> suppliers)
{
    m_products = std::move(products);
    m_supplierStore = std::move(suppliers);
}

void GoodsReceiptState::connectStock(StockProvider *provider)
{
    // Both lists are computed from the provider's products: the matched badge of each line and the
    // sheet's suggestions. They go stale unless they are rebuilt when the products change.
    connect(provider, &StockProvider::productsChanged, this, [this] {
        refreshLines();
        refreshSuggestions();
    });
    // saving() also looks at the provider's state, so a change there has to be passed on as this
    // object's own signal.
    connect(provider, &StockProvider::stateChanged, this, &GoodsReceiptState::savingChanged);
}

void GoodsReceiptState::setProductId(const QString &id)
{
    if (id == m_productId)
        return;
    m_productId = id;
    emit productIdChanged();
}

QString GoodsReceiptState::title() const
{
    return translate(QStringLiteral("Stok Girişi"));
}

QString GoodsReceiptState::savedText() const
{
    // Counts booked lines, not bookings: a receipt of 3 lines followed by one of 2 gives 5.
    return m_savedCount > 0 ? countText(QStringLiteral("{0} kayıt"), m_savedCount) : QString();
}

QString GoodsReceiptState::productName() const
{
    return m_product ? m_product->name : QString();
}

QString GoodsReceiptState::productStockText() const
{
    if (!m_product)
        return {};
    return translate(QStringLiteral("Mevcut stok: {0} {1}"),
        { formatQuantity(m_product->stockQuantity), translate(m_product->unit) });
}

// The row is looked up by id on each call because a reload may reorder the suppliers. A chosen
// supplier that is not among the loaded rows gives -1 here, yet supplierName() still returns its
// name.
int GoodsReceiptState::chosenSupplier() const
{
    if (!m_chosenSupplier)
        return -1;
    for (int i = 0; i < m_supplierRows.size(); ++i)
        if (m_supplierRows[i].id == m_chosenSupplier->id)
            return i;
    return -1;
}

void GoodsReceiptState::setNewSupplierText(const QString &text)
{
    if (text == m_newSupplierText)
        return;
    m_newSupplierText = text;
    // A name typed after a choice is a different supplier: the choice is dropped.
    if (!text.isEmpty() && m_chosenSupplier && text != m_chosenSupplier->name)
        m_chosenSupplier.reset();
    // Both signals are needed: the supplier fields listen to supplierChanged, while canOfferDebt
    // and debtText depend on the supplier's name but are announced by linesChanged.
    emit supplierChanged();
    emit linesChanged();
}

std::optional<QString> GoodsReceiptState::supplierName() const
{
    if (m_chosenSupplier)
        return m_chosenSupplier->name;
    const QString typed = m_newSupplierText.trimmed();
    // A name of spaces only counts as no supplier, so it neither reaches the booking nor makes a
    // debt possible.
    return typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
}

double GoodsReceiptState::selectedTotal() const
{
    double total = 0;
    for (const ReceiptLine &line : m_lines)
        if (line.selected)
            total += line.quantity * line.unitPrice;
    // Rounded once, after summing. Three lines of 0.333 add up to 0.999 and give 1.00, where
    // rounding each line first would give 0.99.
    return roundToKurus(total);
}

QString GoodsReceiptState::selectionText() const
{
    const auto selected = std::count_if(
        m_lines.cbegin(), m_lines.cend(), [](const ReceiptLine &l) { return l.selected; });
    return translate(QStringLiteral("{0} / {1} seçili"), { int(selected), int(m_lines.size()) });
}

QString GoodsReceiptState::totalText() const
{
    return formatMoney(selectedTotal());
}

bool GoodsReceiptState::canOfferDebt() const
{
    return supplierName() && selectedTotal() > 0 && session().ownerOrAdmin();
}

void GoodsReceiptState::setDebtWanted(bool wanted)
{
    if (wanted == m_debtWanted)
        return;
    m_debtWanted = wanted;
    emit debtWantedChanged();
}

QString GoodsReceiptState::debtText() const
{
    return translate(QStringLiteral("{0} hesabına {1} borç yazılır"),
        { supplierName().value_or(QString()), money(selectedTotal()) });
}

bool GoodsReceiptState::matchesSomeProduct(const QString &name) const
{
    // Without a bound stock provider nothing matches, and every line is shown as new until the
    // products arrive and refreshLines() runs again.
    if (const StockProvider *s = stock())
        for (const db::Product &p : s->products())
            if (namesMatch(p.name, name))
                return true;
    return false;
}

void GoodsReceiptState::refreshLines()
{
    QVector<ReceiptLineRow> rows;
    for (const ReceiptLine &line : m_lines) {
        ReceiptLineRow row;
        row.name = line.name;
        row.selected = line.selected;
        row.matched = matchesSomeProduct(line.name);
        row.badge = row.matched ? translate(QStringLiteral("Eşleşti"))
                                : translate(QStringLiteral("Yeni"));
        // The typed text wins over the formatted number, so rebuilding the rows after each
        // keystroke does not reformat what is being typed.
        row.quantityText = line.typedQuantity.value_or(formatQuantity(line.quantity));
        row.unit = translate(line.unit);
        row.priceText = line.typedPrice.value_or(priceFieldText(line.unitPrice));
        row.priceError = moneyInputError(line.typedPrice.value_or(QString()));
        // The amount comes from the values the line holds, not from the typed texts. With 2 at 10,
        // typing an unreadable quantity leaves the quantity at 2 and the amount at 20.
        row.amountText = formatMoney(line.quantity * line.unitPrice);
        rows.append(row);
    }
    m_lineModel->updateRows(std::move(rows));
    emit linesChanged();
}

// Replaces the whole list. Lines to be kept must be in the argument, which is why addManualLine()
// starts from a copy of m_lines.
void GoodsReceiptState::setLines(QVector<ReceiptLine> lines)
{
    m_lines = std::move(lines);
    refreshLines();
}

// ---- start-up ----

void GoodsReceiptState::start()
{
    startInBackground(startFlow(), QStringLiteral("⚠️ Stok girişi açılamadı: "));
}

QCoro::Task<> GoodsReceiptState::startFlow()
{
    // The object can be destroyed while the coroutine waits. This token is held in the coroutine
    // itself, so it can be tested after a wait without touching the object.
    const auto life = alive();
    if (!m_products)
        m_products = ProductRepository::instance();
    if (!m_supplierStore)
        m_supplierStore = std::make_shared<GoodsReceiptRepository>();
    // The product load is started and not awaited, so it runs beside the supplier load; its
    // results come in through the signals wired in connectStock().
    if (bindStock())
        startInBackground(
            stock()->loadProducts(), QStringLiteral("⚠️ Ürünler yüklenemedi: "));
    co_await loadSuppliers();
    if (life.expired())
        co_return;
    co_await loadArgumentProduct();
}

QCoro::Task<> GoodsReceiptState::loadSuppliers()
{
    const QString businessId = session().businessId();
    if (businessId.isEmpty())
        co_return;
    const auto life = alive();
    m_suppliersLoading = true;
    emit suppliersChanged();
    auto task = m_supplierStore->getSuppliers(businessId);
    const Result<QVector<db::Supplier>> read = co_await task;
    if (life.expired())
        co_return;
    // On failure the rows loaded earlier stay in place and the error is only logged; the loading
    // flag is cleared on both paths below.
    if (read.isSuccess()) {
        m_supplierRows = read.value();
        QVector<NamedRow> rows;
        for (const db::Supplier &s : m_supplierRows)
            rows.append({ s.id, s.name });
        m_suppliers->setRowsIfChanged(std::move(rows));
    } else {
        logError(QStringLiteral("Tedarikçiler yüklenemedi: ") + db::failureText(read.failure()));
    }
    m_suppliersLoading = false;
    emit suppliersChanged();
    // The chosen supplier may now sit at another row, or at none, so chosenSupplier has to be read
    // again.
    emit supplierChanged();
}

QCoro::Task<> GoodsReceiptState::loadArgumentProduct()
{
    if (m_productId.isEmpty())
        co_return;
    const auto life = alive();
    auto task = m_products->getProductById(m_productId);
    const Result<std::optional<db::Product>> read = co_await task;
    if (life.expired())
        co_return;
    // A failed read and a missing product end the same way: no product card and no opening line.
    const std::optional<db::Product> row = read.valueOrNull();
    // A product of another business is not received here.
    if (!row || row->businessId != session().businessId())
        co_return;
    m_product = row;
    emit productChanged();
    // The opening line has quantity 1 and the product's purchase price. It is stored before
    // setLines() because that emits linesChanged, upon which hasEntries is read again; with
    // m_openedLines still empty, the untouched line would count as an unsaved entry.
    m_openedLines = { ReceiptLine { .productId = row->id,
        .name = row->name,
        .quantity = 1,
        .unit = row->unit,
        .unitPrice = row->purchasePrice } };
    setLines(m_openedLines);
}

// ---- suppliers ----

void GoodsReceiptState::chooseSupplier(int row)
{
    if (row < 0 || row >= m_supplierRows.size())
        return;
    m_chosenSupplier = m_supplierRows[row];
    // The name is also put into the text field, which is what lets setNewSupplierText() tell an
    // unchanged name from an edited one. The member is set directly, since the setter would first
    // compare the name with the choice.
    m_newSupplierText = m_chosenSupplier->name;
    emit supplierChanged();
    emit linesChanged();
}

void GoodsReceiptState::saveNewSupplier()
{
    const QString name = m_newSupplierText.trimmed();
    if (name.isEmpty() || session().businessId().isEmpty())
        return;
    startInBackground(saveSupplierFlow(name), QStringLiteral("⚠️ Tedarikçi kaydedilemedi: "));
}

// The name is taken by value because the coroutine outlives saveNewSupplier(), whose local string
// would be gone after the first wait.
QCoro::Task<> GoodsReceiptState::saveSupplierFlow(QString name)
{
    const auto life = alive();
    // A supplier can be saved before start() has created the repository.
    if (!m_supplierStore)
        m_supplierStore = std::make_shared<GoodsReceiptRepository>();
    m_suppliersLoading = true;
    emit suppliersChanged();
    auto task = m_supplierStore->insertSupplier(
        session().businessId(), session().ledgerWriterId().value_or(QString()), name);
    const Result<QString> saved = co_await task;
    if (life.expired())
        co_return;
    // The typed name is left in its field, so the user can try again without retyping it.
    if (saved.isFailure()) {
        showError(translate(QStringLiteral("Hata: {0}"), { db::failureText(saved.failure()) }));
        m_suppliersLoading = false;
        emit suppliersChanged();
        co_return;
    }
    co_await loadSuppliers();
    if (life.expired())
        co_return;
    // The new supplier is sought by the id the insert returned, not by its name, since two
    // suppliers may share a name.
    m_chosenSupplier.reset();
    for (const db::Supplier &s : std::as_const(m_supplierRows))
        if (s.id == saved.value())
            m_chosenSupplier = s;
    if (!m_chosenSupplier && !m_supplierRows.isEmpty())
        m_chosenSupplier = m_supplierRows.first();
    // Emptying the text does not undo the choice: supplierName() looks at the chosen supplier
    // first.
    m_newSupplierText.clear();
    emit supplierChanged();
    emit linesChanged();
    showSuccess(translate(QStringLiteral("Tedarikçi kaydedildi ve seçildi")));
}

// ---- lines ----

void GoodsReceiptState::setLineSelected(int row, bool selected)
{
    if (row < 0 || row >= m_lines.size() || m_lines[row].selected == selected)
        return;
    m_lines[row].selected = selected;
    refreshLines();
}

void GoodsReceiptState::setLineQuantity(int row, const QString &text)
{
    if (row < 0 || row >= m_lines.size())
        return;
    ReceiptLine &line = m_lines[row];
    // The text is stored even when it does not read. It is also part of the comparison in
    // hasEntries(), so typing "2" and then "1" over an untouched 1 still counts as a change.
    line.typedQuantity = text;
    if (const std::optional<double> value = quantityOf(text))
        line.quantity = *value;
    refreshLines();
}

void GoodsReceiptState::setLinePrice(int row, const QString &text)
{
    if (row < 0 || row >= m_lines.size())
        return;
    ReceiptLine &line = m_lines[row];
    line.typedPrice = text;
    const MoneyReading reading = readMoneyText(text);
    // A blank price sets 0, whereas a blank quantity keeps the last one. Text that is neither
    // blank nor readable leaves the former price in place: from 12, an emptied field gives 0,
    // while unreadable text stays at 12.
    if (reading.kind == MoneyReading::Kind::Blank)
        line.unitPrice = 0;
    else if (const std::optional<double> value = priceOf(text))
        line.unitPrice = *value;
    refreshLines();
}

void GoodsReceiptState::clearEntry()
{
    // While a reading runs its photo stays, because the lines it is about to deliver belong to
    // that photo.
    if (!m_photo.isEmpty() && !m_readingPhoto) {
        m_photo.clear();
        emit photoChanged();
    }
    m_chosenSupplier.reset();
    m_newSupplierText.clear();
    // Comes after the supplier is reset: setLines() emits linesChanged, and canOfferDebt and
    // debtText must then find the supplier already gone.
    setLines({});
    emit supplierChanged();
}

// ---- booking ----

bool GoodsReceiptState::saving() const
{
    // Two sources make the screen busy: m_saving covers this object's whole booking flow, and the
    // provider's updating state also covers stock changes started elsewhere.
    const StockProvider *s = m_saving ? nullptr : stock();
    return m_saving || (s && s->state() == StockProvider::State::updating);
}

void GoodsReceiptState::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

void GoodsReceiptState::save()
{
    if (m_saving)
        return;
    startInBackground(saveFlow(), QStringLiteral("⚠️ Stok girişi yapılamadı: "));
}

QCoro::Task<> GoodsReceiptState::saveFlow()
{
    // Checked again here because saveFlow() is public and can be called without going through
    // save().
    if (m_saving)
        co_return;
    const auto life = alive();
    // A line with a refused price still holds its last readable one, which would be booked
    // unnoticed. One such ticked line stops the whole booking; unticked lines do not.
    for (const ReceiptLine &line : std::as_const(m_lines))
        if (line.selected && !moneyInputError(line.typedPrice.value_or(QString())).isEmpty()) {
            showError(translate(QStringLiteral("{0}: birim fiyat okunamadı"), { line.name }));
            co_return;
        }
    // The booking works on this copy, so lines edited or unticked during the wait change neither
    // what is booked nor the counts taken from it afterwards.
    QVector<StockEntryLine> entryLines;
    for (const ReceiptLine &line : std::as_const(m_lines))
        if (line.selected)
            entryLines.append({ .productId = line.productId,
                .name = line.name,
                .quantity = line.quantity,
                .unit = line.unit,
                .unitPrice = line.unitPrice });
    if (entryLines.isEmpty()) {
        showError(translate(QStringLiteral("En az bir ürün seçin")));
        co_return;
    }
    if (!bindStock()) {
        showError(translate(QStringLiteral("Stok girişi başarısız")));
        co_return;
    }
    // Set only after the last early refusal, so none of those has to reset it, and before the
    // first wait, so a second save() finds it set.
    setSaving(true);
    const std::optional<QString> supplier = supplierName();
    // Supplier, total and debt choice are fixed before the wait. The lines are cleared after a
    // success, so selectedTotal() would give 0 by the time the result is built.
    const double total = selectedTotal();
    // The tick can outlive its conditions, for example when the supplier is cleared after ticking,
    // so the offer is checked again at this point.
    const bool writeDebt = m_debtWanted && canOfferDebt();
    if (!m_entryId)
        m_entryId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString note = m_productId.isEmpty()
        ? translate(QStringLiteral("Fotoğraftan stok girişi"))
        : translate(QStringLiteral("Mal girişi"));
    StockProvider *provider = stock();
    auto booking = provider->addStockEntry(
        session().clock().now(), m_entryId, entryLines, note, supplier, writeDebt);
    const bool ok = co_await booking;
    if (life.expired())
        co_return;
    if (!ok) {
        // Lines, supplier, debt choice and entry id are left as they are, so the next save repeats
        // the same receipt under the same id.
        setSaving(false);
        const QString message = stock() ? stock()->errorMessage() : QString();
        showError(message.isEmpty() ? translate(QStringLiteral("Stok girişi başarısız")) : message);
        co_return;
    }
    m_savedCount += int(entryLines.size());
    m_debtWanted = false;
    m_entryId.reset();
    // With no lines left hasEntries() is false, and leaving no longer asks. The supplier stays
    // until finishResult() clears it.
    setLines({});
    emit savedChanged();
    emit debtWantedChanged();

    StockEntryOutcome outcome { .itemCount = int(entryLines.size()),
        .supplierName = supplier,
        .supplierDebt = writeDebt ? std::optional<double>(total) : std::nullopt,
        .currency = currency(),
        .hasProductId = !m_productId.isEmpty() };
    // The product is read again for its stock after the booking. If that read fails, the booking
    // stands and the result is still shown, only without the product's name, new stock and unit.
    if (!m_productId.isEmpty()) {
        auto reread = m_products->getProductById(m_productId);
        const Result<std::optional<db::Product>> read = co_await reread;
        if (life.expired())
            co_return;
        if (const std::optional<db::Product> row = read.valueOrNull()) {
            m_product = row;
            outcome.productName = row->name;
            outcome.newStock = row->stockQuantity;
            outcome.unit = row->unit;
            emit productChanged();
        }
    }
    // Kept on through the second read, so no new booking can start until the result of this one is
    // ready to show.
    setSaving(false);
    // Stored before the signal, because the view reads the result property in answer to
    // resultReady.
    m_result = stockEntryResultView(outcome);
    emit resultReady();
}

void GoodsReceiptState::finishResult(Action action)
{
    switch (action) {
    case StokListesi:
        emit closeRequested(QVariant());
        return;
    case UrunuGor:
        if (!m_productId.isEmpty())
            emit replaceRoute(QStringLiteral("/products/detail"), m_productId);
        else
            emit closeRequested(QVariant());
        return;
    case ToptanciyiGor:
        emit replaceRoute(QStringLiteral("/suppliers"), QVariant());
        return;
    case Kapat:
    case BirDaha:
        break;
    }
    // Only Kapat and BirDaha get here. Both clear the supplier for the next receipt; Kapat then
    // closes the screen if it was opened for a product, while a free receipt stays open.
    m_chosenSupplier.reset();
    m_newSupplierText.clear();
    emit supplierChanged();
    emit linesChanged();
    if (action == Kapat && !m_productId.isEmpty())
        emit closeRequested(QVariant());
}

// ---- the hand-entry sheet ----

void GoodsReceiptState::openSheet()
{
    m_sheetName.clear();
    m_sheetQuantity = QStringLiteral("1");
    m_sheetPrice.clear();
    m_sheetUnit = translate(QStringLiteral("adet"));
    m_sheetProduct.reset();
    refreshSuggestions();
    emit sheetChanged();
}

void GoodsReceiptState::setSheetName(const QString &text)
{
    if (text == m_sheetName)
        return;
    m_sheetName = text;
    refreshSuggestions();
    emit sheetChanged();
}

void GoodsReceiptState::setSheetQuantity(const QString &text)
{
    if (text == m_sheetQuantity)
        return;
    m_sheetQuantity = text;
    emit sheetChanged();
}

void GoodsReceiptState::setSheetPrice(const QString &text)
{
    if (text == m_sheetPrice)
        return;
    m_sheetPrice = text;
    emit sheetChanged();
}

void GoodsReceiptState::setSheetUnit(const QString &text)
{
    if (text == m_sheetUnit)
        return;
    m_sheetUnit = text;
    emit sheetChanged();
}

QString GoodsReceiptState::sheetChosenText() const
{
    return m_sheetProduct ? translate(QStringLiteral("Mevcut ürün: {0}"), { m_sheetProduct->name })
                          : QString();
}

void GoodsReceiptState::refreshSuggestions()
{
    QVector<NamedRow> rows;
    const QString query = normalizeSearchText(m_sheetName);
    // Suggestions are hidden while the name is exactly the picked product's. Once the name is
    // edited the comparison fails and the list comes back.
    const bool picked = m_sheetProduct && m_sheetProduct->name == m_sheetName;
    if (const StockProvider *s = stock(); s && !query.isEmpty() && !picked)
        for (const db::Product &p : s->products())
            if (normalizeSearchText(p.name).contains(query))
                rows.append({ p.id, p.name });
    m_suggestions->setRowsIfChanged(std::move(rows));
}

void GoodsReceiptState::fillSheetFrom(const db::Product &product)
{
    // Product and name must both be set before refreshSuggestions(), which compares them to decide
    // whether the list is hidden. The quantity already typed is left alone.
    m_sheetProduct = product;
    m_sheetName = product.name;
    m_sheetPrice = priceFieldText(product.purchasePrice);
    m_sheetUnit = product.unit;
    refreshSuggestions();
    emit sheetChanged();
}

void GoodsReceiptState::pickSuggestion(int row)
{
    const StockProvider *s = stock();
    if (!s || row < 0 || row >= m_suggestions->count())
        return;
    // Suggestion rows carry only id and name, so the full product is looked up in the provider.
    // The id is copied first because filling the sheet rebuilds the suggestions; if the product
    // has gone meanwhile, nothing happens.
    const QString id = m_suggestions->row(row).id;
    for (const db::Product &p : s->products())
        if (p.id == id)
            return fillSheetFrom(p);
}

void GoodsReceiptState::fetchProductInfo()
{
    const QString name = normalizeSearchText(m_sheetName);
    const StockProvider *s = stock();
    if (name.isEmpty() || !s)
        return;
    const db::Product *found = nullptr;
    // Two passes: an exact name wins wherever it stands, and only then does the first product
    // containing the text count. With "Un Kurabiyesi" listed before "Un", searching for "Un" finds
    // "Un".
    for (const db::Product &p : s->products())
        if (!found && normalizeSearchText(p.name) == name)
            found = &p;
    for (const db::Product &p : s->products())
        if (!found && normalizeSearchText(p.name).contains(name))
            found = &p;
    if (!found) {
        showError(translate(QStringLiteral("Ürün bulunamadı, yeni ürün olarak eklenecek")));
        return;
    }
    fillSheetFrom(*found);
    showSuccess(translate(QStringLiteral("{0} bilgileri getirildi"), { found->name }));
}

bool GoodsReceiptState::addManualLine()
{
    const QString name = m_sheetName.trimmed();
    // Unreadable or negative text becomes 0 here and is refused by the quantity check below.
    const double quantity = quantityOf(m_sheetQuantity).value_or(0);
    const double price = priceOf(m_sheetPrice).value_or(0);
    const QString unit = m_sheetUnit.trimmed();
    if (name.isEmpty()) {
        showError(translate(QStringLiteral("Ürün adı gerekli")));
        return false;
    }
    if (const QString refused = moneyInputError(m_sheetPrice); !refused.isEmpty()) {
        showError(refused);
        return false;
    }
    // Written as a negation so that NaN, for which every comparison is false, is refused along
    // with 0.
    if (!(quantity > 0)) {
        showError(translate(QStringLiteral("Geçerli bir miktar girin")));
        return false;
    }
    QVector<ReceiptLine> lines = m_lines;
    // The booking finds the product again by the line's name; a picked product only filled in
    // the fields.
    lines.append({ .name = name,
        .quantity = quantity,
        .unit = unit.isEmpty() ? QStringLiteral("adet") : unit,
        .unitPrice = price });
    setLines(std::move(lines));
    showSuccess(translate(QStringLiteral("{0} listeye eklendi"), { name }));
    return true;
}

// ---- the invoice photo ----

QString GoodsReceiptState::readingStatus() const
{
    return m_readingStatus.value_or(translate(QStringLiteral("İşleniyor...")));
}

void GoodsReceiptState::pickPhoto(const QUrl &photo)
{
    // A new photo is refused during a reading; otherwise the lines of the old photo would land
    // under the new one.
    if (photo.isEmpty() || m_readingPhoto)
        return;
    m_photo = photo;
    setLines({});
    emit photoChanged();
}

void GoodsReceiptState::failPhotoPick(const QString &reason)
{
    showError(translate(QStringLiteral("Fotoğraf seçilemedi: {0}"), { reason }));
}

void GoodsReceiptState::readInvoicePhoto()
{
    startInBackground(readInvoiceFlow(), QStringLiteral("⚠️ Fatura okunamadı: "));
}

QCoro::Task<> GoodsReceiptState::readInvoiceFlow()
{
    if (m_photo.isEmpty() || m_readingPhoto || session().businessId().isEmpty())
        co_return;
    // The local shared pointer keeps the reader alive through the wait, even if setInvoiceReader()
    // replaces the member meanwhile.
    std::shared_ptr<InvoicePhotoReader> reader = m_invoiceReader;
    InvoicePhotoReader *active = reader ? reader.get() : InvoicePhotoReader::instance();
    if (!active) {
        showError(translate(QStringLiteral("Faturada ürün bulunamadı")));
        co_return;
    }
    // Set before the reading starts: it blocks a second reading, and the progress callback ignores
    // reports while it is false.
    m_readingPhoto = true;
    m_readingStatus = translate(QStringLiteral("Hazırlanıyor..."));
    m_readingProgress = 0;
    emit photoChanged();
    QPointer<GoodsReceiptState> self(this);
    const QString path = m_photo.isLocalFile() ? m_photo.toLocalFile() : m_photo.toString();
    auto reading = active->read(path, [self](const InvoiceProgress &p) {
        // Progress may arrive after the screen is gone or after the reading has ended; such
        // reports are dropped so that they cannot bring back an old message.
        if (!self || !self->m_readingPhoto)
            return;
        self->m_readingStatus = p.message;
        self->m_readingProgress = p.fraction;
        emit self->photoChanged();
    });
    const InvoiceReading read = co_await reading;
    if (!self)
        co_return;
    // Cleared before the outcome is examined, so the progress card closes on success and failure
    // alike.
    m_readingPhoto = false;
    m_readingStatus.reset();
    emit photoChanged();
    // A reading that reports success but holds no lines is treated as a failure. Lines already in
    // the list are kept in both cases.
    if (!read.success || read.lines.isEmpty()) {
        showError(read.error.value_or(translate(QStringLiteral("Faturada ürün bulunamadı"))));
        co_return;
    }
    QVector<ReceiptLine> lines;
    for (const InvoiceLine &l : read.lines) {
        ReceiptLine line;
        line.name = l.name;
        line.quantity = l.quantity;
        line.unit
            = l.unit && !l.unit->trimmed().isEmpty() ? l.unit->trimmed() : QStringLiteral("adet");
        line.unitPrice = l.unitPrice;
        line.confidence = l.confidence;
        lines.append(line);
    }
    // Replaces the list, including lines typed since the photo was picked. The new lines are
    // ticked by default and carry no product id.
    setLines(std::move(lines));
    showSuccess(translate(QStringLiteral("{0} ürün bulundu!"), { int(read.lines.size()) }));
}

} // namespace kp
