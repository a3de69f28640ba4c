/*
 * Backs one page of the photo review: the read record's lines, its customer, the notes and the
 * save. The record itself stays with the SmartReadingProvider reached through the screen; line
 * edits are sent there and come back through recordsChanged to followRecord, which redraws the
 * rows. The customer choice, the typed texts and the refused prices are held here. Searches and
 * the save run as coroutines, which check after each co_await that the page still exists before
 * they touch it. Screen and record key must be set before start(), which looks at the record just
 * once.
 */
#include "features/smart_entry/ocr_review_page_state.h"

#include "core/background_task.h"
#include "core/money.h"
#include "core/money_input_rules.h"
#include "core/translation_service.h"
#include "features/customers/customer_directory.h"
#include "features/smart_entry/ocr_review_rules.h"
#include "features/smart_entry/ocr_review_save.h"
#include "features/smart_entry/ocr_review_screen_state.h"
#include "features/smart_entry/smart_reading_provider.h"
#include "features/smart_entry/spoken_name_matcher.h"

namespace kp {

namespace {

/// How many customers a page lists or matches a read name against.
constexpr int kCustomerLimit = 50;

} // namespace

OcrReviewPageState::OcrReviewPageState(QObject *parent)
    : ScreenStateBase(parent)
    , m_customerRows(new ReviewCustomerListModel(this))
    , m_lineRows(new ReviewLineListModel(this))
{ }

void OcrReviewPageState::setScreen(OcrReviewScreenState *screen)
{
    if (m_screen == screen)
        return;
    // The old screen's signal is cut first, or its changes would go on redrawing this page. With a
    // null screen nothing is connected and followRecord empties the rows.
    disconnect(m_providerConnection);
    m_screen = screen;
    if (m_screen)
        m_providerConnection = connect(m_screen, &OcrReviewScreenState::recordsChanged, this,
            &OcrReviewPageState::followRecord);
    followRecord();
}

void OcrReviewPageState::setRecordKeyText(const QString &key)
{
    // A text that is not a whole number gives key 0.
    setRecordKey(key.toULongLong());
}

void OcrReviewPageState::setRecordKey(quint64 key)
{
    if (m_key == key)
        return;
    m_key = key;
    followRecord();
}

SmartReadingProvider *OcrReviewPageState::provider() const
{
    return m_screen ? m_screen->provider() : nullptr;
}

// Looked up anew on each call, because a record's index can shift when others leave the list while
// its key stays the same. Without a provider it is -1, which record() treats as no record.
int OcrReviewPageState::recordIndex() const
{
    const SmartReadingProvider *p = provider();
    return p ? p->indexOfRecord(m_key) : -1;
}

// Hands out a copy, so a caller can go on using it after a change it makes through the provider.
std::optional<OcrReviewRecord> OcrReviewPageState::record() const
{
    const int index = recordIndex();
    if (index < 0)
        return std::nullopt;
    return provider()->records()[index];
}

// Rebuilds the rows from the record, lays the refused prices over them and only then passes them
// to the model. Without a record the list becomes empty.
void OcrReviewPageState::followRecord()
{
    QVector<ReviewLineRow> rows;
    if (const auto r = record()) {
        for (qsizetype i = 0; i < r->items.size(); ++i) {
            const VoiceParseLine &line = r->items[i];
            ReviewLineRow row;
            row.number = int(i) + 1;
            row.productName = line.productName;
            row.quantityText = reviewQuantityText(line.quantity);
            row.priceText = reviewPriceText(line.price);
            row.unitText = line.unit.value_or(QStringLiteral("adet"));
            row.totalText = money(lineAmount(line.quantity, line.price));
            row.band = confidenceBandName(confidenceBand(line.confidence));
            row.confidenceText = confidenceText(line.confidence);
            if (line.originalLine)
                row.originalText
                    = translate(QStringLiteral("Orijinal: {0}"), { *line.originalLine });
            rows.append(row);
        }
    }
    // Another record's rows are drawn anew, never over the last record's fields, and the last
    // record's refusals go with them.
    const bool anotherRecord = m_rowsKey != m_key;
    if (anotherRecord)
        m_refusedPrices.clear();
    m_rowsKey = m_key;
    // A row whose typed price is refused shows what was typed whenever it is drawn (a line
    // added or taken away draws every row anew), so its refusal stays on show beside it.
    for (auto it = m_refusedPrices.begin(); it != m_refusedPrices.end();) {
        // A refusal whose row no longer exists is dropped: with 3 rows, numbered 0 to 2, one kept
        // under 3 goes.
        if (it.key() >= rows.size()) {
            it = m_refusedPrices.erase(it);
            continue;
        }
        // Only the shown price text changes; the row's total still comes from the price the record
        // holds.
        rows[it.key()].priceText = it->typed;
        ++it;
    }
    if (anotherRecord)
        m_lineRows->setRows(std::move(rows));
    else
        m_lineRows->updateRows(std::move(rows));
    emit recordChanged();
}

QString OcrReviewPageState::linesHeader() const
{
    const auto r = record();
    return translate(QStringLiteral("Ürünler ({0})"), { r ? int(r->items.size()) : 0 });
}

QStringList OcrReviewPageState::unrecognizedLines() const
{
    const auto r = record();
    return r ? r->unrecognizedLines : QStringList();
}

QString OcrReviewPageState::saveLabel() const
{
    const SmartReadingProvider *p = provider();
    // With 3 records the one at index 2 is the last, as 3 == 2 + 1. When the provider's list is
    // empty and the record is gone, 0 == -1 + 1 also counts as last.
    const bool last = p && p->records().size() == recordIndex() + 1;
    return last ? translate(QStringLiteral("Kaydet & Bitir"))
                : translate(QStringLiteral("Kaydet & Sonrakine Geç"));
}

// ---- the customer ----

void OcrReviewPageState::setRegisteredMode(bool registered)
{
    if (m_registered == registered)
        return;
    m_registered = registered;
    // Leaving the registered mode drops the chosen customer, while a typed name survives switching
    // either way.
    if (!registered)
        m_selected.reset();
    refreshCustomerRows();
    emit customerChanged();
}

void OcrReviewPageState::setCustomerName(const QString &name)
{
    if (m_typedName == name)
        return;
    m_typedName = name;
    emit customerChanged();
}

void OcrReviewPageState::setSearchText(const QString &text)
{
    if (m_search == text)
        return;
    m_search = text;
    emit customerChanged();
    // The rows stay as they are until the search answers; searchCustomers then refreshes them.
    startInBackground(searchCustomers(text), QStringLiteral("Fiş müşteri araması: "));
}

QString OcrReviewPageState::selectedCustomerName() const
{
    return m_selected ? m_selected->name : QString();
}

// Looks only among the customers last found; an id that is not among them changes nothing.
void OcrReviewPageState::selectCustomer(const QString &customerId)
{
    for (const db::Customer &c : m_found) {
        if (c.id != customerId)
            continue;
        m_selected = c;
        m_registered = true;
        refreshCustomerRows();
        emit customerChanged();
        return;
    }
}

// With no search text, found customers A, B, C and B chosen give the rows B, A, C, and the chosen
// one shows even when it was not found. During a search the found order stays and the chosen row
// is only marked.
void OcrReviewPageState::refreshCustomerRows()
{
    QVector<ReviewCustomerRow> rows;
    // Without a search the chosen customer comes first.
    if (m_selected && m_search.isEmpty())
        rows.append({ m_selected->id, m_selected->name, true });
    for (const db::Customer &c : m_found) {
        if (m_selected && m_search.isEmpty() && c.id == m_selected->id)
            continue;
        rows.append({ c.id, c.name, m_selected && m_selected->id == c.id });
    }
    m_customerRows->setRowsIfChanged(std::move(rows));
}

// Takes the text by value, since the coroutine may still run after the caller's string is gone.
// Each call raises m_searchGeneration, so when answers arrive out of order only the latest
// search's result is used.
QCoro::Task<> OcrReviewPageState::searchCustomers(QString text)
{
    CustomerDirectory *directory = session().customers();
    const QString business = session().businessId();
    if (!directory || business.isEmpty())
        co_return;
    const quint64 generation = ++m_searchGeneration;
    const auto life = alive();
    auto searching = directory->search({ business, text, kCustomerLimit });
    const Result<CustomerSearchResult> found = co_await searching;
    // The life check has to come first: once the page is gone, m_searchGeneration must not be
    // read.
    if (life.expired() || generation != m_searchGeneration)
        co_return; // a newer search took over
    // A failed search empties the list rather than leaving the previous search's customers under
    // the new text.
    m_found = found.isSuccess() ? found.value().customers : QVector<db::Customer>();
    // Renews the chosen customer from the fresh result, because saveFlow works out the new balance
    // from the copy held here.
    if (m_selected && !m_found.isEmpty())
        for (const db::Customer &c : m_found)
            if (c.id == m_selected->id)
                m_selected = c;
    refreshCustomerRows();
}

void OcrReviewPageState::start()
{
    if (m_initialised)
        return;
    // Set before the record is looked at, so a call made while there is no record uses up the one
    // start as well.
    m_initialised = true;
    const auto r = record();
    const QString name = r && r->customerName ? r->customerName->trimmed() : QString();
    if (name.isEmpty()) {
        startInBackground(searchCustomers(QString()), QStringLiteral("Fiş müşterileri: "));
        return;
    }
    // The read name is shown at once and also stays as the new customer's name if the matching
    // finds nobody.
    m_typedName = name;
    emit customerChanged();
    startInBackground(resolveReadCustomer(name), QStringLiteral("Fiş müşteri eşleşmesi: "));
}

// Runs two searches one after the other, merges their customers and lets matchSpokenCustomer
// decide which mode and which customer the page opens with. A failed search only adds no
// candidates.
QCoro::Task<> OcrReviewPageState::resolveReadCustomer(QString name)
{
    CustomerDirectory *directory = session().customers();
    const QString business = session().businessId();
    if (!directory || business.isEmpty())
        co_return;
    const auto life = alive();
    // The candidates: customers whose name holds the read name's first word, and the book's
    // first names; a misread letter still finds its customer among them.
    const QString firstWord = name.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    auto byWord = directory->search({ business, firstWord, kCustomerLimit });
    const Result<CustomerSearchResult> word = co_await byWord;
    if (life.expired())
        co_return;
    auto byName = directory->search({ business, QString(), kCustomerLimit });
    const Result<CustomerSearchResult> first = co_await byName;
    if (life.expired())
        co_return;
    // A customer found by both searches is entered once, by id, so it cannot compete with itself
    // in the matching. At the limit of 50 each there are at most 100 candidates.
    QList<db::Customer> candidates;
    for (const Result<CustomerSearchResult> *r : { &word, &first })
        if (r->isSuccess())
            for (const db::Customer &c : r->value().customers)
                if (std::none_of(candidates.cbegin(), candidates.cend(),
                        [&c](const db::Customer &o) { return o.id == c.id; }))
                    candidates.append(c);
    const auto match = matchSpokenCustomer(
        std::optional<QString>(name), candidates, [](const db::Customer &c) { return c.name; });
    // A sure match and one to be confirmed are both preselected, and the user can still change
    // them. With several possible customers the list opens with none chosen; with no match the
    // page turns to entering a new customer.
    switch (match.decision) {
    case CustomerMatchDecision::autoSelect:
    case CustomerMatchDecision::confirm:
        m_registered = true;
        m_selected = match.chosen;
        break;
    case CustomerMatchDecision::choose:
        m_registered = true;
        m_selected.reset();
        break;
    case CustomerMatchDecision::askName:
    case CustomerMatchDecision::createNew:
        m_registered = false;
        m_selected.reset();
        break;
    }
    // With the search text empty, refreshCustomerRows puts the preselected customer first.
    m_search.clear();
    m_found = QVector<db::Customer>(
        first.isSuccess() ? first.value().customers : QVector<db::Customer>());
    // The user has to pick among the possible matches, so the list shows those instead of the
    // book's first names.
    if (match.decision == CustomerMatchDecision::choose)
        m_found = QVector<db::Customer>(candidates.cbegin(), candidates.cend());
    refreshCustomerRows();
    emit customerChanged();
}

// ---- the lines ----

void OcrReviewPageState::editLine(
    int row, const QString &quantity, const QString &name, const QString &price)
{
    const auto r = record();
    if (!r || row < 0 || row >= r->items.size())
        return;
    // The refusal is noted before the provider is called, because the redraw that follows a
    // replaced line reads m_refusedPrices. It also keeps a line name for the save message: the
    // typed one, or the record's own when the field is blank.
    const bool refused = !moneyInputError(price).isEmpty();
    const bool wasRefused = m_refusedPrices.contains(row);
    if (refused)
        m_refusedPrices.insert(
            row, { name.trimmed().isEmpty() ? r->items[row].productName : name.trimmed(), price });
    else
        m_refusedPrices.remove(row);
    const std::optional<VoiceParseLine> edited
        = editedReviewLine(r->items[row], quantity, name, price);
    // An edit that changes nothing is not sent to the provider.
    if (edited && *edited != r->items[row]) {
        provider()->replaceLine(recordIndex(), row, *edited); // the rows are drawn again
        return;
    }
    // The line stays as it was: its row shows the refused text, or its own price again once
    // the text reads, so a field left afterwards follows what holds.
    if (refused || wasRefused)
        followRecord();
}

void OcrReviewPageState::removeLine(int row)
{
    const auto r = record();
    if (!r || row < 0 || row >= r->items.size())
        return;
    // The refusals follow their lines: the removed line's goes, those after it move up a row.
    QMap<int, RefusedPrice> kept;
    // With refusals at rows 1 and 3, removing row 1 leaves one, now at row 2. This has to be done
    // before the provider removes the line, as the redraw applies refusals by row number.
    for (auto it = m_refusedPrices.cbegin(); it != m_refusedPrices.cend(); ++it) {
        if (it.key() != row)
            kept.insert(it.key() < row ? it.key() : it.key() - 1, *it);
    }
    m_refusedPrices = std::move(kept);
    provider()->removeLine(recordIndex(), row);
}

void OcrReviewPageState::clearLines()
{
    // Cleared first, so that no redraw can lay an old refusal over a line.
    m_refusedPrices.clear();
    if (SmartReadingProvider *p = provider())
        p->clearLines(recordIndex());
}

void OcrReviewPageState::promoteUnrecognized(int row)
{
    // The refusals are kept by row and not adjusted here, so they stay with their lines only if
    // the promoted line is added behind the existing ones.
    if (SmartReadingProvider *p = provider())
        p->promoteUnrecognizedLine(recordIndex(), row);
}

void OcrReviewPageState::removeUnrecognized(int row)
{
    if (SmartReadingProvider *p = provider())
        p->removeUnrecognizedLine(recordIndex(), row);
}

QString OcrReviewPageState::filterQuantity(const QString &text) const
{
    return filterReviewQuantity(text);
}

QString OcrReviewPageState::filterPrice(const QString &text) const
{
    return filterReviewPrice(text);
}

void OcrReviewPageState::setNotes(const QString &notes)
{
    if (m_notes == notes)
        return;
    m_notes = notes;
    emit notesChanged();
}

// ---- the save ----

void OcrReviewPageState::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

void OcrReviewPageState::save()
{
    startInBackground(saveFlow(), QStringLiteral("Fişten veresiye kaydı: "));
}

// Checks everything first, then copies what it needs into locals, and only then waits for the
// write. The page may be gone by the time the write ends, so what follows works from those copies
// and the guarded screen pointer.
QCoro::Task<> OcrReviewPageState::saveFlow()
{
    QPointer<OcrReviewScreenState> screen = m_screen;
    const auto current = record();
    // m_saving guards this page; the screen's isSaving guards the record, even if another page
    // object shows it.
    if (m_saving || !screen || !current || screen->isSaving(m_key))
        co_return;
    // Has to pass before m_selected is dereferenced below in registered mode.
    if (const auto problem
        = reviewRecordProblem(m_registered, m_selected.has_value(), m_typedName, current->items)) {
        showError(*problem);
        co_return;
    }
    // The record still holds the earlier price while the field shows the refused text, so saving
    // now would book a price the user does not see. The first entry is the topmost refused row.
    if (!m_refusedPrices.isEmpty()) {
        showError(translate(
            QStringLiteral("{0}: birim fiyat okunamadı"), { m_refusedPrices.first().lineName }));
        co_return;
    }
    const QString business = session().businessId();
    if (business.isEmpty()) {
        showError(translate(QStringLiteral("İşletme seçilmedi")));
        co_return;
    }
    const std::optional<QString> user = session().ledgerWriterId();
    if (!user) {
        showError(translate(QStringLiteral("Oturum bilgisi alınamadı")));
        co_return;
    }

    // Copied because m_key may change while the write is awaited, and beginSave and endSave must
    // name the same record.
    const quint64 key = m_key;
    QPointer<SmartReadingProvider> readings = provider();
    const ReviewSavePorts ports = screen->savePorts();
    // The sale id lives on the record from the first attempt on.
    const QString saleId = current->saleId.value_or(ports.ids->newId());
    // Stored before the write starts, so a further attempt after a failure finds this id on the
    // record and sends it again instead of a new one.
    readings->setRecordSaleId(key, saleId);

    ReviewedRecordWrite write;
    write.businessId = business;
    write.userId = *user;
    // Either the customer id or a new name is filled in, never both.
    if (m_registered)
        write.customerId = m_selected->id;
    else
        write.newCustomerName = m_typedName.trimmed();
    for (const VoiceParseLine &line : current->items)
        write.lines.append(
            { std::nullopt, line.productName, line.quantity, line.price, line.unit });
    write.saleId = saleId;
    const QString note = m_notes.trimmed();
    write.note = note.isEmpty() ? std::nullopt : std::optional<QString>(note);

    // Built before the wait, while the page's members can still be read. A chosen customer owing
    // 120.50 who buys for 79.50 gets a new balance of 200.00; a new customer starts from 0.
    ReviewSavedRecord saved;
    saved.customerName = m_registered ? m_selected->name : m_typedName.trimmed();
    saved.phone = m_registered ? m_selected->phone : std::nullopt;
    saved.amount = roundToKurus(current->total());
    saved.newBalance = roundToKurus(saved.amount + (m_registered ? m_selected->balance : 0.0));
    saved.saleId = saleId;

    const auto life = alive();
    setSaving(true);
    screen->beginSave(key);
    auto committing = commitReviewedRecord(ports, readings, key, std::move(write));
    const Result<ReviewedRecordWritten> written = co_await committing;
    // The screen hears the end even when this page went with its record.
    if (screen)
        screen->endSave(key);
    // m_saving belongs to the page, so it is reset only while the page exists.
    if (!life.expired())
        setSaving(false);
    if (written.isFailure()) {
        if (!life.expired())
            showError(QStringLiteral("❌ ") + written.failure().message());
        co_return;
    }
    // Known only now, as a new customer has no id until the write is done.
    saved.customerId = written.value().customerId;
    if (screen)
        screen->recordSaved(std::move(saved));
}

} // namespace kp
