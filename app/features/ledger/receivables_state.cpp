/*
 * Reads the overdue totals, the first page of overdue customers and the first upcoming credits,
 * turns them into rows and texts, and leads the user through WhatsApp reminders one customer at a
 * time. start() subscribes to table and business changes, and each of them runs load() again.
 * load() and loadMoreOverdueAsync() compare their number from m_loads after each wait and drop a
 * result that a newer load has outdated. The batch keeps its own list: remindAllFlow() fills
 * m_queue, next() takes one customer per call, and finishBatch() empties it.
 */
#include "features/ledger/receivables_state.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/customers/whatsapp_messages.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace kp {

namespace {

/// "d.M.yyyy" without leading zeros, as a shop owner writes a date.
QString shortDate(const QDateTime &at)
{
    const QDate d = at.toLocalTime().date();
    return QStringLiteral("%1.%2.%3").arg(d.day()).arg(d.month()).arg(d.year());
}

} // namespace

ReceivablesState::ReceivablesState(QObject *parent)
    : ScreenStateBase(parent)
    , m_repository(ReceivablesRepository::instance())
    , m_overdueModel(new ReceivableListModel(this))
    , m_upcomingModel(new ReceivableListModel(this))
{
    // No read starts here; the first one waits for start(). A session change is passed on as
    // listsChanged, so whoever shows the lists hears of it too.
    connect(this, &ScreenStateBase::sessionChanged, this, &ReceivablesState::listsChanged);
}

ReceivablesState::~ReceivablesState() = default;

void ReceivablesState::setRepository(std::shared_ptr<ReceivablesRepository> repository)
{
    // A read already under way holds its own pointer to the previous repository and ends on it.
    // Nothing is reloaded here.
    m_repository = std::move(repository);
}

int ReceivablesState::daysUntil(const QDateTime &due, const QDateTime &now)
{
    // Counts calendar days, not spans of 24 hours: from 23:50 to 00:10 the next morning is 1 day.
    // A due date in the past gives a negative number.
    return int(now.toLocalTime().date().daysTo(due.toLocalTime().date()));
}

QString ReceivablesState::overdueDetail(const ReceivableSummary &s)
{
    // A single credit has one due date worth showing; from two credits on, the number of credits
    // stands in its place.
    if (s.creditCount < 2)
        return translate(QStringLiteral("Vade: {0}"), { shortDate(s.oldestDueDate) });
    return translate(QStringLiteral("{0} veresiye"), { s.creditCount });
}

QString ReceivablesState::upcomingDetail(int days, const QDateTime &due)
{
    // Zero and negative days read as due today, so callers may pass the result of daysUntil()
    // unclamped.
    if (days <= 0)
        return translate(QStringLiteral("Bugün vadesi doluyor"));
    return translate(QStringLiteral("{0} gün sonra · {1}"), { days, shortDate(due) });
}

QString ReceivablesState::overdueTabTitle() const
{
    // Until a load has succeeded the title carries no number, since "(0)" would claim that nobody
    // is overdue.
    if (!m_known)
        return translate(QStringLiteral("Vadesi geçen"));
    return translate(QStringLiteral("Vadesi geçen ({0})"), { m_totals.customers });
}

QString ReceivablesState::upcomingTabTitle() const
{
    if (!m_known)
        return translate(QStringLiteral("Yaklaşan"));
    return translate(QStringLiteral("Yaklaşan ({0})"), { m_upcomingCount });
}

QString ReceivablesState::buildingText() const
{
    if (!m_building)
        return {};
    // Rounded down, so a share of 0.996 shows 99 and the text doesn't announce 100 before the
    // build is done.
    return translate(QStringLiteral("Vade özetleri hazırlanıyor… %{0}"),
        { int(std::floor(*m_building * 100.0)) });
}

QString ReceivablesState::totalOverdueText() const
{
    // The sum comes from the repository's totals, not from the rows in m_overdue, which hold just
    // the pages read so far.
    return money(m_totals.total);
}

QString ReceivablesState::customerCountText() const
{
    return translate(QStringLiteral("{0} müşteri"), { m_totals.customers });
}

double ReceivablesState::batchProgress() const
{
    if (!m_queue || m_queue->isEmpty())
        return 0;
    // m_index counts the customers already handled: 10 out of a queue of 40 gives 0.25. The check
    // above keeps an empty queue from dividing by zero.
    return double(m_index) / double(m_queue->size());
}

QString ReceivablesState::batchCountText() const
{
    return translate(
        QStringLiteral("{0}/{1} hazırlandı"), { m_index, m_queue ? int(m_queue->size()) : 0 });
}

QString ReceivablesState::batchReadingText() const
{
    if (!m_batchRead)
        return {};
    return translate(QStringLiteral("Borçlu listesi hazırlanıyor… {0} / {1}"),
        { groupThousands(QString::number(*m_batchRead)),
            groupThousands(QString::number(m_totals.customers)) });
}

double ReceivablesState::batchReadingProgress() const
{
    if (!m_batchRead || m_totals.customers <= 0)
        return 0;
    // The divisor is the customer count of the last load, which may be older than the list being
    // read. Hence the cap: 300 of 1200 gives 0.25, while 1210 of 1200 stays at 1.
    return std::min(1.0, double(*m_batchRead) / double(m_totals.customers));
}

QString ReceivablesState::batchNextText() const
{
    // This check must come first, as the line below reads m_queue at m_index.
    if (!batchHasNext())
        return {};
    return translate(QStringLiteral("Sıradaki: {0}"), { m_queue->at(m_index).customer.name });
}

void ReceivablesState::setLoading(bool on)
{
    if (on == m_loading)
        return;
    m_loading = on;
    emit loadingChanged();
}

// ---- loading ----

void ReceivablesState::start()
{
    // The figures' state changes with each range of their first build: the progress shown.
    reloadOnTableChanges(
        { QStringLiteral("credits"), QStringLiteral("payments"), QStringLiteral("sales"),
            QStringLiteral("customers"), QString::fromLatin1(db::kOverdueFiguresStateTable) },
        [this] { reload(); });
    // The unique connection keeps a second start() from running reload() twice per business
    // change; Qt can tell duplicates here because the slot is a member function, not a lambda.
    connect(&session(), &LedgerScreenSession::businessIdChanged, this, &ReceivablesState::reload,
        Qt::UniqueConnection);
    reload();
}

void ReceivablesState::reload()
{
    startInBackground(load(), QStringLiteral("⚠️ Alacaklar yüklenemedi: "));
}

QCoro::Task<> ReceivablesState::load()
{
    const QString businessId = session().businessId();
    // Without a business there is nothing to read: the progress indicator stays.
    if (businessId.isEmpty())
        co_return;
    // Raising the number outdates every load and page read begun earlier; each notices at its next
    // comparison.
    const quint64 mine = ++m_loads;
    // The screen may be destroyed while the coroutine waits. The token is therefore tested before
    // any member is touched, also inside the conditions, where it stands to the left of m_loads.
    const auto life = alive();
    setLoading(true);
    // The local copy keeps the repository alive across the waits even if setRepository() swaps the
    // member.
    std::shared_ptr<ReceivablesRepository> repository = m_repository;
    // A newer load (a write, another business) supersedes this one between two ranges.
    auto totalsRead = repository->overdueTotals(
        businessId, [this, life, mine] { return !life.expired() && mine == m_loads; });
    const Result<OverdueTotals> totals = co_await totalsRead;
    // An outdated load leaves without switching the loading flag off, because the flag now belongs
    // to the newer load.
    if (life.expired() || mine != m_loads)
        co_return;
    // While the figures are first built nothing is known: the progress, never a count of 0.
    if (totals.isSuccess() && totals.value().building) {
        // The loading flag stays on here. Each range the build finishes changes the state table,
        // which brings the next load, until one finds the figures built.
        m_building = totals.value().building;
        m_known = false;
        emit listsChanged();
        co_return;
    }
    m_building.reset();
    auto overdueRead = repository->overduePage(businessId, std::nullopt, kOverduePageSize,
        [this, life, mine] { return !life.expired() && mine == m_loads; });
    const Result<OverduePage> overdue = co_await overdueRead;
    if (life.expired() || mine != m_loads)
        co_return;
    // This read takes no stillWanted test, so an outdated one runs to its end and is dropped by
    // the check after it.
    auto upcomingRead = repository->upcomingList(businessId, kUpcomingShown);
    const Result<UpcomingList> upcoming = co_await upcomingRead;
    if (life.expired() || mine != m_loads)
        co_return;
    if (totals.isFailure() || overdue.isFailure() || upcoming.isFailure()
        || upcoming.value().building) {
        // A failed read leaves the lists as they were, with the reason shown.
        const QString message = totals.isFailure() ? totals.failure().message()
            : overdue.isFailure()                  ? overdue.failure().message()
            : upcoming.isFailure()                 ? upcoming.failure().message()
                                                   : QString();
        // When the upcoming list merely reports a build in progress there is no failure text, and
        // the load ends without an error.
        if (!message.isEmpty())
            showError(message);
        setLoading(false);
        co_return;
    }

    // The members change only after all three reads have succeeded and with no wait in between, so
    // totals, lists and counts are replaced together.
    m_totals = totals.value();
    m_overdue = overdue.value().rows;
    m_overdueNext = overdue.value().next;
    // A page read outdated by this load returns without clearing its flag; cleared here, scrolling
    // can ask for pages again.
    m_loadingMore = false;
    m_overdueModel->setRows(overdueRows(m_overdue));

    const QDateTime now = session().clock().now();
    QVector<ReceivableRow> upcomingRows;
    for (const OpenCreditRow &c : upcoming.value().rows) {
        // A credit without a due date would count as due now, giving 0 days.
        const QDateTime due = c.credit.dueDate.value_or(now);
        const int days = daysUntil(due, now);
        // The row's number is held at 0 or above, in case a due day has already passed when the
        // rows are built.
        upcomingRows.append({ c.customer.id, c.customer.name, std::max(days, 0),
            QStringLiteral("neutral"), upcomingDetail(days, due), money(c.remaining) });
    }
    m_upcomingModel->setRows(upcomingRows);
    // The count covers the whole upcoming list, while the rows stop at kUpcomingShown.
    m_upcomingCount = upcoming.value().count;
    m_known = true;
    emit listsChanged();
    // The batch's reading text and progress divide by m_totals.customers, which has just changed.
    emit batchChanged();
    setLoading(false);
}

QVector<ReceivableRow> ReceivablesState::overdueRows(
    const QVector<ReceivableSummary> &summaries) const
{
    QVector<ReceivableRow> rows;
    rows.reserve(summaries.size());
    for (const ReceivableSummary &s : summaries)
        rows.append({ s.customer.id, s.customer.name, s.maxDaysOverdue,
            s.maxDaysOverdue >= kDangerDays ? QStringLiteral("danger") : QStringLiteral("warning"),
            overdueDetail(s), money(s.totalOverdue) });
    return rows;
}

void ReceivablesState::loadMoreOverdue()
{
    // No page is read while a load is about to replace the list, while another page is on its way,
    // or after the last page, when no cursor is left.
    if (m_loading || m_loadingMore || !m_overdueNext)
        return;
    startInBackground(loadMoreOverdueAsync(), QStringLiteral("⚠️ Alacaklar yüklenemedi: "));
}

QCoro::Task<> ReceivablesState::loadMoreOverdueAsync()
{
    const QString businessId = session().businessId();
    if (businessId.isEmpty() || !m_overdueNext)
        co_return;
    // The number is taken without raising it: a page read must not outdate a load, but a later
    // load outdates the page.
    const quint64 mine = m_loads;
    const auto life = alive();
    m_loadingMore = true;
    std::shared_ptr<ReceivablesRepository> repository = m_repository;
    // Without a kept reading (a write just now) the page reads every debtor, a range per job.
    auto read = repository->overduePage(businessId, m_overdueNext, kOverduePageSize,
        [this, life, mine] { return !life.expired() && mine == m_loads; });
    const Result<OverduePage> page = co_await read;
    // A reload meanwhile starts the list afresh; this page belongs to the old one.
    if (life.expired() || mine != m_loads)
        co_return;
    m_loadingMore = false;
    // On failure the cursor stays where it was, so the same page can be asked for again.
    if (page.isFailure()) {
        showError(page.failure().message());
        co_return;
    }
    // The summaries and the model rows grow by the same customers in the same order; remind()
    // relies on this when it looks up a row number in m_overdue.
    m_overdue.append(page.value().rows);
    m_overdueNext = page.value().next;
    m_overdueModel->appendRows(overdueRows(page.value().rows));
    emit listsChanged();
}

// ---- reminders ----

bool ReceivablesState::sendReminder(const ReceivableSummary &s)
{
    if (session().businessId().isEmpty())
        return false;
    // No usable number ends the reminder with a message naming the customer, before any text is
    // built.
    const std::optional<QString> phone = whatsappPhone(s.customer.phone);
    if (!phone) {
        showError(translate(QStringLiteral("{0} için telefon numarası yok"), { s.customer.name }));
        return false;
    }
    const QString currency = session().currency();
    const QString text = balanceReminderText(
        session().businessName(), s.customer.name, s.maxDaysOverdue,
        [currency](double amount) { return formatMoney(amount, currency); }, s.totalOverdue);
    const bool opened = launchWhatsappChat(*phone, text);
    if (!opened)
        showError(translate(QStringLiteral("WhatsApp açılamadı")));
    return opened;
}

void ReceivablesState::remind(int row)
{
    // A row number outside the current list is ignored.
    if (row >= 0 && row < m_overdue.size())
        sendReminder(m_overdue.at(row));
}

void ReceivablesState::remindAll()
{
    startInBackground(remindAllFlow(), QStringLiteral("⚠️ Toplu hatırlatma başarısız: "));
}

QCoro::Task<> ReceivablesState::remindAllFlow()
{
    // A filled m_queue means a batch is running, and a second one would overwrite its place.
    if (m_queue)
        co_return;
    const QString businessId = session().businessId();
    if (businessId.isEmpty())
        co_return;
    const auto life = alive();
    // The list holds only the pages scrolled to; the batch goes to every overdue debtor with a
    // number, picked on the database thread: the UI thread only takes the list over (a ledger
    // of a million customers has hundreds of thousands of debtors).
    std::shared_ptr<ReceivablesRepository> repository = m_repository;
    // A list of hundreds of thousands takes seconds: how far it is shows meanwhile.
    if (m_batchRead)
        co_return;
    // Set before the first wait, this value also marks the reading as under way, so a second call
    // returns at the check above.
    m_batchRead = 0;
    emit batchChanged();
    QPointer<ReceivablesState> self(this);
    // The reading stops only when the screen is gone; a reload doesn't interrupt it, unlike the
    // page reads. The phone test captures nothing because it runs on the database thread.
    auto read = repository->overdueByCustomer(
        businessId, [life] { return !life.expired(); },
        [](const ReceivableCustomer &c) { return whatsappPhone(c.phone).has_value(); },
        [self](qsizetype gone) {
            // A report that arrives after the screen is gone or after the reading has ended is
            // dropped, so it can't mark a finished reading as running.
            if (self && self->m_batchRead) {
                self->m_batchRead = gone;
                emit self->batchChanged();
            }
        });
    Result<QVector<ReceivableSummary>> all = co_await read;
    if (life.expired())
        co_return;
    // Cleared before the result is looked at, so a failure or an empty list still leaves the way
    // free for another try.
    m_batchRead.reset();
    emit batchChanged();
    if (m_queue)
        co_return;
    if (all.isFailure()) {
        showError(all.failure().message());
        co_return;
    }
    QVector<ReceivableSummary> targets = all.takeValue();
    if (targets.isEmpty()) {
        showError(translate(QStringLiteral("Numarası kayıtlı borçlu müşteri yok")));
        co_return;
    }
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("confirm") },
        { QStringLiteral("title"), translate(QStringLiteral("Toplu hatırlatma")) },
        { QStringLiteral("message"),
            translate(QStringLiteral("{0} müşteriye sırayla WhatsApp mesajı hazırlanacak. Her "
                                     "mesajı siz göndereceksiniz."),
                { int(targets.size()) }) },
        { QStringLiteral("confirmLabel"), translate(QStringLiteral("Başla")) },
        { QStringLiteral("cancelLabel"), translate(QStringLiteral("Vazgeç")) } });
    const QVariant answer = co_await ask;
    // A dismissed prompt without a value converts to false and counts as a refusal. The queue is
    // tested again because another batch may have started while the question was open.
    if (life.expired() || answer.toBool() != true || m_queue)
        co_return;
    m_queue = std::move(targets);
    m_index = 0;
    emit batchChanged();
    // The first chat opens right after the confirmation: with 3 customers m_index then stands at
    // 1, and two more calls of next() complete the batch.
    next();
}

void ReceivablesState::next()
{
    if (!m_queue || m_index >= m_queue->size()) {
        finishBatch();
        return;
    }
    // The index moves on whether or not the chat opened: the user goes on with the next one.
    sendReminder(m_queue->at(m_index));
    ++m_index;
    if (m_index >= m_queue->size()) {
        // The count is taken before finishBatch() empties the queue, as the message below still
        // needs it.
        const int count = int(m_queue->size());
        finishBatch();
        showSuccess(translate(QStringLiteral("{0} müşteriye hatırlatma hazırlandı"), { count }));
        return;
    }
    emit batchChanged();
}

void ReceivablesState::finishBatch()
{
    if (m_queue) {
        // A batch of hundreds of thousands of debtors takes a good part of a second to free:
        // the list goes to a worker thread and is freed there (its texts are shared with no
        // one else).
        auto finished = std::make_shared<QVector<ReceivableSummary>>(std::move(*m_queue));
        // Moving the list out leaves the optional filled with an empty list; the reset is what
        // marks the batch as over and lets a new one start.
        m_queue.reset();
        // A list of up to one page's size is freed right here when the function ends.
        if (finished->size() > kOverduePageSize)
            QThreadPool::globalInstance()->start(
                [finished = std::move(finished)]() mutable { finished.reset(); });
    }
    m_index = 0;
    emit batchChanged();
}

void ReceivablesState::openCustomer(const QString &customerId)
{
    if (!customerId.isEmpty())
        emit navigate(QStringLiteral("/customers/detail"), customerId);
}

void ReceivablesState::takePayment(const QString &customerId)
{
    // collectionMode is passed along with the customer, so the quick transaction page receives
    // both in one map.
    if (!customerId.isEmpty())
        emit navigate(QStringLiteral("/transactions/quick"),
            QVariantMap { { QStringLiteral("customerId"), customerId },
                { QStringLiteral("collectionMode"), true } });
}

} // namespace kp
