/*
 * Keeps the handover records and per-day collection sums behind the screen, and rebuilds the
 * display rows from them on each read of rows(). A load replaces records and sums together, then
 * may prefill the amount field. A successful submit, and a decision whether it succeeds or fails,
 * ends in another load, so the shown records come from the service and are not patched locally.
 * load, send and decide take a liveness token before their first co_await and return without
 * touching members once it has expired.
 */
#include "features/field/cash_handover_state.h"

#include "core/background_task.h"
#include "core/log.h"
#include "core/number_format.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/business/team_service.h"
#include "features/field/cash_handover_rules.h"
#include "features/ledger/transaction_repository.h"

#include <cmath>

namespace kp {

namespace {

// Day and month carry no leading zero: 5 March 2024 gives "5.3.2024".
QString dayText(const QDate &d)
{
    return QStringLiteral("%1.%2.%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QString stateKey(const CashHandover &h)
{
    // Confirmation is tested first, so a record carrying both times counts as confirmed; "pending"
    // remains exactly when isPending() holds.
    if (h.confirmedAt)
        return QStringLiteral("confirmed");
    if (h.rejectedAt)
        return QStringLiteral("rejected");
    return QStringLiteral("pending");
}

} // namespace

CashHandoverState::CashHandoverState(QObject *parent)
    : ScreenStateBase(parent)
{
    // rows() reads the role on each call, so a role change has to announce the rows again or
    // canDecide and the reconciliation fields would stay as last drawn.
    connect(&session(), &LedgerScreenSession::ownerOrAdminChanged, this,
        &CashHandoverState::recordsChanged);
}

CashHandoverService &CashHandoverState::service() const
{
    return m_service ? *m_service : CashHandoverService::instance();
}

void CashHandoverState::setSuggestedAmount(double v)
{
    if (m_suggested == v)
        return;
    m_suggested = v;
    emit inputsChanged();
}

void CashHandoverState::setDay(const QDateTime &v)
{
    if (m_day == v)
        return;
    m_day = v;
    emit inputsChanged();
}

void CashHandoverState::setAmountText(const QString &v)
{
    // Everything but digits and the two separators is dropped: "1.250,50 TL" is kept as
    // "1.250,50".
    QString kept;
    for (const QChar c : v)
        if ((c >= u'0' && c <= u'9') || c == u',' || c == u'.')
            kept.append(c);
    // Text entered by the user counts as a prefill, so a load that finishes later does not
    // overwrite it. Emptying the field does not clear the flag.
    if (!kept.isEmpty())
        m_prefilled = true;
    if (m_amountText == kept) {
        // With "40" stored and "40a" typed, the stored text does not change, yet the signal is
        // still needed for the field to read "40" back.
        if (kept != v)
            emit amountTextChanged(); // the field drops what was refused
        return;
    }
    m_amountText = kept;
    emit amountTextChanged();
}

void CashHandoverState::setNoteText(const QString &v)
{
    if (m_noteText == v)
        return;
    m_noteText = v;
    emit noteTextChanged();
}

void CashHandoverState::setDeciding(bool v)
{
    if (m_deciding == v)
        return;
    m_deciding = v;
    emit decidingChanged();
}

QDateTime CashHandoverState::effectiveDay() const
{
    // The clock is asked on every call, so without a set day the result moves on to the new day
    // after midnight.
    return m_day.isValid() ? m_day : session().clock().now();
}

QString CashHandoverState::memberName(const QString &userId) const
{
    const QString self = session().signedInUserId();
    std::optional<QString> name;
    if (m_names) {
        name = m_names(userId, self);
    } else {
        StateHolders &holders = StateHolders::instance();
        // The team's names are consulted only when that holder already exists; otherwise the
        // generic label below is used.
        if (holders.isCreated(QStringLiteral("TeamService")))
            name = holders.get<TeamService>().memberDisplayName(userId, self);
    }
    return name.value_or(translate(QStringLiteral("Ekip üyesi")));
}

QVariantList CashHandoverState::rows() const
{
    const bool manager = session().ownerOrAdmin();
    const QString self = session().signedInUserId();
    QVariantList out;
    for (const CashHandover &h : m_records) {
        QString info = memberName(h.userId) + QStringLiteral(" · ") + dayText(h.forDate.date());
        if (h.note && !h.note->isEmpty())
            info += QStringLiteral(" · ") + *h.note;
        // Deciding needs the manager role, another member's record and a pending state, so
        // managers cannot decide their own handovers here.
        QVariantMap row { { QStringLiteral("id"), h.id },
            { QStringLiteral("amount"), money(h.amount) },
            { QStringLiteral("statusLabel"), handoverStatusLabel(h) },
            { QStringLiteral("state"), stateKey(h) }, { QStringLiteral("infoLine"), info },
            { QStringLiteral("rejectNote"),
                h.rejectNote ? translate(QStringLiteral("Red nedeni: {0}"), { *h.rejectNote })
                             : QString() },
            { QStringLiteral("canDecide"), manager && h.userId != self && h.isPending() },
            { QStringLiteral("reconcile"), manager } };
        // Other viewers get no reconciliation keys at all, so a delegate has to check "reconcile"
        // before reading them.
        if (manager) {
            const double collected
                = m_collected.value(handoverDayKey(h.userId, h.forDate.date()), 0.0);
            // The sum is taken for the member and day, not for this row, so two records of one
            // member for the same day show the same totals.
            const double handed = handedForDay(m_records, h.userId, h.forDate.date());
            const QString state = reconciliationState(handed, collected);
            // The difference loses its sign because the wording carries the direction: 400 against
            // 500 and 500 against 400 both give 100.
            const QString difference = money(std::abs(handed - collected));
            row.insert(QStringLiteral("collectedText"),
                translate(QStringLiteral("O gün müşteriden aldığı: {0}"), { money(collected) }));
            row.insert(QStringLiteral("handedText"),
                translate(QStringLiteral("O güne teslim ettiği: {0}"), { money(handed) }));
            row.insert(QStringLiteral("reconciliationState"), state);
            row.insert(QStringLiteral("reconciliationText"),
                state == u"ok"         ? translate(QStringLiteral("Tutuyor"))
                    : state == u"over" ? translate(QStringLiteral("{0} fazla"), { difference })
                                       : translate(QStringLiteral("{0} eksik"), { difference }));
        }
        out.append(row);
    }
    return out;
}

void CashHandoverState::start()
{
    reload();
}

void CashHandoverState::reload()
{
    startInBackground(load(), QStringLiteral("⚠️ Kasa teslimleri okunamadı: "));
}

QCoro::Task<QHash<QString, double>> CashHandoverState::collectionsFor(
    QString businessId, QList<CashHandover> list)
{
    // first() must not be called on an empty list, and without records there is no day range to
    // read.
    if (list.isEmpty())
        co_return {};
    QDate first = list.first().forDate.date();
    QDate last = first;
    // The scan finds the earliest and latest day without relying on the order of the list.
    for (const CashHandover &h : list) {
        first = std::min(first, h.forDate.date());
        last = std::max(last, h.forDate.date());
    }
    SalesQuery query;
    query.businessId = businessId;
    // No row limit: a capped read would leave sales out and understate the sums.
    query.limit = std::nullopt;
    query.from = first.startOfDay();
    // The end is exclusive, so records from 3 to 5 March read from 3 March 00:00 up to 6 March
    // 00:00 and include all of the last day.
    query.toExclusive = last.addDays(1).startOfDay();
    query.excludeCancelled = true;
    // The local shared pointer keeps the repository alive across the co_await, even if setSales
    // replaces the member meanwhile.
    std::shared_ptr<TransactionRepository> sales
        = m_sales ? m_sales : TransactionRepository::instance();
    QCoro::Task<Result<QVector<db::Sale>>> reading = sales->getSales(query);
    const Result<QVector<db::Sale>> read = co_await reading;
    // A failed sales read is only logged and yields no sums, so the handover list itself still
    // appears.
    if (read.isFailure()) {
        logLine(QStringLiteral("Kasa teslimi için tahsilat hesaplanamadı: ")
            + read.failure().message());
        co_return {};
    }
    co_return collectionsByMemberDay(read.value());
}

QCoro::Task<> CashHandoverState::load()
{
    const QString businessId = session().businessId();
    if (businessId.isEmpty())
        co_return;
    const std::weak_ptr<int> alive = this->alive();
    const bool manager = session().ownerOrAdmin();
    QCoro::Task<Result<QList<CashHandover>>> listing = service().listHandovers(businessId);
    const Result<QList<CashHandover>> list = co_await listing;
    if (alive.expired())
        co_return;
    // The sums stay local until both reads are done; storing the records earlier would pair them
    // with sums of the previous load.
    QHash<QString, double> collected;
    if (list.isSuccess() && manager) {
        QCoro::Task<QHash<QString, double>> summing = collectionsFor(businessId, list.value());
        collected = co_await summing;
        if (alive.expired())
            co_return;
    }
    m_loading = false;
    // The earlier records stay on a failure. The signal is still due because it also announces the
    // cleared loading flag.
    if (list.isFailure()) {
        emit recordsChanged();
        showError(list.failure().message());
        co_return;
    }
    m_records = list.value();
    m_collected = collected;
    emit recordsChanged();
    // Has to follow the assignment of m_records, since the remaining amount is worked out from
    // them.
    prefillAmount();
}

void CashHandoverState::prefillAmount()
{
    if (m_prefilled)
        return;
    const auto remaining = remainingToHandOver(
        m_suggested, m_records, session().signedInUserId(), effectiveDay().toLocalTime().date());
    // The flag stays unset when nothing remains, so a later load may still fill the field.
    if (!remaining)
        return;
    m_prefilled = true;
    m_amountText = handoverAmountFieldText(*remaining);
    emit amountTextChanged();
}

void CashHandoverState::submit()
{
    // send sets m_saving before it first suspends, so a second tap while the request is running
    // ends here.
    if (m_saving || session().businessId().isEmpty())
        return;
    const auto amount = parseHandoverAmount(m_amountText);
    if (!amount) {
        showError(translate(QStringLiteral("Geçerli bir tutar girin.")));
        return;
    }
    startInBackground(send(*amount), QStringLiteral("⚠️ Kasa teslimi gönderilemedi: "));
}

QCoro::Task<> CashHandoverState::send(double amount)
{
    const std::weak_ptr<int> alive = this->alive();
    m_saving = true;
    emit savingChanged();
    QCoro::Task<Result<>> sending
        = service().createHandover(session().businessId(), effectiveDay(), m_noteText, amount);
    const Result<> sent = co_await sending;
    if (alive.expired())
        co_return;
    m_saving = false;
    emit savingChanged();
    // Amount and note are left in place on a failure, so the user can send them again.
    if (sent.isFailure()) {
        showError(sent.failure().message());
        co_return;
    }
    // Lets the reload below suggest an amount again from the new records. A field writing the
    // cleared text back does not undo this, as setAmountText sets the flag only for non-empty
    // text.
    m_prefilled = false;
    m_amountText.clear();
    m_noteText.clear();
    emit amountTextChanged();
    emit noteTextChanged();
    showSuccess(translate(QStringLiteral("Teslim kaydedildi, onay bekliyor")));
    reload();
}

void CashHandoverState::confirm(const QString &handoverId)
{
    // One flag covers all records, so a decision on a different record is ignored too until the
    // running one returns.
    if (m_deciding)
        return;
    setDeciding(true);
    startInBackground(
        decide(handoverId, true, {}), QStringLiteral("⚠️ Teslim onaylanamadı: "));
}

void CashHandoverState::reject(const QString &handoverId, const QString &note)
{
    if (m_deciding)
        return;
    setDeciding(true);
    startInBackground(
        decide(handoverId, false, note), QStringLiteral("⚠️ Teslim reddedilemedi: "));
}

// The parameters are taken by value because the coroutine outlives the call, and references to the
// caller's strings could dangle after the first suspension.
QCoro::Task<> CashHandoverState::decide(QString handoverId, bool approve, QString note)
{
    const std::weak_ptr<int> alive = this->alive();
    QCoro::Task<Result<>> deciding = service().confirmOrReject(handoverId, approve, note);
    const Result<> decided = co_await deciding;
    if (alive.expired())
        co_return;
    // Released before the reload, so the buttons are usable again while the list is still being
    // read.
    setDeciding(false);
    if (decided.isFailure()) {
        showError(decided.failure().message());
        reload(); // the record may have been decided elsewhere: show how it stands now
        co_return;
    }
    if (approve)
        showSuccess(translate(QStringLiteral("Teslim onaylandı")));
    reload();
}

} // namespace kp
