/*
 * Turns the provider's suppliers and ledger figures into cards, a total and one supplier's paged
 * statement, and runs the add, edit and delete flows. The provider's changed signal leads to
 * publish(), which rebuilds the cards and announces both the screen's and the statement's texts.
 * User actions check their input first, then start a coroutine that may ask a question, awaits the
 * provider and reports the outcome. Because the screen can be closed during each wait, the flows
 * test a life token before touching members again. The statement model reads its pages through the
 * same provider.
 */
#include "features/finance/supplier_screen_state.h"

#include "core/money.h"
#include "core/money_input_rules.h"
#include "core/state_holders.h"
#include "core/text_helpers.h"
#include "core/translation_service.h"

#include <cmath>

namespace kp {

// ---- the statement ----

SupplierStatementModel::SupplierStatementModel(SupplierScreenState *state)
    : PagedRows(state)
    , m_state(state)
{ }

QVariant SupplierStatementModel::data(const QModelIndex &index, int role) const
{
    // An invalid index and a row the pager cannot supply both end as an empty value instead of a
    // null dereference.
    const SupplierStatementRow *row = index.isValid() ? shownRow(index.row()) : nullptr;
    if (!row)
        return {};
    switch (role) {
    case RowIdRole:
        return row->id;
    case IsDebtRole:
        return row->isDebt;
    case AmountTextRole:
        return row->amountText;
    case DetailTextRole:
        return row->detailText;
    default:
        return {};
    }
}

QHash<int, QByteArray> SupplierStatementModel::roleNames() const
{
    return { { RowIdRole, "rowId" }, { IsDebtRole, "isDebt" }, { AmountTextRole, "amountText" },
        { DetailTextRole, "detailText" } };
}

void SupplierStatementModel::reload()
{
    // A QCoro task starts at once and goes on after its handle is dropped, so nothing here waits
    // for the rows.
    auto run = reloadShown();
    Q_UNUSED(run)
}

// Reads one page for the pager and formats it. A read error is returned as a failure, so it stays
// distinct from a supplier with no entries.
QCoro::Task<Result<QList<SupplierStatementRow>>> SupplierStatementModel::fetchRows(
    int offset, int limit)
{
    FinanceProvider *p = m_state->provider();
    // Before a supplier is chosen, the statement is a successful empty page and no query is made.
    if (!p || m_supplierId.isEmpty())
        co_return Success(QList<SupplierStatementRow> {});
    // The model may be destroyed while the read is pending. The guard is tested before m_state is
    // used again, and a vanished model ends the coroutine quietly.
    QPointer<SupplierStatementModel> self(this);
    auto task = p->supplierEntries(m_supplierId, offset, limit);
    const Result<QVector<db::SupplierPayment>> read = co_await task;
    if (!self)
        co_return Success(QList<SupplierStatementRow> {});
    if (read.isFailure())
        co_return Failure(read.failure());
    QList<SupplierStatementRow> rows;
    for (const db::SupplierPayment &e : read.value()) {
        const bool debt = e.entryType == SupplierLedgerWriter::debt;
        // The day is taken in local time: an entry stamped 21:30 UTC on the 4th shows as the 5th
        // in a UTC+3 zone.
        QString detail = e.paymentDate.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
        if (e.notes && !e.notes->isEmpty())
            detail += QStringLiteral(" · ") + *e.notes;
        // The sign comes from the entry type, not from the amount: a debt of 250 is shown with
        // "+", a payment of 250 with "-".
        rows.append({ e.id, debt,
            (debt ? QStringLiteral("+") : QStringLiteral("-")) + m_state->money(e.amount),
            detail });
    }
    co_return Success(rows);
}

// ---- the screen ----

SupplierScreenState::SupplierScreenState(QObject *parent)
    : ScreenStateBase(parent)
    , m_cards(new SupplierCardListModel(this))
    , m_statement(new SupplierStatementModel(this))
{
    connect(this, &ScreenStateBase::sessionChanged, this, &SupplierScreenState::publish);
    // A goods receipt or a sync may write the ledger while the screen is shown.
    reloadOnTableChanges(
        { QStringLiteral("suppliers"), QStringLiteral("supplier_payments") }, [this] {
            // A table change that arrives while the provider is saving starts no reload from here.
            if (FinanceProvider *p = provider();
                p && p->state() != FinanceProvider::State::saving) {
                auto run = p->reload();
                Q_UNUSED(run)
            }
        });
}

// The old connections are dropped first, so a replaced provider no longer triggers publish() and
// setting the same one twice does not connect it twice. The closing publish() also clears the
// cards when the provider is null.
void SupplierScreenState::setProvider(FinanceProvider *provider)
{
    if (m_provider)
        disconnect(m_provider, nullptr, this, nullptr);
    m_provider = provider;
    if (provider)
        connect(provider, &FinanceProvider::changed, this, &SupplierScreenState::publish);
    publish();
}

// Fetches the shared provider on first use and can still return null. The first successful call
// goes through setProvider(), so a plain read may emit the change signals. The text and state
// getters below use m_provider directly and show zero or empty values until then, which is why
// open() starts here.
FinanceProvider *SupplierScreenState::provider() const
{
    if (!m_provider) {
        auto *shared = qobject_cast<FinanceProvider *>(
            StateHolders::instance().get(QStringLiteral("FinanceProvider")));
        if (shared)
            const_cast<SupplierScreenState *>(this)->setProvider(shared);
    }
    return m_provider;
}

void SupplierScreenState::open()
{
    FinanceProvider *p = provider();
    if (!p || session().businessId().isEmpty())
        return;
    // Rows carry the signed-in user, else the business's own user (account-less use).
    const QString user = session().signedInUserId().isEmpty() ? session().businessOwnerId()
                                                              : session().signedInUserId();
    // The business must be set before the reload, which would otherwise run for the previous one.
    p->setBusiness(session().businessId(), user);
    auto run = p->reload();
    Q_UNUSED(run)
}

// Counts as loading only while there are no cards, so a background reload does not hide a list
// already on screen.
bool SupplierScreenState::loading() const
{
    return m_provider && m_provider->state() == FinanceProvider::State::loading
        && m_cards->rowCount() == 0;
}

bool SupplierScreenState::saving() const
{
    return m_provider && m_provider->state() == FinanceProvider::State::saving;
}

// Also true before a provider is attached, since there are no cards and nothing is loading.
bool SupplierScreenState::empty() const
{
    return !loading() && m_cards->rowCount() == 0;
}

QString SupplierScreenState::balanceLabel(double balance)
{
    // Above zero the shop owes the supplier, zero is settled, and everything else is an
    // overpayment.
    switch (balanceSign(balance)) {
    case 1:
        return translate(QStringLiteral("borç"));
    case 0:
        return translate(QStringLiteral("borç yok"));
    default:
        return translate(QStringLiteral("fazla ödeme"));
    }
}

// Rebuilds the cards in full from the provider. With goods of 200 and payments of 250 the balance
// is −50: the card shows 50 without a sign, the label says "fazla ödeme" and the owed flag is
// false. Without a provider the list becomes empty.
void SupplierScreenState::publish()
{
    QVector<SupplierCardRow> cards;
    if (FinanceProvider *p = m_provider) {
        for (const db::Supplier &s : p->supplierList()) {
            const double balance = p->supplierBalance(s.id);
            // The values are matched to the row's fields by position, so a field added or moved in
            // SupplierCardRow must be mirrored here.
            cards.append({ s.id, s.name, initialOf(s.name, QString()), s.phone.value_or(QString()),
                s.address.value_or(QString()), s.notes.value_or(QString()),
                money(std::abs(balance)), balanceLabel(balance), balanceSign(balance) > 0,
                translate(QStringLiteral("Toplam mal: {0}  ·  Ödenen: {1}"),
                    { money(p->supplierDebtTotal(s.id)), money(p->supplierPaymentTotal(s.id)) }) });
        }
    }
    m_cards->setRowsIfChanged(cards);
    // Both signals go out even when the cards stay the same, because the total and the statement's
    // balance are read from the provider and not from the cards.
    emit dataChanged();
    emit statementChanged();
}

QString SupplierScreenState::totalText() const
{
    // The amount drops its sign; totalLine() and totalOwed() tell whether it is a debt or an
    // advance.
    return money(std::abs(m_provider ? m_provider->totalSupplierDebt() : 0));
}

QString SupplierScreenState::totalLine() const
{
    switch (balanceSign(m_provider ? m_provider->totalSupplierDebt() : 0)) {
    case 1:
        return translate(QStringLiteral(
            "Her ödeme yaptığınızda ilgili toptancıdan düşün, bu rakam kendiliğinden azalır."));
    case 0:
        return translate(QStringLiteral("Şu an hiçbir toptancıya borcunuz görünmüyor."));
    default:
        return translate(QStringLiteral("Borcunuz yok; bu kadar fazla ödemeniz (avansınız) var."));
    }
}

bool SupplierScreenState::totalOwed() const
{
    return m_provider && balanceSign(m_provider->totalSupplierDebt()) > 0;
}

// Searches the provider's current list and returns an empty text when the id is not in it or no
// provider is attached.
QString SupplierScreenState::nameOf(const QString &supplierId) const
{
    if (m_provider)
        for (const db::Supplier &s : m_provider->supplierList())
            if (s.id == supplierId)
                return s.name;
    return {};
}

QString SupplierScreenState::statementTitle() const
{
    return translate(QStringLiteral("{0} — hesap dökümü"), { nameOf(m_statementSupplier) });
}

QString SupplierScreenState::statementBalance() const
{
    // The sign is kept here, unlike on the cards, so an overpaid supplier has a negative balance
    // in the statement.
    return money(m_provider ? m_provider->supplierBalance(m_statementSupplier) : 0);
}

bool SupplierScreenState::statementOwed() const
{
    return m_provider && balanceSign(m_provider->supplierBalance(m_statementSupplier)) > 0;
}

// ---- the sheets' texts and checks ----

QString SupplierScreenState::nameError(const QString &name) const
{
    // Outer spaces do not count: " A " trims to one character and is refused.
    return name.trimmed().size() < 2 ? translate(QStringLiteral("En az 2 harf yazın")) : QString();
}

QString SupplierScreenState::amountError(const QString &amountText) const
{
    const std::optional<double> amount = readMoneyInput(amountText);
    // Text that cannot be read, zero and negative amounts share one message; the negated
    // comparison also catches a NaN.
    if (!amount || !(*amount > 0))
        return translate(QStringLiteral("Bir tutar yazın"));
    // The limit is tested on the rounded amount, so fractions below a kuruş do not decide the
    // outcome.
    if (!isMoneyWithinLimit(roundToKurus(*amount)))
        return moneyLimitError();
    return {};
}

QString SupplierScreenState::entryTitle(const QString &supplierName, bool isDebt) const
{
    return translate(
        isDebt ? QStringLiteral("{0} — mal aldım") : QStringLiteral("{0} — ödeme yaptım"),
        { supplierName });
}

QString SupplierScreenState::entryHint(bool isDebt) const
{
    return isDebt ? translate(QStringLiteral("Aldığınız malın tutarını yazın; borcunuza eklenir."))
                  : translate(QStringLiteral("Verdiğiniz parayı yazın; borcunuzdan düşülür."));
}

QString SupplierScreenState::entryAmountLabel(bool isDebt) const
{
    return isDebt ? translate(QStringLiteral("Mal tutarı *"))
                  : translate(QStringLiteral("Ödediğim tutar *"));
}

QString SupplierScreenState::entryButton(bool isDebt) const
{
    return isDebt ? translate(QStringLiteral("Borca ekle"))
                  : translate(QStringLiteral("Borçtan düş"));
}

// ---- the flows ----

void SupplierScreenState::saveSupplier(const QString &supplierId, const QString &name,
    const QString &phone, const QString &address, const QString &note)
{
    // The form's own check is repeated here, and a call during a running save is dropped without a
    // message. The name is trimmed before it is passed on, so the stored name is the one that was
    // checked.
    if (!nameError(name).isEmpty() || saving())
        return;
    saveSupplierFlow(supplierId, name.trimmed(), phone, address, note);
}

// The texts are taken by value because the coroutine outlives its caller's arguments once it
// suspends.
QCoro::Task<> SupplierScreenState::saveSupplierFlow(
    QString supplierId, QString name, QString phone, QString address, QString note)
{
    FinanceProvider *p = provider();
    if (!p)
        co_return;
    // This token expires with the screen. It is tested after each wait, before a signal or message
    // is sent through this object.
    const auto life = alive();
    // A second supplier of one name is allowed, after a question: two wholesalers may share a
    // trade name, but most often the user is about to add the same one twice.
    const bool renamesToOther = supplierId.isEmpty()
        || SupplierLedgerWriter::nameKey(nameOf(supplierId)) != SupplierLedgerWriter::nameKey(name);
    if (renamesToOther && p->hasSupplierNamed(name)) {
        auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("confirm") },
            { QStringLiteral("title"), translate(QStringLiteral("Aynı isimde tedarikçi var")) },
            { QStringLiteral("message"),
                translate(QStringLiteral("\"{0}\" adında kayıtlı bir tedarikçi zaten var. Yeni bir "
                                         "tedarikçi olarak eklemek istiyor musunuz?"),
                    { name }) },
            { QStringLiteral("confirmLabel"), translate(QStringLiteral("Yeni Tedarikçi Ekle")) },
            { QStringLiteral("cancelLabel"), translate(QStringLiteral("Vazgeç")) } });
        const QVariant answer = co_await ask;
        // A dismissed question yields a value that does not convert to true, so it counts as a
        // cancel and nothing is written.
        if (life.expired() || answer.toBool() != true)
            co_return;
    }
    const bool adding = supplierId.isEmpty();
    // The provider takes address, name, note and phone in that order, unlike this method. All are
    // strings, so a swap would compile unnoticed.
    auto save = adding ? p->saveSupplier(address, name, note, phone)
                       : p->updateSupplier(supplierId, address, name, note, phone);
    const bool saved = co_await save;
    if (life.expired())
        co_return;
    // formSaved is emitted only on success; after a failure the form gets no closing signal and
    // the user sees the error.
    if (saved) {
        emit formSaved();
        showSuccess(adding ? translate(QStringLiteral("Tedarikçi eklendi"))
                           : translate(QStringLiteral("Tedarikçi güncellendi")));
    } else {
        // The provider's own reason comes first; the general text is used only when it gives none.
        showError(p->errorMessage().value_or(
            translate(adding ? QStringLiteral("Eklenemedi") : QStringLiteral("Güncellenemedi"))));
    }
}

void SupplierScreenState::addEntry(const QString &supplierId, const QString &entryType,
    const QString &amountText, const QString &note)
{
    if (!amountError(amountText).isEmpty() || saving())
        return;
    // Anything other than the debt type is recorded as a payment, so no third type can reach the
    // ledger from this screen.
    const QString type = entryType == SupplierLedgerWriter::debt ? SupplierLedgerWriter::debt
                                                                 : SupplierLedgerWriter::payment;
    // The dereference relies on amountError() above, which has already refused text that
    // readMoneyInput() cannot read.
    addEntryFlow(supplierId, type, *readMoneyInput(amountText), note.trimmed());
}

QCoro::Task<> SupplierScreenState::addEntryFlow(
    QString supplierId, QString type, double amount, QString note)
{
    FinanceProvider *p = provider();
    if (!p)
        co_return;
    const auto life = alive();
    // The amount is positive for both kinds and the type alone carries the direction. A blank note
    // is passed as no note rather than as an empty text.
    auto save = p->addSupplierPayment(
        note.isEmpty() ? std::nullopt : std::optional<QString>(note), supplierId, amount, type);
    const bool saved = co_await save;
    if (life.expired())
        co_return;
    const bool debt = type == SupplierLedgerWriter::debt;
    if (saved) {
        emit entrySaved();
        showSuccess(debt ? translate(QStringLiteral("Borca eklendi"))
                         : translate(QStringLiteral("Borçtan düşüldü")));
    } else {
        showError(p->errorMessage().value_or(translate(QStringLiteral("Kaydedilemedi"))));
    }
}

void SupplierScreenState::deleteSupplier(const QString &supplierId)
{
    deleteSupplierFlow(supplierId);
}

// Asks first and deletes only on a clear yes. The name for the question is looked up while the
// supplier is still in the list.
QCoro::Task<> SupplierScreenState::deleteSupplierFlow(QString supplierId)
{
    FinanceProvider *p = provider();
    if (!p)
        co_return;
    const auto life = alive();
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("confirm") },
        { QStringLiteral("title"), translate(QStringLiteral("Tedarikçi silinsin mi?")) },
        { QStringLiteral("message"),
            translate(QStringLiteral("\"{0}\" listeden kalkacak. Daha önce yazdığınız ödemeler "
                                     "silinmiyor, kayıtlarda durmaya devam ediyor."),
                { nameOf(supplierId) }) },
        { QStringLiteral("confirmLabel"), translate(QStringLiteral("Sil")) },
        { QStringLiteral("cancelLabel"), translate(QStringLiteral("Vazgeç")) } });
    const QVariant answer = co_await ask;
    if (life.expired() || answer.toBool() != true)
        co_return;
    auto remove = p->deleteSupplier(supplierId);
    const bool done = co_await remove;
    if (life.expired())
        co_return;
    if (done)
        showSuccess(translate(QStringLiteral("Tedarikçi silindi")));
    else
        showError(p->errorMessage().value_or(translate(QStringLiteral("Silinemedi"))));
}

// The supplier id is kept twice: here for the title and balance, and in the model for the rows.
// Both must change together, and the model needs its id before refresh() because fetchRows() reads
// it.
void SupplierScreenState::openStatement(const QString &supplierId)
{
    m_statementSupplier = supplierId;
    m_statement->setSupplier(supplierId);
    m_statement->refresh();
    emit statementChanged();
}

void SupplierScreenState::deleteStatementEntry(const QString &entryId)
{
    deleteEntryFlow(entryId);
}

// Deletes at once without asking; a confirmation has to come from the caller.
QCoro::Task<> SupplierScreenState::deleteEntryFlow(QString entryId)
{
    FinanceProvider *p = provider();
    if (!p)
        co_return;
    const auto life = alive();
    auto remove = p->deleteSupplierPayment(entryId);
    const bool done = co_await remove;
    if (life.expired())
        co_return;
    if (!done) {
        // The entry is still there: the statement stays open and says why.
        showError(p->errorMessage().value_or(translate(QStringLiteral("Silinemedi"))));
        co_return;
    }
    // On success the rows are read again before the closing signal, so the model does not keep the
    // deleted entry.
    m_statement->reload();
    emit statementClosed();
}

} // namespace kp
