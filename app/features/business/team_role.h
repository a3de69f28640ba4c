#pragma once

// Who the signed-in user is within the current business: a role and two rights. Until the
// standing is known the user counts as staff without rights, so nothing is ever shown on the
// strength of a standing that was not confirmed.

#include <QDateTime>
#include <QString>

#include <optional>

namespace kp {

/// In this order, which is also the sort order of team lists (owner first).
enum class TeamRole { owner, admin, staff };

/// Exactly "owner" or "admin"; any other text, another case and a missing value are staff.
TeamRole parseTeamRole(const QString &stored);
/// "owner", "admin", "staff".
QString teamRoleKey(TeamRole role);
/// "Sahip", "Ortak", "Personel" (Turkish keys, translated when shown).
QString teamRoleLabelKey(TeamRole role);
/// The role's label in the current language.
QString roleLabel(TeamRole role);
/// "TeamRole." followed by the member name.
QString toString(TeamRole role);

/// The state of the standing.
enum class RolDurumu {
    yuklenmedi, ///< not loaded (initial, after a change of business, after a reset)
    yukleniyor, ///< a first load for this business runs
    biliniyor, ///< known: the user owns or belongs to the business
    bilinmiyor, ///< the user is not a member, or nothing could be read
};
QString toString(RolDurumu state);

/// The standing: role and the product and report rights.
struct Yetkiler
{
    TeamRole role = TeamRole::staff;
    /// May add and edit products, prices and stock entries.
    bool urunYetkisi = false;
    /// Carried with the membership; no screen gates on it.
    bool raporYetkisi = false;

    bool isOwner() const { return role == TeamRole::owner; }
    /// A manager: sees money figures, manager screens and every member's records.
    bool isOwnerOrAdmin() const { return role == TeamRole::owner || role == TeamRole::admin; }
    bool canEditProducts() const { return isOwnerOrAdmin() || urunYetkisi; }
    /// "Yetkiler(staff, urun: false, rapor: false)"
    QString toString() const;
    bool operator==(const Yetkiler &) const = default;

    /// Staff without rights: the standing of anybody not yet confirmed.
    static Yetkiler defaultStanding() { return {}; }
    /// The owner found through the businesses row (the role grants everything).
    static Yetkiler owner() { return { TeamRole::owner, false, false }; }
};

/// One member of a business's team.
struct TeamMember
{
    QString userId;
    TeamRole role = TeamRole::staff;
    bool urunYetkisi = false;
    bool raporYetkisi = false;
    /// The profile name; none when the member has none (an e-mail is never used as a name).
    std::optional<QString> displayName {};
    std::optional<QDateTime> createdAt {};
};

/// An open invitation code.
struct TeamInvite
{
    QString id;
    QString code;
    TeamRole role = TeamRole::staff;
    QDateTime expiresAt;
};

/// A request to join the business with an invitation code, waiting for the owner.
struct JoinRequest
{
    QString id;
    QString name;
    /// The account's e-mail address; empty for an account opened by phone.
    QString email;
    bool emailVerified = false;
    QString verificationCode;
    TeamRole role = TeamRole::staff;
    /// The account's phone number in display form ("0532 123 45 67"); empty when none.
    QString phone;
};

/// How the owner reaches the requester: the number behind a phone sign-up address, else the
/// e-mail, else the phone number, else "E-posta yok".
QString joinRequestContact(const JoinRequest &request, const QString &phoneSignupDomain = {});

/// How a member is named: oneself "Siz" or "<name> (siz)"; others by name, else by role.
QString memberDisplayName(const TeamMember &member, bool isSelf);

} // namespace kp
