/*
 * Wires the process-wide services and state holders into a LedgerScreenSession and keeps its
 * inputs current. Binding creates the service adapters, hands the session plain pointers to them,
 * connects the change signals of three holders and then copies the current state once. Each later
 * signal recomputes the full set of inputs and applies it again. The adapters belong to the
 * binding, so its destructor takes the pointers back out of the session before they are freed.
 */
#include "features/ledger/ledger_session_binding.h"

#include "core/state_holders.h"
#include "features/auth/auth_controller.h"
#include "features/auth/guest_mode_service.h"
#include "features/business/business_mode.h"
#include "features/business/business_service.h"
#include "features/business/team_service.h"
#include "features/customers/database_customer_directory.h"
#include "features/ledger/repository_ledger_postings.h"
#include "features/ledger/repository_product_shelf.h"
#include "features/ledger/transaction_repository.h"
#include "features/products/product_repository.h"
#include "ui/ledger_screen_session.h"

#include <QPointer>

namespace kp {

namespace {

/// The account-less prompts as the guest mode service decides them (once each, flag kept in
/// the secure store).
class GuestModePrompts : public GuestPromptPolicy
{
public:
    // The task is held in a named local, so it lives in this coroutine's frame until the await has
    // finished.
    QCoro::Task<bool> shouldShowBackupPrompt() override
    {
        auto task = GuestModeService::instance().shouldShowBackupPrompt();
        co_return co_await task;
    }
    QCoro::Task<bool> shouldShowSecondBackupPrompt() override
    {
        auto task = GuestModeService::instance().shouldShowSecondBackupPrompt();
        co_return co_await task;
    }
};

} // namespace

// The adapters are owned here and must outlive the session's use of them. The three holders belong
// to the registry, so they are watched through QPointer, which turns null if one is destroyed
// first.
struct LedgerSessionBinding::Services
{
    std::unique_ptr<DatabaseCustomerDirectory> customers
        = DatabaseCustomerDirectory::createDefault();
    RepositoryLedgerPostings ledger { TransactionRepository::instance() };
    RepositoryProductShelf products { ProductRepository::instance() };
    GuestModePrompts guestPrompts;
    QPointer<BusinessService> business;
    QPointer<TeamService> team;
    QPointer<AuthController> auth;
};

LedgerSessionInputs ledgerSessionInputs(const std::optional<db::Business> &business,
    bool teamOwnerOrAdmin, const QString &signedInUserId)
{
    LedgerSessionInputs in;
    in.signedInUserId = signedInUserId;
    // Without a business only the user id is filled in; the rest keeps the struct's defaults,
    // including "TRY" and no owner rights.
    if (!business)
        return in;
    in.businessId = business->id;
    in.businessName = business->name;
    in.businessOwnerId = business->userId;
    // An empty currency leaves the default "TRY" in place instead of overwriting it.
    if (!business->currency.isEmpty())
        in.currency = business->currency;
    in.wholesale = parseBusinessMode(business->businessMode) == BusinessMode::wholesale;
    // Both conditions are needed. With nobody signed in but a business written by another user,
    // this is false and the owner flag comes from the team standing alone.
    in.guestMode = signedInUserId.isEmpty() && business->userId == GuestModeService::guestUserId;
    in.ownerOrAdmin = in.guestMode || teamOwnerOrAdmin;
    return in;
}

// Every field is set each time, so moving from a business to none also clears the id, name and
// owner of the previous one.
void applyLedgerSessionInputs(LedgerScreenSession &session, const LedgerSessionInputs &in)
{
    session.setBusinessId(in.businessId);
    session.setBusinessName(in.businessName);
    session.setBusinessOwnerId(in.businessOwnerId);
    session.setCurrency(in.currency);
    session.setWholesale(in.wholesale);
    session.setOwnerOrAdmin(in.ownerOrAdmin);
    session.setSignedInUserId(in.signedInUserId);
    session.setGuestMode(in.guestMode);
}

LedgerSessionBinding::LedgerSessionBinding(QObject *parent)
    : QObject(parent)
{ }

LedgerSessionBinding::LedgerSessionBinding(
    StateHolders &holders, LedgerScreenSession &session, QObject *parent)
    : QObject(parent)
{
    bind(holders, session);
}

LedgerSessionBinding::~LedgerSessionBinding()
{
    // Signals are cut first so that no refresh can run while the services are being taken away.
    for (const auto &c : m_connections)
        disconnect(c);
    // The session may already be gone, and a binding that never completed has no services; in both
    // cases there is nothing to take back.
    if (m_session && m_services) {
        m_session->setServices(nullptr, nullptr, nullptr, nullptr);
        m_session->setGuestPrompts(nullptr);
        m_session->setDatabase(nullptr);
    }
}

void LedgerSessionBinding::componentComplete()
{
    bind(StateHolders::instance(), LedgerScreenSession::instance());
}

void LedgerSessionBinding::bind(StateHolders &holders, LedgerScreenSession &session)
{
    // The services pointer doubles as the "already bound" mark. A binding made with explicit
    // holders therefore ignores a later componentComplete and does not connect twice.
    if (m_services)
        return;
    m_session = &session;
    m_services = std::make_unique<Services>();
    m_services->business = &holders.get<BusinessService>();
    m_services->team = &holders.get<TeamService>();
    m_services->auth = &holders.get<AuthController>();

    // The one postings object fills two of the four service slots.
    session.setServices(m_services->customers.get(), &m_services->ledger, &m_services->ledger,
        &m_services->products);
    session.setGuestPrompts(&m_services->guestPrompts);
    // Start-up shows the root view only once the ledger is open; a ledger that is not open
    // leaves the screens without change notices rather than failing.
    session.setDatabase(db::DatabaseHandle().database());

    m_connections.push_back(connect(m_services->business,
        &BusinessService::currentBusinessDataChanged, this, &LedgerSessionBinding::refresh));
    m_connections.push_back(connect(m_services->team, &TeamService::isOwnerOrAdminChanged, this,
        &LedgerSessionBinding::refresh));
    m_connections.push_back(connect(
        m_services->auth, &AuthController::userIdChanged, this, &LedgerSessionBinding::refresh));
    // The signals report only later changes, so the state that exists now has to be copied once by
    // hand.
    refresh();
}

void LedgerSessionBinding::refresh()
{
    // Needs the services that bind creates, which is why bind makes them before it connects any
    // signal to this slot.
    const Services &s = *m_services;
    // If a holder or the session has been destroyed, the session keeps its last inputs.
    if (!s.business || !s.team || !s.auth || !m_session)
        return;
    applyLedgerSessionInputs(*m_session,
        ledgerSessionInputs(
            s.business->currentBusiness(), s.team->isOwnerOrAdmin(), s.auth->userId()));
}

} // namespace kp
