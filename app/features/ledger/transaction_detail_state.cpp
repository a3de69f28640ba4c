/*
 * Drives the page of a single sale: it loads the sale, its lines and its customer, derives the
 * texts and actions shown, and runs the receipt, note, cancel and delete flows. The notifier holds
 * the loaded sale and does the writes, while the customer's name and balance are kept here.
 * start() loads the page and reloads it whenever one of its tables changes. Each flow is a
 * coroutine that checks after a wait whether the page still lives before touching a member. The
 * user-started flows do nothing while the page is busy.
 */
#include "features/ledger/transaction_detail_state.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "core/money.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/customers/customer_directory.h"
#include "features/ledger/ledger_row_rules.h"
#include "features/ledger/sale_receipt.h"
#include "features/ledger/transaction_notifier.h"
#include "ui/desktop_file_saver.h"
#include "ui/snack_bars.h"

#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace kp {

namespace {

constexpr qint64 kReceiptNoticeMs = 4000;

bool isCardPayment(const QString &method)
{
    return method == QLatin1String("card");
}

} // namespace

TransactionDetailState::TransactionDetailState(QObject *parent)
    : ScreenStateBase(parent)
    , m_notifier(new TransactionNotifier(TransactionRepository::instance(), Clock::system(), this))
{
    connect(m_notifier, &TransactionNotifier::selectedSaleChanged, this,
        &TransactionDetailState::detailChanged);
    // The offered actions depend on the business and the user's role as well as on the sale, so a
    // session change has to refresh the page too.
    connect(this, &ScreenStateBase::sessionChanged, this, &TransactionDetailState::detailChanged);
}

TransactionDetailState::~TransactionDetailState()
{
    // The notifier is a child and is deleted only after this destructor has run, so it is told to
    // stop while the page is still whole.
    m_notifier->dispose();
}

void TransactionDetailState::setRepository(std::shared_ptr<TransactionRepository> repository)
{
    // The old notifier is stopped at once but deleted later from the event loop. The new one needs
    // its own signal connection, and nothing loaded is carried over, so a sale already on the page
    // must be loaded again.
    m_notifier->dispose();
    m_notifier->deleteLater();
    m_notifier = new TransactionNotifier(std::move(repository), session().clock(), this);
    connect(m_notifier, &TransactionNotifier::selectedSaleChanged, this,
        &TransactionDetailState::detailChanged);
}

void TransactionDetailState::setSaleId(const QString &id)
{
    if (id == m_saleId)
        return;
    m_saleId = id;
    emit saleIdChanged();
}

void TransactionDetailState::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void TransactionDetailState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void TransactionDetailState::setCustomer(std::optional<QString> name, double balance)
{
    // Name and balance change together under one signal, and a reload that finds the same values
    // causes no repaint.
    if (name == m_customerName && balance == m_customerBalance)
        return;
    m_customerName = std::move(name);
    m_customerBalance = balance;
    emit detailChanged();
}

SaleView TransactionDetailState::sale() const
{
    return m_notifier->selectedSale();
}

SaleItemListModel *TransactionDetailState::items() const
{
    return m_notifier->selectedItems();
}

QString TransactionDetailState::headerWord() const
{
    return translate(isCredit() ? QStringLiteral("Veresiye") : QStringLiteral("Ödeme"));
}

QString TransactionDetailState::amountText() const
{
    return money(sale().totalAmount);
}

bool TransactionDetailState::isCredit() const
{
    return sale().saleType == QLatin1String("credit");
}

bool TransactionDetailState::isCancelled() const
{
    return sale().status == QLatin1String("cancelled");
}

QString TransactionDetailState::customerName() const
{
    // The dash stands both for a sale without customer and for a customer who could not be read;
    // hasCustomer() tells the two apart.
    return m_customerName.value_or(QStringLiteral("-"));
}

bool TransactionDetailState::hasCustomer() const
{
    return !sale().customerId.isEmpty();
}

QString TransactionDetailState::balanceText() const
{
    // An unread customer gives an empty text and not a zero balance, which would look like a
    // settled account.
    return hasCustomer() && m_customerName ? money(m_customerBalance) : QString();
}

QString TransactionDetailState::dateText() const
{
    const QDateTime at = sale().saleDate;
    if (!at.isValid())
        return {};
    const bool turkish = TranslationService::instance().currentLanguage() == QLatin1String("tr");
    // The locale follows the app's language and not the system's, so the month name matches the
    // rest of the page: 5 March 2025 at 14:30 local time reads "05 Mart 2025, 14:30" in Turkish
    // and "05 March 2025, 14:30" otherwise.
    return QLocale(turkish ? QStringLiteral("tr_TR") : QStringLiteral("en_US"))
        .toString(at.toLocalTime(), QStringLiteral("dd MMMM yyyy, HH:mm"));
}

QString TransactionDetailState::kindText() const
{
    return transactionKindLabel(sale().saleType);
}

QString TransactionDetailState::methodText() const
{
    const SaleView s = sale();
    // The same rule as on the receipt: only cash sales and payments show a method, so the page and
    // the paper agree.
    if (s.saleType != QLatin1String("cash") && s.saleType != QLatin1String("payment"))
        return {};
    return translate(
        isCardPayment(s.paymentMethod) ? QStringLiteral("Kredi kartı") : QStringLiteral("Nakit"));
}

QString TransactionDetailState::statusText() const
{
    return transactionStatusLabel(sale().status);
}

QString TransactionDetailState::statusTone() const
{
    return transactionStatusTone(sale().status);
}

QString TransactionDetailState::itemCountText() const
{
    return countText(QStringLiteral("{0} kalem"), items()->rowCount());
}

TransactionActions TransactionDetailState::actions() const
{
    const SaleView s = sale();
    // Before a sale is loaded nothing may be offered. Sharing has to be switched off by name
    // because it is the one action that defaults to true.
    if (s.id.isEmpty())
        return { .share = false };
    // A balance counts only together with a name. If the customer could not be read, 0 goes in and
    // no payment is offered on a guess.
    return transactionActions({ .saleType = s.saleType,
        .status = s.status,
        .hasCustomer = hasCustomer(),
        .customerBalance = m_customerName ? m_customerBalance : 0,
        .membershipKnown = !session().businessId().isEmpty(),
        .ownerOrAdmin = session().ownerOrAdmin() });
}

QString TransactionDetailState::itemLine(
    double quantity, const QString &unit, double unitPrice) const
{
    return translate(QStringLiteral("{0} {1} x {2}"),
        { formatQuantity(quantity), translate(unit), money(unitPrice) });
}

// ---- loading ----

void TransactionDetailState::start()
{
    // These are the tables the page draws from; a payment entered elsewhere, for example, changes
    // the customer's balance and with it the offered actions.
    reloadOnTableChanges(
        { QStringLiteral("sales"), QStringLiteral("sale_items"), QStringLiteral("customers") },
        [this] { reload(); });
    reload();
}

void TransactionDetailState::reload()
{
    startInBackground(load(), QStringLiteral("⚠️ İşlem detayı yüklenemedi: "));
}

QCoro::Task<> TransactionDetailState::load()
{
    // Each load takes a number, and after every wait it goes on only if no later one has started.
    // If load 1 is still waiting when load 2 begins, m_loads is 2 while `mine` is 1, so load 1
    // stops and cannot overwrite newer values.
    const quint64 mine = ++m_loads;
    const auto life = alive();
    // The placeholders show only on the first load; a reload after a change keeps the page.
    if (m_phase != Phase::Ready)
        setPhase(Phase::Loading);
    auto detail = m_notifier->loadSaleDetail(m_saleId);
    co_await detail;
    if (life.expired() || mine != m_loads)
        co_return;
    const std::optional<SaleWithItems> &held = m_notifier->selectedDetail();
    // The customer of an earlier load is cleared as well, so the page keeps no name or balance for
    // a sale that is gone.
    if (!held) {
        setCustomer(std::nullopt, 0);
        setPhase(Phase::NotFound);
        co_return;
    }
    std::optional<QString> name;
    double balance = 0;
    const QString customerId = held->sale.customerId.value_or(QString());
    // The customer is extra: with no directory, a failed read or a deleted record, the name stays
    // absent and the balance 0, and the sale is still shown.
    if (!customerId.isEmpty() && session().customers()) {
        auto read = session().customers()->customer(customerId);
        const Result<std::optional<db::Customer>> customer = co_await read;
        if (life.expired() || mine != m_loads)
            co_return;
        if (customer.isSuccess() && customer.value()) {
            name = customer.value()->name;
            balance = customer.value()->balance;
        }
    }
    // Set before the phase, so the page does not turn ready with the customer of an earlier load.
    setCustomer(name, balance);
    setPhase(Phase::Ready);
}

// ---- navigation ----

void TransactionDetailState::takePayment()
{
    if (!canTakePayment())
        return;
    emit navigate(QStringLiteral("/transactions/quick"),
        QVariantMap { { QStringLiteral("customerId"), sale().customerId },
            { QStringLiteral("collectionMode"), true } });
}

void TransactionDetailState::repeat()
{
    // The loaded lines are read below, so the sale must be held as well as repeatable.
    if (!canRepeat() || !m_notifier->selectedDetail())
        return;
    QVariantList lines;
    // Only lines tied to a product can be repeated, and just the product and quantity are handed
    // over, not the old price. Of three lines with one lacking a product id, two go along.
    for (const db::SaleItem &item : m_notifier->selectedDetail()->items)
        if (item.productId && !item.productId->isEmpty())
            lines << QVariantMap { { QStringLiteral("productId"), *item.productId },
                { QStringLiteral("quantity"), item.quantity } };
    QVariantMap argument { { QStringLiteral("customerId"), sale().customerId } };
    // Without any such line the key is left out altogether, so the form is opened with the
    // customer alone.
    if (!lines.isEmpty())
        argument.insert(QStringLiteral("tekrarUrunleri"), lines);
    emit navigate(QStringLiteral("/transactions/add"), argument);
}

void TransactionDetailState::openCustomer()
{
    if (hasCustomer())
        emit navigate(QStringLiteral("/customers/detail"), sale().customerId);
}

// ---- receipt and printing ----

void TransactionDetailState::saveReceipt()
{
    startInBackground(receiptFlow(), QStringLiteral("⚠️ Fiş oluşturulamadı: "));
}

QCoro::Task<> TransactionDetailState::receiptFlow()
{
    const std::optional<SaleWithItems> &held = m_notifier->selectedDetail();
    // The busy flag is set before the first wait, so a second click cannot start another receipt
    // while this one is being made.
    if (!held || m_busy)
        co_return;
    setBusy(true);
    const auto life = alive();
    // A full copy, taken before the wait: a reload may replace the held sale meanwhile, and the
    // worker thread must not read this page's members.
    const SaleReceipt receipt { session().businessName(), session().currency(), m_customerName,
        held->sale, held->items };
    // Taken before the layout starts, so the file name tells when the receipt was asked for.
    const QDateTime made = session().clock().now();
    // Laid out and written on a worker thread: the window keeps drawing meanwhile.
    QFuture<Result<QByteArray>> building
        = QtConcurrent::run([receipt] { return buildReceiptPdf(receipt); });
    const Result<QByteArray> pdf = co_await building;
    if (life.expired())
        co_return;
    // A failed layout skips the saving and passes its failure on, so one message below covers both
    // steps.
    Result<QString> saved = pdf.isFailure()
        ? Result<QString>(Failure(pdf.failure()))
        : DesktopFileSaver::instance()->saveToDesktopAndReveal(
            pdf.value(), receiptFileName(receipt.sale.saleNumber, made));
    setBusy(false);
    // Nobody may believe a receipt exists that was never written.
    if (saved.isFailure())
        showSnackBarFor(
            translate(QStringLiteral("Fiş oluşturulamadı: {0}"), { saved.failure().message() }),
            kReceiptNoticeMs, true);
    co_return;
}

void TransactionDetailState::printReceipt()
{
    // Thermal receipt printers are reached over Bluetooth from the Android app only.
    showSnackBarFor(QStringLiteral("Bluetooth termal yazdırma şimdilik Android’de kullanılabilir."),
        kReceiptNoticeMs);
}

// ---- writes ----

void TransactionDetailState::editNote()
{
    startInBackground(noteFlow(), QStringLiteral("⚠️ Not güncellenemedi: "));
}

QCoro::Task<> TransactionDetailState::noteFlow()
{
    // The text of the held sale fills the prompt, so a page without a loaded sale has nothing to
    // edit.
    if (!m_notifier->selectedDetail() || !canEditNote() || m_busy)
        co_return;
    const auto life = alive();
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("noteEdit") },
        { QStringLiteral("title"), translate(QStringLiteral("Notu Düzenle")) },
        { QStringLiteral("text"), m_notifier->selectedDetail()->sale.notes.value_or(QString()) },
        { QStringLiteral("hint"), translate(QStringLiteral("İşlem notu")) } });
    const QVariant answer = co_await ask;
    // An invalid or null answer means the prompt was cancelled. An emptied text is a real answer
    // and goes on to the write, which is how a note gets cleared.
    if (life.expired() || !answer.isValid() || answer.isNull())
        co_return;
    setBusy(true);
    // Blanks around the text are dropped: "  paid  " is written as "paid".
    auto write = m_notifier->updateSaleNote(m_saleId, answer.toString().trimmed());
    const bool saved = co_await write;
    if (life.expired())
        co_return;
    setBusy(false);
    // The page is reloaded only after a successful write. After a failure it stays as it was, with
    // the notifier's own message preferred to the general one.
    if (saved) {
        showSuccess(translate(QStringLiteral("Not güncellendi")));
        reload();
    } else {
        showError(
            m_notifier->errorMessage().value_or(translate(QStringLiteral("Not güncellenemedi"))));
    }
}

void TransactionDetailState::cancelSale()
{
    startInBackground(cancelFlow(), QStringLiteral("⚠️ İşlem iptal edilemedi: "));
}

// Not a coroutine itself: it checks and describes the step, and confirmThenWrite() does the
// waiting. The page stays open afterwards, so the reload shows the cancelled state and the fewer
// actions left.
QCoro::Task<> TransactionDetailState::cancelFlow()
{
    if (!canCancel() || m_busy)
        return noTask();
    return confirmThenWrite({ .title = translate(QStringLiteral("İşlemi İptal Et")),
        .message = translate(QStringLiteral(
            "Bu işlemi iptal etmek istediğinizden emin misiniz?\n\nİptal edilen işlemler geri "
            "alınamaz. Stok ve müşteri bakiyesi otomatik olarak düzeltilecektir.")),
        .confirmLabel = translate(QStringLiteral("İptal Et")),
        .write = [this] { return m_notifier->cancelSale(m_saleId); },
        .doneText = translate(QStringLiteral("İşlem iptal edildi")),
        .failedText = translate(QStringLiteral("İşlem iptal edilemedi")),
        .afterDone = [this] { reload(); } });
}

void TransactionDetailState::deleteSale()
{
    startInBackground(deleteFlow(), QStringLiteral("⚠️ İşlem silinemedi: "));
}

// Works like cancelFlow(), but asks for the page to be closed instead of reloading, since the sale
// it showed is gone.
QCoro::Task<> TransactionDetailState::deleteFlow()
{
    if (!canDelete() || m_busy)
        return noTask();
    return confirmThenWrite({ .title = translate(QStringLiteral("İşlemi Sil")),
        .message = translate(QStringLiteral(
            "Bu işlemi silmek istediğinizden emin misiniz?\n\nBu işlem geri alınamaz.")),
        .confirmLabel = translate(QStringLiteral("Sil")),
        .write = [this] { return m_notifier->deleteSale(m_saleId); },
        .doneText = translate(QStringLiteral("İşlem silindi")),
        .failedText = translate(QStringLiteral("İşlem silinemedi")),
        .afterDone = [this] { emit closeRequested(true); } });
}

QCoro::Task<> TransactionDetailState::noTask()
{
    // Gives the flows that return early a task that does nothing, because their caller starts
    // whatever task it is handed.
    co_return;
}

// The step is taken by value so that its texts and callbacks live in the coroutine for as long as
// it waits. The callbacks hold a plain pointer to the page, so they may run only after the check
// that it still lives.
QCoro::Task<> TransactionDetailState::confirmThenWrite(ConfirmedWrite step)
{
    const auto life = alive();
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("confirm") },
        { QStringLiteral("title"), step.title }, { QStringLiteral("message"), step.message },
        { QStringLiteral("confirmLabel"), step.confirmLabel },
        { QStringLiteral("cancelLabel"), translate(QStringLiteral("Vazgeç")) },
        { QStringLiteral("destructive"), true } });
    const QVariant answer = co_await ask;
    // A cancelled prompt answers with an invalid value, which reads as false, so anything but a
    // clear yes leaves the sale untouched.
    if (life.expired() || answer.toBool() != true)
        co_return;
    setBusy(true);
    // The write is created only here, after the yes; building it together with the step could
    // start it before the user agreed.
    auto write = step.write();
    const bool done = co_await write;
    if (life.expired())
        co_return;
    // Cleared on success and failure alike and before afterDone(), so the page can be used again
    // whichever way the write ended.
    setBusy(false);
    if (done) {
        showSuccess(step.doneText);
        step.afterDone();
    } else {
        showError(m_notifier->errorMessage().value_or(step.failedText));
    }
}

} // namespace kp
