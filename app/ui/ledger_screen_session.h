#pragma once

// What the customer and ledger screens need to know about who works on which business, and
// the services they read and write through. The shell keeps it in step with the business,
// team, auth and guest state holders; tests set its properties directly. Screens read it
// through their state holders, never by themselves.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

class QQmlEngine;
class QJSEngine;

namespace kp {

class Clock;
class IdSource;
class CustomerDirectory;
class CustomerPayments;
class LedgerPostings;
class ProductShelf;

namespace db {
class AppDatabase;
}

/// The account-less prompts' one-time decisions (each answers true at most once).
class GuestPromptPolicy
{
public:
    virtual ~GuestPromptPolicy() = default;
    /// The first backup prompt: account-less, not shown before, 3 or more credits.
    virtual QCoro::Task<bool> shouldShowBackupPrompt() = 0;
    /// The second backup prompt: account-less, not shown before, 5 or more credits.
    virtual QCoro::Task<bool> shouldShowSecondBackupPrompt() = 0;
};

/// The account-less user's id on every row written without an account.
inline constexpr auto kGuestUserId = "guest-local-user";

class LedgerScreenSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The current business's id; empty while none is selected.
    Q_PROPERTY(QString businessId READ businessId WRITE setBusinessId NOTIFY businessIdChanged)
    /// The current business's name; empty when none.
    Q_PROPERTY(
        QString businessName READ businessName WRITE setBusinessName NOTIFY businessNameChanged)
    /// The business owner's user id (the business row's user_id).
    Q_PROPERTY(QString businessOwnerId READ businessOwnerId WRITE setBusinessOwnerId NOTIFY
            businessOwnerIdChanged)
    /// The business's currency code; "TRY" when it has none.
    Q_PROPERTY(QString currency READ currency WRITE setCurrency NOTIFY currencyChanged)
    /// The business works in wholesale mode: customers are called dealers.
    Q_PROPERTY(bool wholesale READ wholesale WRITE setWholesale NOTIFY wholesaleChanged)
    /// The signed-in user is the business's owner or an admin (unknown counts as staff).
    Q_PROPERTY(bool ownerOrAdmin READ ownerOrAdmin WRITE setOwnerOrAdmin NOTIFY ownerOrAdminChanged)
    /// The signed-in backend user's id; empty when nobody is signed in.
    Q_PROPERTY(QString signedInUserId READ signedInUserId WRITE setSignedInUserId NOTIFY
            signedInUserIdChanged)
    /// Account-less mode is on.
    Q_PROPERTY(bool guestMode READ guestMode WRITE setGuestMode NOTIFY guestModeChanged)
    /// The program runs on a desktop (no contact import).
    Q_PROPERTY(bool desktop READ desktop WRITE setDesktop NOTIFY desktopChanged)

public:
    /// There is no default constructor on purpose: Qt 6.4 would build QML's singleton with it,
    /// a second session beside the process-wide one, instead of asking create() for it.
    explicit LedgerScreenSession(QObject *parent);
    ~LedgerScreenSession() override;

    /// The process-wide session (QML's singleton); tests may swap it.
    static LedgerScreenSession &instance();
    static void setInstance(LedgerScreenSession *session);
    static LedgerScreenSession *create(QQmlEngine *, QJSEngine *);

    QString businessId() const { return m_businessId; }
    QString businessName() const { return m_businessName; }
    QString businessOwnerId() const { return m_businessOwnerId; }
    QString currency() const { return m_currency; }
    bool wholesale() const { return m_wholesale; }
    bool ownerOrAdmin() const { return m_ownerOrAdmin; }
    QString signedInUserId() const { return m_signedInUserId; }
    bool guestMode() const { return m_guestMode; }
    bool desktop() const { return m_desktop; }

    void setBusinessId(const QString &v);
    void setBusinessName(const QString &v);
    void setBusinessOwnerId(const QString &v);
    void setCurrency(const QString &v);
    void setWholesale(bool v);
    void setOwnerOrAdmin(bool v);
    void setSignedInUserId(const QString &v);
    void setGuestMode(bool v);
    void setDesktop(bool v);

    /// The id the user writes customers under: the signed-in user, else the account-less
    /// user in account-less mode, else none.
    std::optional<QString> customerWriterId() const;
    /// The id ledger rows are written under: the signed-in user, else the account-less user
    /// in account-less mode, else the business owner's id, else none.
    std::optional<QString> ledgerWriterId() const;

    // ---- services (not owned; the shell sets them once) ----

    CustomerDirectory *customers() const { return m_customers; }
    /// The customer list's payments (the ledger's postings behind the customers' interface).
    CustomerPayments *payments() const { return m_payments; }
    LedgerPostings *ledger() const { return m_ledger; }
    ProductShelf *products() const { return m_products; }
    void setServices(CustomerDirectory *customers, CustomerPayments *payments,
        LedgerPostings *ledger, ProductShelf *products);
    Clock &clock() const;
    IdSource &ids() const;
    GuestPromptPolicy *guestPrompts() const { return m_guestPrompts; }
    void setGuestPrompts(GuestPromptPolicy *policy) { m_guestPrompts = policy; }
    /// Announces the database's committed changes as ledgerTablesChanged.
    void setDatabase(db::AppDatabase *database);
    /// The database set above; none before (screens then reach the open gate's).
    db::AppDatabase *database() const;
    /// Tells the screens that these tables changed (the database does it by itself).
    void announceTablesChanged(const QSet<QString> &tables) { emit tablesChanged(tables); }
    void setClock(Clock *clock) { m_clock = clock; }
    void setIds(IdSource *ids) { m_ids = ids; }

    /// The change signals of every input above and of the services: a screen that derives
    /// its state from the session connects them all.
    static QList<void (LedgerScreenSession::*)()> inputSignals();

Q_SIGNALS:
    void businessIdChanged();
    void businessNameChanged();
    void businessOwnerIdChanged();
    void currencyChanged();
    void wholesaleChanged();
    void ownerOrAdminChanged();
    void signedInUserIdChanged();
    void guestModeChanged();
    void desktopChanged();
    /// The shell handed over the services.
    void servicesChanged();
    /// Tables of the ledger changed; screens reload what they show from them.
    void tablesChanged(const QSet<QString> &tables);

private:
    template <typename T>
    void assign(T &field, const T &value, void (LedgerScreenSession::*changed)());

    QString m_businessId;
    QString m_businessName;
    QString m_businessOwnerId;
    QString m_currency = QStringLiteral("TRY");
    bool m_wholesale = false;
    bool m_ownerOrAdmin = false;
    QString m_signedInUserId;
    bool m_guestMode = false;
    bool m_desktop = true;
    CustomerDirectory *m_customers = nullptr;
    CustomerPayments *m_payments = nullptr;
    LedgerPostings *m_ledger = nullptr;
    ProductShelf *m_products = nullptr;
    GuestPromptPolicy *m_guestPrompts = nullptr;
    QMetaObject::Connection m_databaseConnection;
    QPointer<db::AppDatabase> m_database;
    Clock *m_clock = nullptr;
    IdSource *m_ids = nullptr;
};

} // namespace kp
