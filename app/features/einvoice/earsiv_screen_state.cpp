/*
 * Runs the e-Arşiv screen from loading the orders to printing the approved invoices. start() loads
 * entries, VAT rates and stored UUIDs into m_rows; edits to the rows, the form or the price mode
 * then go through rebuild(), which recomputes the drafts and refills the list models. signIn()
 * opens the portal page, whose first ready signal starts the drafts, sent one at a time.
 * printPortalInvoices() fetches the pages and hands the joined HTML out through pdfRequested,
 * which pdfRendered() answers. m_busy keeps sending and fetching from overlapping, and coroutines
 * that touch the screen after a wait first check that it still exists.
 */
#include "features/einvoice/earsiv_screen_state.h"

#include "core/background_task.h"
#include "core/translation_service.h"
#include "features/orders/order_texts.h"
#include "ui/desktop_file_saver.h"
#include "ui/document_printer.h"

#include <algorithm>

namespace kp {

namespace {

// Doubles can be compared exactly here because the choices are small whole numbers: 10 gives index
// 2. The fallback 3 is the position of 20 in kEArsivVatChoices and has to follow any change to
// that array.
int rateIndexOf(double rate)
{
    for (int i = 0; i < int(std::size(kEArsivVatChoices)); ++i) {
        if (kEArsivVatChoices[i] == rate)
            return i;
    }
    return 3; // %20 until the user chooses
}

} // namespace

// ---- EArsivLineListModel -------------------------------------------------------------------

void EArsivLineListModel::setLines(QVector<Line> lines)
{
    // An equal count is reported as changed data rather than as a reset, so a view keeps its
    // delegates and scroll position while the user changes a rate. An empty list sends no signal,
    // as there is no last row to name.
    if (lines.size() == m_lines.size()) {
        m_lines = std::move(lines);
        if (!m_lines.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_lines.size()) - 1));
        return;
    }
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

int EArsivLineListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: an item has no children, so a valid parent has zero rows.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant EArsivLineListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const Line &l = m_lines.at(index.row());
    switch (role) {
    case ItemIdRole:
        return l.itemId;
    case NameRole:
        return l.name;
    case QuantityLineRole:
        return l.quantityLine;
    case RateIndexRole:
        return l.rateIndex;
    default:
        return {};
    }
}

QHash<int, QByteArray> EArsivLineListModel::roleNames() const
{
    // QML delegates bind to these names. A new role needs an entry here as well as a case in
    // data().
    return { { ItemIdRole, "itemId" }, { NameRole, "name" }, { QuantityLineRole, "quantityLine" },
        { RateIndexRole, "rateIndex" } };
}

// ---- EArsivRowListModel --------------------------------------------------------------------

void EArsivRowListModel::setRows(QVector<Row> rows)
{
    // Same rule as in the line model. rebuild() runs after each edit without changing the number
    // of rows, so edits arrive as dataChanged and only a load of another size resets the view.
    if (rows.size() == m_rows.size()) {
        m_rows = std::move(rows);
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int EArsivRowListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant EArsivRowListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return r.name;
    case SubtitleRole:
        return r.subtitle;
    case AmberRole:
        return r.amber;
    case CheckedRole:
        return r.checked;
    case CheckableRole:
        return r.checkable;
    case TaxableTextRole:
        return r.taxableText;
    case DiscountTextRole:
        return r.discountText;
    case HasDiscountRole:
        return r.hasDiscount;
    case VatTextRole:
        return r.vatText;
    case PayableTextRole:
        return r.payableText;
    case StatusRole:
        return r.status;
    default:
        return {};
    }
}

QHash<int, QByteArray> EArsivRowListModel::roleNames() const
{
    return { { NameRole, "name" }, { SubtitleRole, "subtitle" }, { AmberRole, "amber" },
        { CheckedRole, "checked" }, { CheckableRole, "checkable" },
        { TaxableTextRole, "taxableText" }, { DiscountTextRole, "discountText" },
        { HasDiscountRole, "hasDiscount" }, { VatTextRole, "vatText" },
        { PayableTextRole, "payableText" }, { StatusRole, "status" } };
}

// ---- EArsivScreenState ---------------------------------------------------------------------

EArsivScreenState::EArsivScreenState(QObject *parent)
    : ScreenStateBase(parent)
    , m_repository(OrderRepository::instance())
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_rowModel(new EArsivRowListModel(this))
{ }

EArsivScreenState::~EArsivScreenState() = default;

void EArsivScreenState::setRepository(std::shared_ptr<OrderRepository> repository)
{
    m_repository = std::move(repository);
}

void EArsivScreenState::setOrderIds(const QStringList &ids)
{
    m_orderIds = ids;
    Q_EMIT inputsChanged();
}

void EArsivScreenState::setCustomerIds(const QStringList &ids)
{
    m_customerIds = ids;
    Q_EMIT inputsChanged();
}

void EArsivScreenState::setEntries(QVector<EArsivOrderEntry> entries)
{
    // Entries given here make loadEntries() ignore the order and customer ids, even when the
    // vector is empty, because only the presence of a value is tested. They have to be set before
    // start().
    m_givenEntries = std::move(entries);
}

QString EArsivScreenState::title() const
{
    if (m_page)
        return translate(QStringLiteral("GİB e-Arşiv"));
    return single() ? translate(QStringLiteral("e-Arşiv fatura (deneme)"))
                    : translate(QStringLiteral("Faturaları hazırla (deneme)"));
}

void EArsivScreenState::setPricesIncludeVat(bool on)
{
    if (on == m_pricesIncludeVat)
        return;
    m_pricesIncludeVat = on;
    rebuild();
}

void EArsivScreenState::setTestPortal(bool on)
{
    // signIn() reads this choice once, when it opens the page, so it is frozen from then on.
    if (on == m_testPortal || m_page)
        return;
    m_testPortal = on;
    Q_EMIT changed();
}

void EArsivScreenState::setFormField(QString EArsivBuyerForm::*field, const QString &v)
{
    // The shared path of the five form fields. Leaving on an equal value keeps a field that writes
    // its own text back from rebuilding the rows again.
    if (m_form.*field == v)
        return;
    m_form.*field = v;
    rebuild();
}

void EArsivScreenState::setTaxNumber(const QString &v)
{
    // Digits only, at most 11, whatever was pasted.
    QString digits;
    // For example "12-345 678901234" becomes "12345678901": the separators go, and so do the
    // digits after the eleventh.
    for (const QChar ch : v) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9') && digits.size() < 11)
            digits += ch;
    }
    if (digits != v)
        Q_EMIT changed(); // the field shows the cleaned text even when the value stays
    setFormField(&EArsivBuyerForm::taxNumber, digits);
}

void EArsivScreenState::setBuyerTitle(const QString &v)
{
    setFormField(&EArsivBuyerForm::title, v);
}

void EArsivScreenState::setTaxOffice(const QString &v)
{
    setFormField(&EArsivBuyerForm::taxOffice, v);
}

void EArsivScreenState::setAddress(const QString &v)
{
    setFormField(&EArsivBuyerForm::address, v);
}

void EArsivScreenState::setCity(const QString &v)
{
    setFormField(&EArsivBuyerForm::city, v);
}

EArsivDraftInputs EArsivScreenState::inputs() const
{
    EArsivDraftInputs in;
    // The form describes one buyer, so it is passed on only for a single order; with several rows
    // each buyer comes from its own dealer. The time is read anew on each call, which is why
    // rebuild() and listHeader() take the inputs once per pass.
    if (single())
        in.form = m_form;
    in.pricesIncludeVat = m_pricesIncludeVat;
    in.issuedAt = m_clock();
    return in;
}

QString EArsivScreenState::titleFieldLabel() const
{
    return showTaxOffice() ? translate(QStringLiteral("Firma unvanı"))
                           : translate(QStringLiteral("Ad soyad"));
}

bool EArsivScreenState::showTaxOffice() const
{
    if (!single())
        return false;
    // Asks the built draft rather than the typed text. A company number has 10 digits; a buyer
    // without a number gets the 11-digit end-consumer one, so the tax office is hidden and the
    // title field is labelled for a person. The single() test above guarantees that first() has a
    // row.
    return currentDraft(m_rows.first(), inputs()).buyer.taxId.size() == 10;
}

bool EArsivScreenState::createdBefore() const
{
    return single() && m_rows.first().status == EArsivDraftStatus::oncedenVar;
}

QStringList EArsivScreenState::problems() const
{
    if (!single())
        return {};
    return validateInvoiceDraft(currentDraft(m_rows.first(), inputs()));
}

QString EArsivScreenState::listHeader() const
{
    const EArsivDraftInputs in = inputs();
    double selected = 0;
    // Rows drafted in an earlier run are loaded unselected, so their amounts stay out of this
    // total.
    for (const EArsivDraftRow &row : m_rows) {
        if (row.selected)
            selected += eArsivDraftTotals(currentDraft(row, in)).payable;
    }
    return translate(
        QStringLiteral("{0} sipariş · seçili toplam {1}"), { int(m_rows.size()), money(selected) });
}

QString EArsivScreenState::signInText() const
{
    return signInLabel(countEligible(m_rows, inputs()));
}

bool EArsivScreenState::canSignIn() const
{
    // One finished row is enough: its invoice can be printed after sign-in even when nothing is
    // left to send. signInLabel() shows its print-only text in that case.
    return countEligible(m_rows, inputs()) > 0 || countReady(m_rows) > 0;
}

QString EArsivScreenState::bannerTint() const
{
    // A single failure outranks any number of finished rows, so it is not hidden behind green.
    if (countFailed(m_rows) > 0)
        return QStringLiteral("amber");
    if (countReady(m_rows) > 0)
        return QStringLiteral("green");
    return QStringLiteral("blue");
}

QString EArsivScreenState::bannerText() const
{
    if (!m_statusMessage.isEmpty())
        return m_statusMessage;
    return translate(QStringLiteral("GİB kullanıcı kodunuz ve şifrenizle giriş yapın. Şifreniz "
                                    "uygulamaya kaydedilmez."));
}

QStringList EArsivScreenState::failureLines() const
{
    QStringList lines;
    for (const EArsivDraftRow &row : m_rows) {
        if (isFailed(row))
            lines << QStringLiteral("• ") + rowName(row) + QStringLiteral(": ")
                    + row.error.value_or(QString());
    }
    return lines;
}

bool EArsivScreenState::canRetry() const
{
    return countFailed(m_rows) > 0;
}

bool EArsivScreenState::canPrint() const
{
    return countReady(m_rows) > 0;
}

void EArsivScreenState::start()
{
    startInBackground(load(), QStringLiteral("⚠️ e-Arşiv siparişleri okunamadı: "));
}

QCoro::Task<Result<QVector<EArsivOrderEntry>>> EArsivScreenState::loadEntries()
{
    using Entries = QVector<EArsivOrderEntry>;
    if (m_givenEntries)
        co_return Success(*m_givenEntries);
    QPointer<EArsivScreenState> self(this);
    // The local shared_ptr keeps the repository alive through the waits, even if setRepository()
    // replaces it or the screen is destroyed meanwhile.
    auto repository = m_repository;
    QStringList ids = m_orderIds;
    const QString business = session().businessId();
    for (const QString &customerId : m_customerIds) {
        auto task = repository->queryOrders(business, openOrderStatuses(), customerId);
        auto orders = co_await task;
        // The screen may be gone after a wait. The empty success is only a filler, since load()
        // makes the same check and drops the result.
        if (!self)
            co_return Success(Entries());
        if (!orders.isSuccess())
            co_return Failure(orders.failure());
        for (const db::Order &order : orders.value())
            ids << order.id;
    }
    Entries entries;
    for (const QString &id : ids) {
        auto orderTask = repository->getOrderWithItems(id);
        auto order = co_await orderTask;
        if (!self)
            co_return Success(Entries());
        if (!order.isSuccess())
            co_return Failure(order.failure());
        EArsivOrderEntry entry;
        entry.order = order.value().order;
        entry.items = order.value().items;
        auto dealerTask = repository->dealer(entry.order.customerId);
        auto dealer = co_await dealerTask;
        if (!self)
            co_return Success(Entries());
        // A dealer that can't be read leaves the customer unset and the load goes on; rowName()
        // then shows the order number. An order that can't be read, by contrast, fails the whole
        // load above.
        if (dealer.isSuccess())
            entry.customer = dealer.value();
        entries << entry;
    }
    co_return Success(entries);
}

QCoro::Task<> EArsivScreenState::load()
{
    QPointer<EArsivScreenState> self(this);
    auto entriesTask = loadEntries();
    auto entries = co_await entriesTask;
    if (!self)
        co_return;
    if (!entries.isSuccess()) {
        // The failure exits clear m_loading and emit themselves, because they leave before
        // rebuild(); otherwise the screen would go on showing that it is loading.
        m_loadError = entries.failure().message();
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    const QVector<EArsivOrderEntry> list = entries.value();
    auto ratesTask = vatRateByProduct(m_database, list);
    auto rates = co_await ratesTask;
    if (!self)
        co_return;
    if (!rates.isSuccess()) {
        m_loadError = translate(QStringLiteral("KDV oranları okunamadı"));
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    m_rows.clear();
    for (int i = 0; i < list.size(); ++i) {
        EArsivDraftRow row;
        row.entry = list.at(i);
        // The rate maps are index-aligned with the list, so the same i joins an order to its
        // rates.
        row.vatRates = rates.value().value(i);
        // A UUID is stored only after the portal has confirmed the draft. Such a row keeps it for
        // printing and starts with a status that isEligible() refuses, so no second draft is sent
        // for the order.
        if (const auto stored = storedInvoiceUuid(row.entry.order.id)) {
            row.uuid = stored;
            row.status = EArsivDraftStatus::oncedenVar;
            row.selected = false;
        }
        m_rows << row;
    }
    if (list.isEmpty())
        m_loadError = translate(QStringLiteral("Faturalanacak sipariş yok"));
    else
        m_form = initialBuyerForm(list.first());
    m_loading = false;
    rebuild();
}

void EArsivScreenState::rebuild()
{
    // One set of inputs serves the whole pass, so the drafts share one issue time. Nothing is
    // patched in place: texts, flags and totals are derived again from m_rows, and callers only
    // change the source state before calling this.
    const EArsivDraftInputs in = inputs();
    QVector<EArsivRowListModel::Row> shown;
    for (int i = 0; i < m_rows.size(); ++i) {
        const EArsivDraftRow &row = m_rows.at(i);
        const EArsivDraft draft = currentDraft(row, in);
        const QStringList rowProblems = validateInvoiceDraft(draft);
        const EArsivTotals totals = eArsivDraftTotals(draft);
        const bool before = row.status == EArsivDraftStatus::oncedenVar;
        EArsivRowListModel::Row r;
        r.name = rowName(row);
        r.subtitle
            = money(totals.payable) + QStringLiteral(" · ") + rowStateText(row, draft, rowProblems);
        // A draft from an earlier run is neither amber nor checkable, whatever its buyer lacks. A
        // row with problems is shown unchecked while row.selected keeps its value, so the tick
        // comes back by itself once the draft validates.
        r.amber = !before && !rowProblems.isEmpty();
        r.checked = row.selected && rowProblems.isEmpty() && !before;
        r.checkable = rowProblems.isEmpty() && !before;
        r.taxableText = money(totals.taxable);
        r.discountText = money(totals.discount);
        r.hasDiscount = totals.discount > 0;
        r.vatText = money(totals.vat);
        r.payableText = money(totals.payable);
        // The view gets the enum's number as text, "2" for tamam and "4" for oncedenVar, so
        // reordering EArsivDraftStatus changes what it receives.
        r.status = QString::number(int(row.status));
        shown << r;
        // Lines are built only for rows whose model linesOf() has already made. Items and draft
        // lines are paired by position, and the loop stops at the shorter list.
        if (EArsivLineListModel *model = m_lineModels.value(i)) {
            QVector<EArsivLineListModel::Line> lines;
            for (int k = 0; k < row.entry.items.size() && k < draft.lines.size(); ++k) {
                const db::OrderItem &item = row.entry.items.at(k);
                lines << EArsivLineListModel::Line { item.id, item.productName,
                    translate(QStringLiteral("{0} {1} × {2} (KDV hariç)"),
                        { formatOrderQuantity(item.quantity), item.unit,
                            money(draft.lines.at(k).unitPriceNet) }),
                    rateIndexOf(row.vatRates.value(item.id, 20.0)) };
            }
            model->setLines(lines);
        }
    }
    m_rowModel->setRows(shown);
    Q_EMIT changed();
}

void EArsivScreenState::setRowSelected(int row, bool selected)
{
    if (row < 0 || row >= m_rows.size())
        return;
    EArsivDraftRow &r = m_rows[row];
    // The same two conditions make a row uncheckable in rebuild(). Testing them here as well means
    // that a click from an outdated view changes nothing.
    if (r.status == EArsivDraftStatus::oncedenVar
        || !validateInvoiceDraft(currentDraft(r, inputs())).isEmpty())
        return;
    r.selected = selected;
    rebuild();
}

void EArsivScreenState::setItemRate(int row, const QString &itemId, double rate)
{
    // Only the offered rates pass. With any other, rateIndexOf() would show 20 while the draft was
    // calculated at the rate stored here.
    if (row < 0 || row >= m_rows.size()
        || std::find(std::begin(kEArsivVatChoices), std::end(kEArsivVatChoices), rate)
            == std::end(kEArsivVatChoices))
        return;
    m_rows[row].vatRates.insert(itemId, rate);
    rebuild();
}

EArsivLineListModel *EArsivScreenState::linesOf(int row)
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    // The model is registered before rebuild() because that fills only the models it finds. Later
    // calls return the same object, owned by the screen, so a view can hold on to it.
    if (!m_lineModels.contains(row)) {
        m_lineModels.insert(row, new EArsivLineListModel(this));
        rebuild();
    }
    return m_lineModels.value(row);
}

void EArsivScreenState::signIn()
{
    if (m_page || !canSignIn())
        return;
    m_page = new PortalPage(this);
    m_page->setPortal(portalAddress(m_testPortal));
    connect(m_page, &PortalPage::readyChanged, this, [this] {
        Q_EMIT changed();
        // m_draftsStarted lets only the first ready signal start the drafts; a later one merely
        // refreshes the screen. Further attempts have to call createPortalDrafts().
        if (m_page && m_page->isReady() && !m_draftsStarted) {
            m_draftsStarted = true;
            createPortalDrafts();
        }
    });
    Q_EMIT changed();
}

QCoro::Task<PortalAnswer> EArsivScreenState::run(
    QString command, QString pageName, db::OrderedJsonObject arguments)
{
    // A runner, when set, replaces the page entirely and supplies the whole answer. The parameters
    // are taken by value so that the coroutine owns them across the wait.
    if (m_runner) {
        auto task = m_runner(command, pageName, arguments);
        PortalAnswer answer = co_await task;
        co_return answer;
    }
    // The false marks an error made here and not by the portal, which matters when createDrafts()
    // decides about the UUID.
    if (!m_page)
        co_return PortalAnswer {
            portalErrorReply(translate(QStringLiteral("GİB sayfası açık değil"))), false
        };
    // The page can disappear during the wait. The reply then counts as not coming from the portal.
    QPointer<PortalPage> page(m_page);
    auto task = page->runPortalCommand(command, pageName, arguments);
    QJsonObject reply = co_await task;
    co_return PortalAnswer { reply, page && page->lastAnswerFromPortal() };
}

void EArsivScreenState::createPortalDrafts()
{
    startInBackground(createDrafts(), QStringLiteral("⚠️ Taslaklar oluşturulamadı: "));
}

QCoro::Task<> EArsivScreenState::createDrafts()
{
    // The flag is tested here and set below with no co_await in between, so a second call can't
    // start before it is up.
    if (m_busy)
        co_return;
    // The indexes are collected before sending starts, because sending changes the status that
    // isEligible() tests. This also keeps the total in "2 / 5" steady.
    QVector<int> eligible;
    {
        const EArsivDraftInputs in = inputs();
        for (int i = 0; i < m_rows.size(); ++i) {
            if (isEligible(m_rows.at(i), in))
                eligible << i;
        }
    }
    if (eligible.isEmpty()) {
        m_statusMessage = draftSummaryText(m_rows);
        Q_EMIT changed();
        co_return;
    }
    QPointer<EArsivScreenState> self(this);
    m_busy = true;
    const int n = int(eligible.size());
    for (int k = 0; k < n; ++k) {
        const int i = eligible.at(k);
        m_rows[i].status = EArsivDraftStatus::gonderiliyor;
        m_statusMessage
            = translate(QStringLiteral("Taslak oluşturuluyor: {0} / {1}"), { k + 1, n });
        rebuild();
        // The UUID is in the row before the request leaves, so a retry after a lost answer names
        // the same draft.
        const EArsivDraft draft = draftToSend(m_rows[i], inputs());
        auto task = run(QString::fromLatin1(kCreateDraftCommand),
            QString::fromLatin1(kCreateDraftPage), eArsivDraftJson(draft));
        const PortalAnswer answer = co_await task;
        if (!self)
            co_return;
        // Looked up after the wait instead of being held across it, as a reference into m_rows
        // would dangle if the vector reallocated meanwhile.
        EArsivDraftRow &row = m_rows[i];
        if (isDraftCreated(answer.reply)) {
            // Written only once the portal has confirmed the draft, because load() takes a stored
            // UUID as proof that it exists.
            rememberInvoiceUuid(row.entry.order.id, draft.uuid);
            row.status = EArsivDraftStatus::tamam;
            row.error.reset();
        } else {
            // A failure doesn't stop the loop. The row keeps its error for failureLines() and, as
            // hata, is eligible again in the next run.
            row.status = EArsivDraftStatus::hata;
            row.error = portalErrorText(answer.reply);
            // Only a refusal by the portal itself lets the UUID go; after a time-out the draft
            // may exist there, and the retry must name it again rather than make a second one.
            if (dropsDraftUuid(answer.reply, answer.fromPortal))
                row.uuid.reset();
        }
        rebuild();
    }
    m_busy = false;
    m_statusMessage = draftSummaryText(m_rows);
    rebuild();
}

void EArsivScreenState::printPortalInvoices(bool share)
{
    startInBackground(fetchInvoices(share), QStringLiteral("⚠️ Faturalar alınamadı: "));
}

QCoro::Task<> EArsivScreenState::fetchInvoices(bool share)
{
    if (m_busy)
        co_return;
    QPointer<EArsivScreenState> self(this);
    m_busy = true;
    m_statusMessage = translate(QStringLiteral("Faturalar GİB'den alınıyor…"));
    Q_EMIT changed();
    QStringList pages;
    QStringList notApproved;
    // The loop waits inside its body, so it walks a copy: changes to m_rows during a wait can't
    // invalidate its iterators.
    const QVector<EArsivDraftRow> rows = m_rows;
    for (const EArsivDraftRow &row : rows) {
        if (!isReady(row))
            continue;
        db::OrderedJsonObject arguments;
        // The row's UUID tells the portal which invoice is wanted. A reply that holds no invoice
        // page only adds the row's name to the list of those not approved.
        arguments.insert(QStringLiteral("ettn"), row.uuid.value_or(QString()));
        arguments.insert(QStringLiteral("onayDurumu"), QStringLiteral("Onaylandı"));
        auto task = run(QString::fromLatin1(kShowInvoiceCommand),
            QString::fromLatin1(kShowInvoicePage), arguments);
        const PortalAnswer answer = co_await task;
        if (!self)
            co_return;
        if (isInvoicePage(answer.reply))
            pages << answer.reply.value(QStringLiteral("data")).toString();
        else
            notApproved << rowName(row);
    }
    m_busy = false;
    // Without a single page nothing is sent to print. With at least one, the approved invoices go
    // ahead and the others are named in the message.
    if (pages.isEmpty()) {
        m_statusMessage = translate(QStringLiteral("Onaylı fatura bulunamadı. Önce GİB'de "
                                                   "taslakları \"Onayla\" ile kesinleştirin."));
        Q_EMIT changed();
        co_return;
    }
    m_statusMessage = notApproved.isEmpty()
        ? translate(QStringLiteral("{0} fatura hazır."), { int(pages.size()) })
        : translate(QStringLiteral("{0} fatura hazır. Onaylanmamış: "), { int(pages.size()) })
            + notApproved.join(QStringLiteral(", "));
    Q_EMIT changed();
    // The name and the share flag are set before the signal, because a directly connected handler
    // may call pdfRendered() before the emit returns.
    m_pendingPdfName = invoiceDocumentName(m_clock());
    m_pendingShare = share;
    Q_EMIT pdfRequested(joinInvoiceHtmlPages(pages), m_pendingPdfName);
}

void EArsivScreenState::pdfRendered(const QByteArray &pdf, const QString &failure)
{
    const QString name = m_pendingPdfName;
    // Cleared at once so that one request takes one answer: a repeated or unrequested call finds
    // an empty name and ends here.
    m_pendingPdfName.clear();
    if (name.isEmpty())
        return;
    if (pdf.isEmpty() || !failure.isEmpty()) {
        showError(translate(QStringLiteral("Fatura PDF'i oluşturulamadı")));
        return;
    }
    if (m_pendingShare) {
        const Result<QString> saved = DesktopFileSaver::instance()->saveToDesktopAndReveal(
            pdf, name + QStringLiteral(".pdf"));
        if (!saved.isSuccess())
            showError(
                translate(QStringLiteral("PDF kaydedilemedi: {0}"), { saved.failure().message() }));
        return;
    }
    const Result<> printed = DocumentPrinter::instance().printPdf(pdf, name);
    // A cancelled print comes back as a failure with its own code. It was the user's choice, so no
    // error is shown.
    if (printed.isFailure() && !printed.failure().hasCode(QStringLiteral("print_cancelled")))
        showError(translate(QStringLiteral("Yazdırılamadı: {0}"), { printed.failure().message() }));
}

} // namespace kp
