#include "features/business/team_role.h"

#include "core/translation_service.h"

#include <array>

namespace kp {

TeamRole parseTeamRole(const QString &stored)
{
    if (stored == u"owner")
        return TeamRole::owner;
    if (stored == u"admin")
        return TeamRole::admin;
    return TeamRole::staff;
}

QString teamRoleKey(TeamRole role)
{
    static const std::array<QString, 3> keys = {u"owner"_qs, u"admin"_qs, u"staff"_qs};
    return keys[size_t(role)];
}

QString teamRoleLabelKey(TeamRole role)
{
    static const std::array<QString, 3> labels = {u"Sahip"_qs, u"Ortak"_qs, u"Personel"_qs};
    return labels[size_t(role)];
}

QString roleLabel(TeamRole role)
{
    return translate(teamRoleLabelKey(role));
}

QString toString(TeamRole role)
{
    return u"TeamRole."_qs + teamRoleKey(role);
}

QString toString(RolDurumu state)
{
    static const std::array<QString, 4> names = {u"yuklenmedi"_qs, u"yukleniyor"_qs,
                                                 u"biliniyor"_qs, u"bilinmiyor"_qs};
    return u"RolDurumu."_qs + names[size_t(state)];
}

QString Yetkiler::toString() const
{
    const auto flag = [](bool on) { return on ? u"true"_qs : u"false"_qs; };
    return u"Yetkiler("_qs + teamRoleKey(role) + u", urun: "_qs + flag(urunYetkisi)
            + u", rapor: "_qs + flag(raporYetkisi) + u")"_qs;
}

QString memberDisplayName(const TeamMember &member, bool isSelf)
{
    const QString name = member.displayName.value_or(QString()).trimmed();
    if (isSelf)
        return name.isEmpty() ? translate(u"Siz"_qs) : translate(u"{0} (siz)"_qs, {name});
    return name.isEmpty() ? roleLabel(member.role) : name;
}

} // namespace kp
