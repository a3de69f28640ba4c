/*
 * Holds the inputs the screens depend on, such as the business, the user and the services, and
 * signals when they change. Property setters share one helper that stays silent when the value is
 * the same. From the user and business fields it derives the id new rows are written under, and it
 * passes a database's change signal on as its own. One process-wide instance, made on first use,
 * serves both C++ and QML.
 */
#include "ui/ledger_screen_session.h"

#include "core/clock.h"
#include "database/app_database.h"

#include <QQmlEngine>

namespace kp {

namespace {
LedgerScreenSession *g_instance = nullptr;
}

LedgerScreenSession::LedgerScreenSession(QObject *parent)
    : QObject(parent)
{ }

LedgerScreenSession::~LedgerScreenSession()
{
    // A session that was replaced and is destroyed later must not clear its successor.
    if (g_instance == this)
        g_instance = nullptr;
}

LedgerScreenSession &LedgerScreenSession::instance()
{
    if (!g_instance)
        g_instance = new LedgerScreenSession(nullptr);
    return *g_instance;
}

void LedgerScreenSession::setInstance(LedgerScreenSession *session)
{
    // The previous session is not deleted. After null, the next instance() makes a new one.
    g_instance = session;
}

LedgerScreenSession *LedgerScreenSession::create(QQmlEngine *, QJSEngine *)
{
    auto *session = &instance();
    // Without this the QML engine could delete the session while C++ still uses it.
    QQmlEngine::setObjectOwnership(session, QQmlEngine::CppOwnership);
    return session;
}

QList<void (LedgerScreenSession::*)()> LedgerScreenSession::inputSignals()
{
    // A new input property needs its signal added here, or screens connecting through this list
    // miss its changes.
    return { &LedgerScreenSession::businessIdChanged, &LedgerScreenSession::businessNameChanged,
        &LedgerScreenSession::businessOwnerIdChanged, &LedgerScreenSession::currencyChanged,
        &LedgerScreenSession::wholesaleChanged, &LedgerScreenSession::ownerOrAdminChanged,
        &LedgerScreenSession::signedInUserIdChanged, &LedgerScreenSession::guestModeChanged,
        &LedgerScreenSession::desktopChanged, &LedgerScreenSession::servicesChanged };
}

template <typename T>
void LedgerScreenSession::assign(T &field, const T &value, void (LedgerScreenSession::*changed)())
{
    if (field == value)
        return;
    // Stored before the signal, so that slots reading the property see the new value.
    field = value;
    emit(this->*changed)();
}

void LedgerScreenSession::setBusinessId(const QString &v)
{
    assign(m_businessId, v, &LedgerScreenSession::businessIdChanged);
}
void LedgerScreenSession::setBusinessName(const QString &v)
{
    assign(m_businessName, v, &LedgerScreenSession::businessNameChanged);
}
void LedgerScreenSession::setBusinessOwnerId(const QString &v)
{
    assign(m_businessOwnerId, v, &LedgerScreenSession::businessOwnerIdChanged);
}
void LedgerScreenSession::setCurrency(const QString &v)
{
    // The default is filled in before the comparison, so setting an empty currency on a fresh
    // session signals nothing.
    assign(
        m_currency, v.isEmpty() ? QStringLiteral("TRY") : v, &LedgerScreenSession::currencyChanged);
}
void LedgerScreenSession::setWholesale(bool v)
{
    assign(m_wholesale, v, &LedgerScreenSession::wholesaleChanged);
}
void LedgerScreenSession::setOwnerOrAdmin(bool v)
{
    assign(m_ownerOrAdmin, v, &LedgerScreenSession::ownerOrAdminChanged);
}
void LedgerScreenSession::setSignedInUserId(const QString &v)
{
    assign(m_signedInUserId, v, &LedgerScreenSession::signedInUserIdChanged);
}
void LedgerScreenSession::setGuestMode(bool v)
{
    assign(m_guestMode, v, &LedgerScreenSession::guestModeChanged);
}
void LedgerScreenSession::setDesktop(bool v)
{
    assign(m_desktop, v, &LedgerScreenSession::desktopChanged);
}

std::optional<QString> LedgerScreenSession::customerWriterId() const
{
    // A signed-in user wins even while account-less mode is on.
    if (!m_signedInUserId.isEmpty())
        return m_signedInUserId;
    if (m_guestMode)
        return QString::fromLatin1(kGuestUserId);
    return std::nullopt;
}

std::optional<QString> LedgerScreenSession::ledgerWriterId() const
{
    // With nobody signed in, account-less mode off and owner "u7", ledger rows get "u7" while
    // customerWriterId() gives none.
    if (auto id = customerWriterId())
        return id;
    if (!m_businessOwnerId.isEmpty())
        return m_businessOwnerId;
    return std::nullopt;
}

void LedgerScreenSession::setServices(CustomerDirectory *customers, CustomerPayments *payments,
    LedgerPostings *ledger, ProductShelf *products)
{
    m_customers = customers;
    m_payments = payments;
    m_ledger = ledger;
    m_products = products;
    // Sent once after all four are set, so no listener sees a mix of old and new services; it is
    // sent even when nothing differs.
    emit servicesChanged();
}

void LedgerScreenSession::setDatabase(db::AppDatabase *database)
{
    // Drops the earlier database's link first; otherwise its changes would still be announced, and
    // setting the same database twice would announce each change twice.
    disconnect(m_databaseConnection);
    m_database = database;
    if (database)
        m_databaseConnection = connect(
            database, &db::AppDatabase::tablesChanged, this, &LedgerScreenSession::tablesChanged);
}

db::AppDatabase *LedgerScreenSession::database() const
{
    // Becomes null by itself when the database object is destroyed.
    return m_database;
}

Clock &LedgerScreenSession::clock() const
{
    return m_clock ? *m_clock : Clock::system();
}

IdSource &LedgerScreenSession::ids() const
{
    return m_ids ? *m_ids : IdSource::system();
}

} // namespace kp
