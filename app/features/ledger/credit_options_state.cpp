/*
 * Session, customer id and voice availability are the inputs of the offer, and a change of one
 * runs refresh(), which refills the method list and then emits offerChanged. A picked card comes
 * back as a method name, is looked up in that same list and ends in navigate, at once for a row
 * with a route or after the photo question.
 */
#include "features/ledger/credit_options_state.h"

#include "core/translation_service.h"
#include "features/ledger/photo_entry.h"

namespace kp {

CreditOptionsState::CreditOptionsState(QObject *parent)
    : ScreenStateBase(parent)
    , m_voiceAvailable(isVoiceEntryAvailable())
    , m_methods(new EntryMethodListModel(this))
{
    // The session says whether the business is wholesale; a switch of business re-offers.
    connect(this, &ScreenStateBase::sessionChanged, this, &CreditOptionsState::refresh);
    refresh();
}

void CreditOptionsState::setCustomerId(const QString &id)
{
    if (id == m_customerId)
        return;
    m_customerId = id;
    emit customerIdChanged();
    // The rows hold actions built for the former customer, so they are rebuilt before the next
    // choice.
    refresh();
}

QString CreditOptionsState::title() const
{
    return session().wholesale() ? translate(QStringLiteral("Sipariş Ekle"))
                                 : translate(QStringLiteral("Veresiye Ekle"));
}

QString CreditOptionsState::heading() const
{
    return translate(QStringLiteral("Nasıl yazmak istersiniz?"));
}

QString CreditOptionsState::quickAmountTitle() const
{
    return translate(QStringLiteral("Tutarı yaz"));
}

QString CreditOptionsState::quickAmountSubtitle() const
{
    return translate(QStringLiteral("Müşteriyi seç, tutarı yaz; ürün isteğe bağlı"));
}

void CreditOptionsState::setVoiceEntryAvailable(bool available)
{
    m_voiceAvailable = available;
    refresh();
}

std::optional<QString> CreditOptionsState::chosenCustomer() const
{
    if (m_customerId.isEmpty())
        return std::nullopt;
    return m_customerId;
}

void CreditOptionsState::refresh()
{
    m_methods->offer(NewEntryOptions { session().wholesale(), m_voiceAvailable }, chosenCustomer());
    emit offerChanged();
}

void CreditOptionsState::openQuickAmount()
{
    const auto customer = chosenCustomer();
    // Without a customer the argument is an invalid QVariant, not an empty id.
    emit navigate(
        QStringLiteral("/transactions/quick"), customer ? QVariant(*customer) : QVariant());
}

void CreditOptionsState::choose(const QString &method)
{
    // A QCoro task starts at once and runs on when its task object is dropped, so nothing is kept
    // here.
    chooseFlow(method);
}

QCoro::Task<> CreditOptionsState::chooseFlow(QString method)
{
    // Taken before the wait, because the screen can be destroyed while the question is open; after
    // that not even a signal may be emitted.
    const auto life = alive();
    // Points into the list's own rows, which the next offer replaces, so it is used only before
    // the co_await.
    const EntryMethodRow *row = m_methods->find(method);
    if (!row)
        co_return;
    if (row->action.route) {
        const std::optional<QVariantMap> &arguments = row->action.arguments;
        emit navigate(*row->action.route, arguments ? QVariant(*arguments) : QVariant());
        co_return;
    }
    QCoro::Task<std::optional<PhotoEntryTarget>> asking = askPhotoEntry(prompts());
    const std::optional<PhotoEntryTarget> target = co_await asking;
    if (life.expired() || !target)
        co_return;
    emit navigate(target->route, target->argument);
}

} // namespace kp
