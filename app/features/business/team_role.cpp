/*
 * Converts roles, standings, join requests and members into text, and reads the stored role text
 * back. The key functions give fixed text, while the label and name functions pass theirs through
 * translate, so those results depend on the language at the time of the call.
 */
#include "features/business/team_role.h"

#include "core/phone_format.h"
#include "core/translation_service.h"

#include <array>

namespace kp {

TeamRole parseTeamRole(const QString &stored)
{
    if (stored == u"owner")
        return TeamRole::owner;
    if (stored == u"admin")
        return TeamRole::admin;
    // Unrecognised text ends up with the lowest role, so a damaged value can't grant rights.
    return TeamRole::staff;
}

QString teamRoleKey(TeamRole role)
{
    // Indexed by the enum's value, so the entries must keep the order of TeamRole and grow with
    // it.
    static const std::array<QString, 3> keys
        = { QStringLiteral("owner"), QStringLiteral("admin"), QStringLiteral("staff") };
    return keys[size_t(role)];
}

QString teamRoleLabelKey(TeamRole role)
{
    static const std::array<QString, 3> labels
        = { QStringLiteral("Sahip"), QStringLiteral("Ortak"), QStringLiteral("Personel") };
    return labels[size_t(role)];
}

QString roleLabel(TeamRole role)
{
    return translate(teamRoleLabelKey(role));
}

QString toString(TeamRole role)
{
    return QStringLiteral("TeamRole.") + teamRoleKey(role);
}

QString toString(RolDurumu state)
{
    // Same rule as above: one entry per RolDurumu member, in declaration order.
    static const std::array<QString, 4> names = { QStringLiteral("yuklenmedi"),
        QStringLiteral("yukleniyor"), QStringLiteral("biliniyor"), QStringLiteral("bilinmiyor") };
    return QStringLiteral("RolDurumu.") + names[size_t(state)];
}

QString Yetkiler::toString() const
{
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("Yetkiler(") + teamRoleKey(role) + QStringLiteral(", urun: ")
        + flag(urunYetkisi) + QStringLiteral(", rapor: ") + flag(raporYetkisi)
        + QStringLiteral(")");
}

QString joinRequestContact(const JoinRequest &request, const QString &phoneSignupDomain)
{
    // An address that yields no phone number is returned as it is.
    if (!request.email.isEmpty())
        return phoneFromSignupEmail(request.email, phoneSignupDomain).value_or(request.email);
    if (!request.phone.isEmpty())
        return request.phone;
    return translate(QStringLiteral("E-posta yok"));
}

QString memberDisplayName(const TeamMember &member, bool isSelf)
{
    // Trimming first makes a name of blanks count as missing, so such a staff member shows as
    // "Personel".
    const QString name = member.displayName.value_or(QString()).trimmed();
    if (isSelf)
        return name.isEmpty() ? translate(QStringLiteral("Siz"))
                              : translate(QStringLiteral("{0} (siz)"), { name });
    return name.isEmpty() ? roleLabel(member.role) : name;
}

} // namespace kp
