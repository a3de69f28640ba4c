#pragma once

// Connects the credit screens' session to the running app. The root view holds one:
//   RootView.qml:  LedgerSessionBinding {}
// While it lives, LedgerScreenSession::instance() works through the app's services (the
// customer directory, the ledger writes of the process-wide transaction repository, the
// product shelf, the account-less prompts of the guest mode service, the open ledger's change
// notices) and follows the business, team and sign-in holders: every change of theirs is
// mirrored into the session at once. When it goes away, the session is left without services,
// so no screen reaches a service that is gone.

#include "database/rows/business.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace kp {

class LedgerScreenSession;
class StateHolders;

/// What the session knows of who works on which business.
struct LedgerSessionInputs
{
    QString businessId;
    QString businessName;
    QString businessOwnerId;
    QString currency = QStringLiteral("TRY");
    bool wholesale = false;
    bool ownerOrAdmin = false;
    QString signedInUserId;
    bool guestMode = false;

    bool operator==(const LedgerSessionInputs &) const = default;
};

/// The session's inputs for the current business, the team standing and the signed-in user.
/// Without a signed-in user, the business written by the account-less user is guest mode, and
/// the account-less user owns it; otherwise the team standing decides (unknown counts as
/// staff).
LedgerSessionInputs ledgerSessionInputs(const std::optional<db::Business> &business,
    bool teamOwnerOrAdmin, const QString &signedInUserId);

/// Sets the inputs on the session (each setter notifies only on a change).
void applyLedgerSessionInputs(LedgerScreenSession &session, const LedgerSessionInputs &inputs);

class LedgerSessionBinding : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

public:
    /// Binds the process-wide session to the app's holders once the component is complete.
    explicit LedgerSessionBinding(QObject *parent = nullptr);
    /// Binds the given session to the given holders at once (tests).
    LedgerSessionBinding(
        StateHolders &holders, LedgerScreenSession &session, QObject *parent = nullptr);
    ~LedgerSessionBinding() override;

    void classBegin() override { }
    void componentComplete() override;

private:
    struct Services;

    void bind(StateHolders &holders, LedgerScreenSession &session);
    /// Mirrors the holders' current state into the session.
    void refresh();

    QPointer<LedgerScreenSession> m_session;
    std::unique_ptr<Services> m_services;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace kp
