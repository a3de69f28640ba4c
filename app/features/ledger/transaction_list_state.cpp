/*
 * Turns the screen's inputs (business, customer, kind) into loads on a TransactionNotifier, and
 * that notifier's rows into what the view shows. start() ties loading to the business id; reload()
 * and setFilter() fetch from the first page, loadMore() the page after. New rows set off a lookup
 * of customer names, kept in m_names and announced through the names revision. The export bypasses
 * the list and reads the database itself with the same filters. Both coroutines hold a life token
 * and stop after their await if the screen is gone.
 */
#include "features/ledger/transaction_list_state.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "core/translation_service.h"
#include "features/ledger/ledger_customer_names.h"
#include "features/ledger/transaction_csv.h"
#include "features/ledger/transaction_notifier.h"
#include "ui/desktop_file_saver.h"
#include "ui/snack_bars.h"

namespace kp {

TransactionListState::TransactionListState(QObject *parent)
    : ScreenStateBase(parent)
{
    makeNotifier(TransactionRepository::instance());
}

TransactionListState::~TransactionListState()
{
    // The notifier is a child object, so it outlives this class's own members for a moment;
    // disposing it here stops its signals and its ledger watch first.
    m_notifier->dispose();
}

void TransactionListState::makeNotifier(std::shared_ptr<TransactionRepository> repository)
{
    // On a replacement the old notifier is silenced at once but deleted only from the event loop,
    // so a call still on the stack can finish with it.
    if (m_notifier) {
        m_notifier->dispose();
        m_notifier->deleteLater();
    }
    // A second reference is kept because the name lookup and the export read the repository's
    // database without going through the notifier.
    m_repository = repository;
    m_notifier = new TransactionNotifier(std::move(repository), session().clock(), this);
    SaleListModel *rows = m_notifier->transactionModel();
    // firstLoad() and empty() depend on both the loading flag and the row count, so either change
    // must refresh them.
    for (auto signal : { &PagedListModel::loadingChanged, &PagedListModel::countChanged })
        connect(rows, signal, this, &TransactionListState::shownChanged);
    // Each new row may belong to a customer whose name is not known yet.
    connect(rows, &PagedListModel::countChanged, this, [this] {
        startInBackground(lookUpNames(), QStringLiteral("Müşteri adları çözülemedi: "));
    });
}

void TransactionListState::setRepository(std::shared_ptr<TransactionRepository> repository)
{
    makeNotifier(std::move(repository));
}

void TransactionListState::setCustomerId(const QString &id)
{
    // Setting the customer does not load anything; the new id takes effect with the next load.
    if (id == m_customerId)
        return;
    m_customerId = id;
    emit customerChanged();
}

void TransactionListState::setCustomerName(const QString &name)
{
    if (name == m_customerName)
        return;
    m_customerName = name;
    emit customerChanged();
}

QString TransactionListState::title() const
{
    return m_customerName.trimmed().isEmpty()
        ? translate(QStringLiteral("Veresiye İşlemleri"))
        : translate(QStringLiteral("İşlemler: {0}"), { m_customerName.trimmed() });
}

SaleListModel *TransactionListState::transactions() const
{
    return m_notifier->transactionModel();
}

bool TransactionListState::firstLoad() const
{
    return transactions()->loading() && transactions()->count() == 0;
}

bool TransactionListState::empty() const
{
    return !transactions()->loading() && transactions()->count() == 0;
}

QString TransactionListState::emptyTitle() const
{
    return m_customerName.trimmed().isEmpty()
        ? translate(QStringLiteral("Henüz veresiye işlemi yok"))
        : translate(QStringLiteral("{0} için işlem yok"), { m_customerName.trimmed() });
}

QString TransactionListState::emptySubtitle() const
{
    if (m_filter == QLatin1String("credit"))
        return translate(QStringLiteral("Henüz veresiye kaydı yok"));
    if (m_filter == QLatin1String("payment"))
        return translate(QStringLiteral("Henüz ödeme kaydı yok"));
    return translate(QStringLiteral("İlk veresiye işleminizi ekleyerek başlayın"));
}

std::optional<QString> TransactionListState::customerFilter() const
{
    // An empty id means the whole business, and must reach the query as "no filter", not as a
    // customer whose id is "".
    return m_customerId.isEmpty() ? std::nullopt : std::optional<QString>(m_customerId);
}

std::optional<QString> TransactionListState::kindFilter() const
{
    return m_filter.isEmpty() ? std::nullopt : std::optional<QString>(m_filter);
}

void TransactionListState::start()
{
    // The business id may arrive or change after the screen opens. The unique connection keeps a
    // second start() from reloading twice for one change.
    connect(&session(), &LedgerScreenSession::businessIdChanged, this,
        &TransactionListState::reload, Qt::UniqueConnection);
    reload();
}

void TransactionListState::reload()
{
    if (session().businessId().isEmpty())
        return;
    // Ids that had no name get another try after a reload; names already found stay in m_names and
    // are not read again.
    m_asked.clear();
    startInBackground(
        m_notifier->loadTransactions(session().businessId(), customerFilter(), true, kindFilter()),
        QStringLiteral("⚠️ Satışlar yüklenemedi: "));
}

void TransactionListState::loadMore()
{
    if (session().businessId().isEmpty())
        return;
    // No kind is passed here: the notifier goes on with the one given to its last load.
    startInBackground(m_notifier->loadMore(session().businessId(), customerFilter()),
        QStringLiteral("⚠️ Satışlar yüklenemedi: "));
}

void TransactionListState::setFilter(const QString &kind)
{
    // Any other kind falls back to the full list: "payment" stays "payment", while "cash" becomes
    // "".
    const QString next
        = (kind == QLatin1String("credit") || kind == QLatin1String("payment")) ? kind : QString();
    if (next != m_filter) {
        m_filter = next;
        emit filterChanged();
    }
    // Runs even when the kind is unchanged, so choosing the same filter again refreshes the list.
    reload();
}

QString TransactionListState::nameOf(const QString &customerId) const
{
    // With a customer set, every row belongs to that customer, so the route's name is used and
    // m_names stays out of it.
    if (!m_customerId.isEmpty())
        return m_customerName;
    return m_names.value(customerId);
}

QCoro::Task<> TransactionListState::lookUpNames()
{
    // One lookup runs at a time. Calls made meanwhile return here, and the loop at the end picks
    // up the rows they came for.
    if (!m_customerId.isEmpty() || m_lookingUp)
        co_return;
    QStringList missing;
    for (const db::Sale &s : transactions()->rows())
        if (s.customerId && !s.customerId->isEmpty() && !m_names.contains(*s.customerId)
            && !m_asked.contains(*s.customerId))
            missing << *s.customerId;
    // A customer with several sales appears once per row: ids A, B, A are read as A, B.
    missing.removeDuplicates();
    if (missing.isEmpty())
        co_return;
    const auto life = alive();
    m_lookingUp = true;
    auto read = customerNamesByIds(db::DatabaseHandle(m_repository->database()), missing);
    const QHash<QString, QString> names = co_await read;
    if (life.expired())
        co_return;
    // Cleared before the closing loop, or the follow-up lookup started there would return at its
    // first check.
    m_lookingUp = false;
    if (!names.isEmpty()) {
        m_names.insert(names);
        ++m_namesRevision;
        emit namesChanged();
    }
    // Rows that arrived while the names were read get theirs now (ids asked once and not
    // found are not asked again until the list reloads).
    m_asked.unite(QSet<QString>(missing.cbegin(), missing.cend()));
    // One id still unasked is enough to start another round, which gathers the rest itself. Rounds
    // come to an end because the ids just read are now in m_asked.
    for (const db::Sale &s : transactions()->rows())
        if (s.customerId && !m_names.contains(*s.customerId) && !m_asked.contains(*s.customerId)) {
            startInBackground(lookUpNames(), QStringLiteral("Müşteri adları çözülemedi: "));
            break;
        }
}

void TransactionListState::open(const QString &saleId)
{
    if (!saleId.isEmpty())
        emit navigate(QStringLiteral("/transactions/detail"), saleId);
}

void TransactionListState::addCredit()
{
    if (canAddCredit())
        emit navigate(QStringLiteral("/transactions/quick"), m_customerId);
}

void TransactionListState::search()
{
    emit navigate(QStringLiteral("/find"), QVariant());
}

void TransactionListState::setExporting(bool on)
{
    if (on == m_exporting)
        return;
    m_exporting = on;
    emit exportingChanged();
}

void TransactionListState::exportCsv()
{
    startInBackground(exportFlow(), QStringLiteral("⚠️ Dışa aktarma başarısız: "));
}

QCoro::Task<> TransactionListState::exportFlow()
{
    // A second click during an export, or a click before the business is known, does nothing.
    if (m_exporting || session().businessId().isEmpty())
        co_return;
    const auto life = alive();
    setExporting(true);
    // Every row of the filter in one pass of the database thread, made into the file there:
    // the file never depends on how far the user scrolled, and the window never waits on it.
    const db::DatabaseHandle database(m_repository->database());
    // The filter and the language are copied before the job starts, so changing the screen's
    // filter meanwhile cannot alter the file being built.
    const TransactionCsvFilter filter { session().businessId(), customerFilter(), kindFilter() };
    auto write = database.job(
        [filter, language = TranslationService::instance().currentLanguage()](
            db::SqliteConnection &c) -> std::optional<QByteArray> {
            // An empty result is recognised by building the same CSV from no sales and comparing
            // the two. It travels as nullopt, which keeps "nothing to export" apart from a failed
            // read.
            QByteArray csv = transactionsCsv(c, filter, language);
            // The header alone: nothing to export.
            if (csv == transactionsCsv(QList<db::Sale> {}, language))
                return std::nullopt;
            return csv;
        },
        { AppFailure(translate(QStringLiteral("Satışlar getirilemedi")),
            QStringLiteral("get_sales_failed")) });
    const Result<std::optional<QByteArray>> written = co_await write;
    // If the screen closed during the read, no file is written.
    if (life.expired())
        co_return;
    // Cleared before the outcome is looked at, so each exit below leaves the export available
    // again.
    setExporting(false);
    if (written.isFailure()) {
        showError(translate(
            QStringLiteral("Dışa aktarma başarısız: {0}"), { written.failure().message() }));
        co_return;
    }
    if (!written.value()) {
        showError(translate(QStringLiteral("Dışa aktarılacak işlem yok")));
        co_return;
    }
    const QByteArray &csv = *written.value();
    const Result<QString> saved = DesktopFileSaver::instance()->saveToDesktopAndReveal(
        csv, transactionsCsvFileName(m_customerName, session().clock().now()));
    if (saved.isFailure())
        showError(translate(
            QStringLiteral("Dışa aktarma başarısız: {0}"), { saved.failure().message() }));
}

} // namespace kp
