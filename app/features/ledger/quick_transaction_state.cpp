/*
 * Holds one entry at a time: a customer, and either a typed amount or product lines, saved as a
 * credit sale or a payment. Changes to the customer, amount text, note or lines end in publish,
 * which recomputes the derived values and signals those that differ. Questions to the user go
 * through prompts() and come back as awaited answers; after a wait the alive() token is checked
 * before members are touched. saveFlow locks on m_saving, writes, clears the input, rereads the
 * customer, fills the banner and reloads the recent customers.
 */
#include "features/ledger/quick_transaction_state.h"

#include "core/analytics_service.h"
#include "core/background_task.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/money.h"
#include "core/money_input_rules.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/customers/customer_directory.h"
#include "features/customers/customer_form_rules.h"
#include "features/customers/customer_maps.h"
#include "features/ledger/ledger_postings.h"
#include "features/ledger/photo_entry.h"
#include "features/ledger/product_shelf.h"
#include "features/ledger/quick_customer_picker_rules.h"
#include "features/ledger/sale_input_builder.h"
#include "ui/snack_bars.h"

namespace kp {

namespace {

const QVariantMap kSignUp { { QStringLiteral("kayit"), true } };

// Any method other than "card" reads as cash.
QString methodLabel(const QString &method)
{
    return translate(
        method == QLatin1String("card") ? QStringLiteral("Kredi kartı") : QStringLiteral("Nakit"));
}

} // namespace

QuickTransactionState::QuickTransactionState(QObject *parent)
    : ScreenStateBase(parent)
    , m_recent(new RecentCustomerListModel(this))
    , m_linesModel(new QuickLineListModel(this))
    , m_quickAmounts(new QuickAmountListModel(this))
    , m_entryMethods(new EntryMethodListModel(this))
{
    // The currency comes from the session: every money text follows it.
    connect(this, &ScreenStateBase::sessionChanged, this, &QuickTransactionState::publish);
    // Sets the baseline for publish, so that it signals only what changes from here on.
    m_shown = computeShown();
}

QuickTransactionState::Shown QuickTransactionState::computeShown() const
{
    return { balanceLine(), owes(), amount(), amountError(), overpaymentNotice(), linesAmountText(),
        canSave(), guardActive() };
}

// Must run after every change to something the computed values read, since nothing else signals
// them. One change may touch several: a new amount can alter the error, the notice, canSave and
// the guard together.
void QuickTransactionState::publish()
{
    const Shown now = computeShown();
    // Stored before the signals, so a handler that sets another value and re-enters publish
    // compares with the current state.
    const Shown before = std::exchange(m_shown, now);
    if (now.balanceLine != before.balanceLine || now.owes != before.owes)
        emit balanceChanged();
    if (now.amount != before.amount)
        emit amountChanged();
    if (now.amountError != before.amountError)
        emit amountErrorChanged();
    if (now.overpaymentNotice != before.overpaymentNotice)
        emit overpaymentNoticeChanged();
    if (now.linesAmountText != before.linesAmountText)
        emit linesAmountTextChanged();
    if (now.canSave != before.canSave)
        emit canSaveChanged();
    if (now.guardActive != before.guardActive)
        emit guardActiveChanged();
}

void QuickTransactionState::setCustomer(const QVariantMap &customer)
{
    // Compares the whole map, not just the id: the same customer reread with a new balance counts
    // as a change and refreshes the balance line.
    if (customer == m_customer)
        return;
    m_customer = customer;
    emit customerChanged();
    publish();
}

void QuickTransactionState::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit savingChanged();
    // canSave depends on m_saving, so it has to be announced again whenever the lock turns.
    publish();
}

// Only stores the id. loadStart is what reads the customer, so the id has to be set before
// start(); set later, it loads nobody.
void QuickTransactionState::setCustomerId(const QString &id)
{
    if (id == m_customerId)
        return;
    m_customerId = id;
    emit customerIdChanged();
}

void QuickTransactionState::setCollectionMode(bool on)
{
    if (on == m_collectionMode)
        return;
    m_collectionMode = on;
    emit collectionModeChanged();
}

QString QuickTransactionState::title() const
{
    return translate(m_collectionMode ? QStringLiteral("Tahsilat") : QStringLiteral("Hızlı Kayıt"));
}

// With no customer chosen the key is missing and the balance reads as 0, which owes() takes as no
// debt.
double QuickTransactionState::balance() const
{
    return m_customer.value(QStringLiteral("balance")).toDouble();
}

QString QuickTransactionState::balanceLine() const
{
    if (m_customer.isEmpty())
        return {};
    return balanceLineText(QStringLiteral("Mevcut borç: {0}"), balance(), currency());
}

void QuickTransactionState::setAmountText(const QString &text)
{
    if (text == m_amountText)
        return;
    m_amountText = text;
    emit amountTextChanged();
    publish();
}

bool QuickTransactionState::owes() const
{
    return balanceSign(balance()) > 0;
}

// Product lines take precedence: while there is one, the typed text is ignored but kept, and it
// counts again when the last line goes. Text that cannot be read counts as 0, which canSave
// refuses.
double QuickTransactionState::amount() const
{
    if (!m_lines.isEmpty()) {
        double sum = 0;
        for (const auto &l : m_lines)
            sum += lineAmount(l.quantity, l.unitPrice);
        return roundToKurus(sum);
    }
    return roundToKurus(readMoneyInput(m_amountText).value_or(0));
}

QString QuickTransactionState::amountError() const
{
    // The typed text is checked only when it is what makes the amount. The limit applies to both
    // sources, so a sum of lines can be refused too.
    if (m_lines.isEmpty())
        if (const QString refused = moneyInputError(m_amountText); !refused.isEmpty())
            return refused;
    return isMoneyWithinLimit(amount()) ? QString() : moneyLimitError();
}

QString QuickTransactionState::overpaymentNotice() const
{
    // Written as !(value > 0) rather than value <= 0 so that a NaN is turned away as well.
    const double value = amount();
    if (!hasCustomer() || !(value > 0) || !isMoneyWithinLimit(value))
        return {};
    // Quick entry's amount is a debt as often as a payment: it speaks of a payment only where
    // one is likely, a customer who owes, and never while product lines make it a sale.
    if (!m_collectionMode && (!m_lines.isEmpty() || balanceSign(balance()) <= 0))
        return {};
    // A balance of 300 and an amount of 500 give -200: the customer would be 200 in credit, and
    // the sign is turned for the text. Paying 300 leaves 0 and shows no notice.
    const double after = roundToKurus(balance() - value);
    if (balanceSign(after) >= 0)
        return {};
    // Until a button is pressed the typed amount may be a debt: the notice says what a payment
    // would do instead of warning of an overpayment nobody made.
    if (!m_collectionMode)
        return translate(
            QStringLiteral("Ödeme olarak yazılırsa müşteri {0} alacaklı olur"), { money(-after) });
    return translate(QStringLiteral("Fazla ödeme: müşteri {0} alacaklı olacak"), { money(-after) });
}

QString QuickTransactionState::linesAmountText() const
{
    if (m_lines.isEmpty())
        return {};
    // Counts lines, not pieces: three of one product still give a count of 1.
    return money(amount()) + u' ' + countText(QStringLiteral("({0} ürün)"), m_lines.size());
}

void QuickTransactionState::setNote(const QString &note)
{
    if (note == m_note)
        return;
    m_note = note;
    emit noteChanged();
    publish();
}

bool QuickTransactionState::canSave() const
{
    const double value = amount();
    // An empty amountError covers the money limit too, so it is not tested again here.
    return hasCustomer() && value > 0 && amountError().isEmpty() && !m_saving;
}

bool QuickTransactionState::guardActive() const
{
    // A chosen customer alone is no input: choosing again costs one tap. Typed values are.
    return !m_amountText.trimmed().isEmpty() || !m_note.trimmed().isEmpty() || !m_lines.isEmpty();
}

void QuickTransactionState::selectCustomer(const db::Customer &customer)
{
    setCustomer(customerToMap(customer));
    emit focusAmount();
}

void QuickTransactionState::start()
{
    loadStart();
}

// The id is taken by value because the coroutine outlives the call and needs its own copy. A
// missing customer and a failed read both come back empty. No member is used after the wait, so
// callers do the alive() check.
QCoro::Task<std::optional<db::Customer>> QuickTransactionState::readCustomer(QString id)
{
    CustomerDirectory *directory = session().customers();
    if (!directory || id.isEmpty())
        co_return std::nullopt;
    auto task = directory->customer(id);
    const auto result = co_await task;
    co_return result.valueOrNull();
}

QCoro::Task<> QuickTransactionState::loadStart()
{
    const auto life = alive();
    if (session().businessId().isEmpty())
        co_return;
    // The recent list comes first, and the customer is looked at only afterwards: if the user has
    // chosen someone during that wait, the preset id no longer replaces the choice.
    co_await loadRecent();
    if (life.expired())
        co_return;
    if (!m_customerId.isEmpty() && m_customer.isEmpty()) {
        auto read = readCustomer(m_customerId);
        const auto found = co_await read;
        if (life.expired())
            co_return;
        // A customer of another business is never written to from here.
        if (found && found->businessId == session().businessId())
            setCustomer(customerToMap(*found));
    }
    emit focusAmount();
}

QCoro::Task<> QuickTransactionState::loadRecent()
{
    const auto life = alive();
    CustomerDirectory *directory = session().customers();
    if (!directory)
        co_return;
    auto task = directory->recent(session().businessId(), kRecentCount);
    const auto result = co_await task;
    // A failed read keeps the list already shown.
    if (life.expired() || result.isFailure())
        co_return;
    m_recent->setRows(result.value());
}

void QuickTransactionState::chooseRecent(int index)
{
    if (index < 0 || index >= m_recent->count())
        return;
    setCustomer(customerToMap(m_recent->rows()[index]));
    emit focusAmount();
}

void QuickTransactionState::pickCustomer()
{
    if (!m_collectionMode)
        pickFlow();
}

// Sorts the picker's answer by its form: null means nothing was chosen, the string "tum_bilgiler"
// asks for the full form, a map with "newName" creates a customer, and a map with an "id" is an
// existing one. A map turns into an empty string in toString(), so the string test comes first
// without catching maps.
QCoro::Task<> QuickTransactionState::pickFlow()
{
    const auto life = alive();
    try {
        auto ask
            = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("quickCustomerPicker") } });
        const QVariant answer = co_await ask;
        if (life.expired() || answer.isNull())
            co_return;
        if (answer.toString() == QLatin1String("tum_bilgiler")) {
            co_await openFullForm();
            co_return;
        }
        const QVariantMap map = answer.toMap();
        if (map.contains(QStringLiteral("newName"))) {
            co_await createFromName(map.value(QStringLiteral("newName")).toString());
            co_return;
        }
        if (!map.value(QStringLiteral("id")).toString().isEmpty()) {
            setCustomer(map);
            emit focusAmount();
        }
    } catch (...) {
        logError(QStringLiteral("Müşteri seçilemedi"), exceptionText());
    }
}

// Creates a customer from the name alone, reads the stored record back, and chooses it as a tapped
// customer would be. If the reread finds nothing, the recent list is still reloaded but the choice
// stays as it was.
QCoro::Task<> QuickTransactionState::createFromName(QString name)
{
    const auto life = alive();
    CustomerDirectory *directory = session().customers();
    const QString businessId = session().businessId();
    // This is the writer id for customers; saveFlow asks for the ledger's own. Without one nothing
    // is written.
    const auto userId = session().customerWriterId();
    if (!directory || businessId.isEmpty() || !userId)
        co_return;
    const bool guest = session().guestMode();
    if (guest) {
        auto countTask = directory->guestCustomerCount(businessId);
        const auto count = co_await countTask;
        if (life.expired())
            co_return;
        // Only a successful count can stop a guest here; if the count fails, the creation goes
        // ahead. At the cap the full form opens instead of creating the customer here.
        if (count.isSuccess() && guestCapReached(count.value())) {
            co_await openFullForm();
            co_return;
        }
    }
    NewCustomer request;
    request.businessId = businessId;
    request.userId = *userId;
    request.fields.name = name.trimmed();
    auto createTask = directory->create(request);
    const auto created = co_await createTask;
    if (life.expired())
        co_return;
    if (created.isFailure()) {
        const QString message = created.failure().message();
        showError(message.isEmpty() ? translate(QStringLiteral("Bir hata oluştu")) : message);
        co_return;
    }
    if (guest)
        startInBackground(
            AnalyticsService::instance().logEventOnce(QStringLiteral("hesapsiz_ilk_musteri")),
            QStringLiteral("⚠️ Analitik olayı gönderilemedi: "), BackgroundFailure::line);
    auto read = readCustomer(created.value());
    const auto customer = co_await read;
    if (life.expired())
        co_return;
    co_await loadRecent();
    if (life.expired())
        co_return;
    if (customer)
        selectCustomer(*customer);
}

// The recent list is reloaded whatever the answer, before the returned customer is looked at.
QCoro::Task<> QuickTransactionState::openFullForm()
{
    const auto life = alive();
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("customerForm") } });
    const QVariant answer = co_await ask;
    if (life.expired())
        co_return;
    co_await loadRecent();
    if (life.expired())
        co_return;
    // Only a customer the form handed back is chosen; backing out of the form chooses nobody.
    const QVariantMap returned = answer.toMap();
    if (!returned.value(QStringLiteral("id")).toString().isEmpty()) {
        setCustomer(returned);
        emit focusAmount();
    }
}

void QuickTransactionState::addQuickAmount(double value)
{
    // Adds to what is typed: 100 and the 250 button give 350, and text that cannot be read counts
    // as 0. Going through setAmountText keeps the field and the computed values in step.
    setAmountText(formatAmountPlain(readMoneyInput(m_amountText).value_or(0) + value));
}

void QuickTransactionState::addProduct()
{
    productFlow();
}

QCoro::Task<> QuickTransactionState::productFlow()
{
    const auto life = alive();
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("productPicker") },
        { QStringLiteral("title"), translate(QStringLiteral("Ürün ekle")) } });
    const QVariant answer = co_await ask;
    if (life.expired() || answer.isNull())
        co_return;
    addProductLine(answer.toMap());
}

void QuickTransactionState::addProductLine(const QVariantMap &product)
{
    const QString id = product.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        return;
    // A product has at most one line: picking it again raises the quantity by 1 and keeps the
    // name, unit and price of the first pick.
    for (auto &line : m_lines) {
        if (line.productId == id) {
            line.quantity += 1;
            syncLines();
            return;
        }
    }
    m_lines.append({ id, product.value(QStringLiteral("name")).toString(),
        product.value(QStringLiteral("salePrice")).toDouble(),
        product.value(QStringLiteral("unit")).toString(), 1 });
    syncLines();
}

void QuickTransactionState::increment(int line)
{
    if (line < 0 || line >= m_lines.size())
        return;
    m_lines[line].quantity += 1;
    syncLines();
}

void QuickTransactionState::decrement(int line)
{
    if (line < 0 || line >= m_lines.size())
        return;
    // Quantities start at 1 and move by 1, so a line never shows 0: at 1 it is removed instead.
    if (m_lines[line].quantity > 1)
        m_lines[line].quantity -= 1;
    else
        m_lines.removeAt(line);
    syncLines();
}

// Must follow every change to m_lines. It rebuilds the shown rows and lets the model find the
// difference, then publish recomputes the amount, which comes from m_lines and not from the model.
void QuickTransactionState::syncLines()
{
    QVector<QuickLineRow> rows;
    for (const auto &l : m_lines)
        rows.append({ l.productId, l.productName, formatQuantity(l.quantity),
            formatQuantity(l.quantity) + u' ' + translate(l.unit) + QStringLiteral(" × ")
                + money(l.unitPrice) });
    m_linesModel->sync(rows);
    publish();
}

void QuickTransactionState::dismissBanner()
{
    if (m_lastMessage.isEmpty())
        return;
    m_lastMessage.clear();
    emit lastSaveChanged();
}

void QuickTransactionState::saveDebt()
{
    // The method is only a filler here: saveFlow uses it for payments alone. It also makes its own
    // checks, so an incomplete entry writes nothing.
    if (!m_collectionMode)
        saveFlow(true, QStringLiteral("cash"));
}

void QuickTransactionState::savePayment()
{
    // Checked before the question, so nobody is asked for a payment method when there is nothing
    // to save. saveFlow checks again, because the state may change while the question is open.
    if (canSave())
        paymentFlow();
}

QCoro::Task<> QuickTransactionState::paymentFlow()
{
    const auto life = alive();
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("paymentMethod") } });
    const QVariant method = co_await ask;
    if (life.expired() || method.isNull())
        co_return;
    co_await saveFlow(false, method.toString());
}

// Writes the entry as a credit sale when debt is true, otherwise as a payment by the given method.
QCoro::Task<> QuickTransactionState::saveFlow(bool debt, QString method)
{
    const auto life = alive();
    if (m_saving)
        co_return;
    LedgerPostings *ledger = session().ledger();
    const QString businessId = session().businessId();
    const auto userId = session().ledgerWriterId();
    // Taken once before the first wait: the write, the balance estimate and the banner all use
    // this amount, even though the input is cleared in between.
    const double value = amount();
    if (!hasCustomer() || businessId.isEmpty() || !userId || !ledger || !(value > 0)
        || !isMoneyWithinLimit(value))
        co_return;
    // The lock is set before anything is awaited, so a second tap finds m_saving true and returns.
    setSaving(true);
    const QString customerId = m_customer.value(QStringLiteral("id")).toString();
    const QString customerName = m_customer.value(QStringLiteral("name")).toString();
    const SaleInputBuilder build({ businessId, customerId, *userId });
    const auto note = SaleInputBuilder::note(m_note, translate(QStringLiteral("Hızlı kayıt")));
    // Only a starting value; both branches replace it.
    Result<QString> result = Failure(AppFailure(QString()));
    if (debt) {
        QVector<SaleLineInput> lines;
        for (const auto &l : m_lines)
            lines.append({ l.productId, l.productName, l.quantity, l.unitPrice, l.unit });
        // A typed amount has no products, so the sale gets a single line made from that amount. A
        // payment sends the total only, even when product lines made it up.
        if (lines.isEmpty())
            lines.append(SaleInputBuilder::freeCreditLine(value));
        auto task = ledger->createCreditSale(build.creditSale(lines, note));
        result = co_await task;
    } else {
        auto task = ledger->createPayment(build.payment(value, method, note));
        result = co_await task;
    }
    if (life.expired())
        co_return;
    if (result.isFailure()) {
        // Releases the lock and leaves the amount, note and lines in place, so the user can try
        // again without retyping.
        setSaving(false);
        const QString message = result.failure().message();
        showError(message.isEmpty() ? translate(QStringLiteral("Kaydedilemedi")) : message);
        co_return;
    }
    if (m_collectionMode) {
        // The screen closes after the sheet; it stays "saving" so nothing is written twice.
        auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("savedSheet") },
            { QStringLiteral("title"), translate(QStringLiteral("Tahsilat kaydedildi")) } });
        co_await ask;
        if (!life.expired())
            emit closeRequested(true);
        co_return;
    }
    // An estimate for the banner in case the reread below finds nothing: 300 owed becomes 350
    // after a debt of 50 and 250 after a payment of 50. It is worked out while m_customer still
    // has the old balance.
    double newBalance = roundToKurus(balance() + (debt ? value : -value));
    setAmountText({});
    setNote({});
    m_lines.clear();
    syncLines();
    // The input is emptied before the lock is released, so canSave does not turn true for the
    // entry just written.
    setSaving(false);
    auto read = readCustomer(customerId);
    const auto fresh = co_await read;
    if (life.expired())
        co_return;
    if (fresh) {
        newBalance = fresh->balance;
        setCustomer(customerToMap(*fresh));
    }
    // After a payment beyond the debt the customer is in credit: the banner says so instead
    // of showing a negative debt.
    const bool inCredit = !debt && balanceSign(newBalance) < 0;
    const QString a = money(value);
    const QString b = money(inCredit ? -newBalance : newBalance);
    m_lastMessage = debt ? translate(QStringLiteral("{0} borç yazıldı — {1}: toplam borç {2}"),
                        { a, customerName, b })
                         : methodLabel(method) + QStringLiteral(" · ")
            + translate(inCredit ? QStringLiteral("{0} ödeme alındı — {1}: müşteri {2} alacaklı")
                                 : QStringLiteral("{0} ödeme alındı — {1}: kalan borç {2}"),
                { a, customerName, b });
    m_lastWasCredit = debt;
    m_lastSaleId = result.value();
    emit lastSaveChanged();
    // The next entry for the same customer starts at the amount, without a click.
    emit focusAmount();
    co_await loadRecent();
    if (debt && !life.expired())
        co_await guestPromptsAfterDebt();
}

// Asks a guest to back up after a saved debt, at most one question per save. The second policy
// check runs only when the first says no, and only that second prompt is logged.
QCoro::Task<> QuickTransactionState::guestPromptsAfterDebt()
{
    const auto life = alive();
    GuestPromptPolicy *policy = session().guestPrompts();
    if (!policy || !session().guestMode())
        co_return;
    auto first = policy->shouldShowBackupPrompt();
    const bool showFirst = co_await first;
    if (life.expired())
        co_return;
    QString title;
    if (showFirst) {
        title = translate(QStringLiteral("3 veresiye kaydettiniz"));
    } else {
        auto second = policy->shouldShowSecondBackupPrompt();
        const bool showSecond = co_await second;
        if (life.expired() || !showSecond)
            co_return;
        startInBackground(
            AnalyticsService::instance().logEventOnce(QStringLiteral("hesapsiz_ikinci_uyari")),
            QStringLiteral("⚠️ Analitik olayı gönderilemedi: "), BackgroundFailure::line);
        title = translate(QStringLiteral("Defteriniz doluyor"));
    }
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("guestBackup") },
        { QStringLiteral("title"), title } });
    const QVariant answer = co_await ask;
    // Only an explicit true leads to sign-up; closing the question any other way stays on the
    // screen.
    if (!life.expired() && answer == QVariant(true))
        emit navigate(QStringLiteral("/telefonla-devam"), kSignUp);
}

QCoro::Task<bool> QuickTransactionState::noProductYet()
{
    ProductShelf *shelf = session().products();
    const QString businessId = session().businessId();
    if (!shelf || businessId.isEmpty())
        co_return false;
    auto reading = shelf->hasProducts(businessId);
    const Result<bool> has = co_await reading;
    // A failed read lets the form decide, as it did before.
    co_return has.isSuccess() && !has.value();
}

void QuickTransactionState::otherMethods()
{
    if (!m_collectionMode)
        otherMethodsFlow();
}

QCoro::Task<> QuickTransactionState::otherMethodsFlow()
{
    const auto life = alive();
    const QString id = m_customer.value(QStringLiteral("id")).toString();
    // The model is filled before the question is asked, because the prompt receives this same
    // object as its options; the answer is then looked up in it.
    m_entryMethods->offer(NewEntryOptions { session().wholesale(), m_voiceEntryAvailable },
        id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("otherMethods") },
        { QStringLiteral("title"), translate(QStringLiteral("Nasıl yazmak istersiniz?")) },
        { QStringLiteral("options"), QVariant::fromValue<QObject *>(m_entryMethods) } });
    const QVariant answer = co_await ask;
    if (life.expired() || answer.isNull())
        co_return;
    const EntryMethodRow *chosen = m_entryMethods->find(answer.toString());
    if (!chosen)
        co_return;
    // A choice without a route compares unequal here and passes on to the photo question at the
    // end.
    if (chosen->action.route == QStringLiteral("/transactions/add")) {
        // The product form of a shop with no product hands straight back to quick entry, which
        // would come back empty: the typed amount stays here, and the owner is told why.
        auto counting = noProductYet();
        const bool none = co_await counting;
        if (life.expired())
            co_return;
        if (none) {
            showSnackBar(translate(QStringLiteral(
                "Henüz ürün yok. Ürünleri listeden seçerek yazmak için önce ürün ekleyin; "
                "tutarı burada yazıp kaydedebilirsiniz.")));
            co_return;
        }
    }
    if (const std::optional<QString> &route = chosen->action.route) {
        // The chosen way takes quick entry's place: one way of writing at a time.
        const std::optional<QVariantMap> &arguments = chosen->action.arguments;
        emit replaceRoute(*route, arguments ? QVariant(*arguments) : QVariant());
        co_return;
    }
    // A choice with no route is photo entry. It asks for its own target and opens it with navigate
    // rather than replaceRoute; no target leaves quick entry as it is.
    QCoro::Task<std::optional<PhotoEntryTarget>> asking = askPhotoEntry(prompts());
    const std::optional<PhotoEntryTarget> target = co_await asking;
    if (life.expired() || !target)
        co_return;
    emit navigate(target->route, target->argument);
}

} // namespace kp
