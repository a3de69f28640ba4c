#pragma once

// Deleting the account, server first. The backend's "delete-user" function deletes the
// session's user; only when it answered with success are the local tables and the secure store
// wiped and this device's session ended, under the same crash-safe marker as the sign-out. A
// reason the user gave is stored first through "hesap_silme_nedeni_kaydet"; that call never
// holds the deletion up for more than 5 s and its failure is never shown.
//
// Every failure text says exactly which part is done, so the user knows whether the account
// still exists and whether this computer still holds its records.

#include "core/clock.h"
#include "core/result.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class AuthController;
class BackendClient;

/// One answer of the "why are you leaving" question: the stored code and its Turkish label.
struct DeletionReason
{
    QString code;
    QString label;
};

class AccountDeletion
{
public:
    /// How long the reason call may delay the deletion.
    static constexpr qint64 reasonWaitMs = 5'000;
    /// The longest additional text the user may give.
    static constexpr int descriptionLimit = 500;
    /// The seven reasons in the order the dialog lists them.
    static const QList<DeletionReason> &deletionReasons();

    using DeleteUserCall = std::function<QCoro::Task<Result<>>()>;
    using SaveReasonCall
        = std::function<QCoro::Task<Result<>>(QString reason, std::optional<QString> description)>;

    struct Collaborators
    {
        std::function<BackendClient &()> backend;
        Clock *clock = &Clock::system();
        /// callDeleteUserFunction unless replaced.
        DeleteUserCall deleteUser {};
        /// saveDeletionReason unless replaced.
        SaveReasonCall saveReason {};
    };
    static Collaborators defaultCollaborators();

    AccountDeletion(AuthController &auth, Collaborators collaborators);

    /// Deletes the account and cleans this device; the controller's errorMessage says why not.
    QCoro::Task<bool> deleteAccount(
        std::optional<QString> description, std::optional<QString> reasonCode);

    /// Stores the reason through the remote procedure (the client renews an expired token
    /// once and sends the call again).
    QCoro::Task<Result<>> saveDeletionReason(QString reason, std::optional<QString> description);
    /// Calls "delete-user" (the client renews an expired token once and calls again); an
    /// answer outside 200–299 fails with "Sunucu {0} döndü".
    QCoro::Task<Result<>> callDeleteUserFunction();

private:
    QCoro::Task<void> saveReasonWithin(QString reason, std::optional<QString> description);
    bool fail(const QString &messageKey);

    AuthController &m_auth;
    Collaborators m_c;
};

} // namespace kp
