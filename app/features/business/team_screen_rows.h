#pragma once

// The lists of the team screen as QML reads them: members, open invitations, join requests and
// the roles (for the invite sheet and the "Kim neyi görür?" card). Texts are made in C++ when
// the rows are set, so tests read exactly what the screen shows.

#include "ui/gadget_row_list_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// One member card.
struct TeamMemberRow
{
    Q_GADGET
    QML_VALUE_TYPE(teamMemberRow)
    Q_PROPERTY(QString userId MEMBER userId)
    /// memberDisplayName, "(siz)" on the viewer's own card.
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString roleLabel MEMBER roleLabel)
    /// "owner", "admin" or "staff" (the icon is chosen by it).
    Q_PROPERTY(QString roleKey MEMBER roleKey)
    /// The card has the menu (a manager looking at another member who is not the owner).
    Q_PROPERTY(bool hasMenu MEMBER hasMenu)
    /// The menu offers "Ortak yap".
    Q_PROPERTY(bool canMakeAdmin MEMBER canMakeAdmin)
    /// The menu offers "Personel yap".
    Q_PROPERTY(bool canMakeStaff MEMBER canMakeStaff)
    /// The card shows the switch "Ürün ve fiyat düzenleyebilir".
    Q_PROPERTY(bool showsProductSwitch MEMBER showsProductSwitch)
    Q_PROPERTY(bool productRight MEMBER productRight)

public:
    QString userId;
    QString title;
    QString roleLabel;
    QString roleKey;
    bool hasMenu = false;
    bool canMakeAdmin = false;
    bool canMakeStaff = false;
    bool showsProductSwitch = false;
    bool productRight = false;
    bool operator==(const TeamMemberRow &) const = default;
};

/// One open invitation.
struct TeamInviteRow
{
    Q_GADGET
    QML_VALUE_TYPE(teamInviteRow)
    Q_PROPERTY(QString inviteId MEMBER inviteId)
    Q_PROPERTY(QString code MEMBER code)
    /// The role's label, " · " and how long the code is valid.
    Q_PROPERTY(QString detail MEMBER detail)

public:
    QString inviteId;
    QString code;
    QString detail;
    bool operator==(const TeamInviteRow &) const = default;
};

/// One join request waiting for the owner.
struct TeamJoinRequestRow
{
    Q_GADGET
    QML_VALUE_TYPE(teamJoinRequestRow)
    Q_PROPERTY(QString requestId MEMBER requestId)
    /// The name (bold) and " · " with the role's label.
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString roleText MEMBER roleText)
    /// The e-mail and whether it was verified.
    Q_PROPERTY(QString emailText MEMBER emailText)
    /// "Doğrulama kodu: 123456".
    Q_PROPERTY(QString codeText MEMBER codeText)

public:
    QString requestId;
    QString name;
    QString roleText;
    QString emailText;
    QString codeText;
    bool operator==(const TeamJoinRequestRow &) const = default;
};

/// A role with its description.
struct TeamRoleRow
{
    Q_GADGET
    QML_VALUE_TYPE(teamRoleRow)
    Q_PROPERTY(QString roleKey MEMBER roleKey)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString description MEMBER description)

public:
    QString roleKey;
    QString label;
    QString description;
    bool operator==(const TeamRoleRow &) const = default;
};

#ifdef Q_MOC_RUN
class TeamMemberListModel : public kp::CountedListModel
#else
class TeamMemberListModel : public GadgetRowListModel<TeamMemberRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by TeamScreenState")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

#ifdef Q_MOC_RUN
class TeamInviteListModel : public kp::CountedListModel
#else
class TeamInviteListModel : public GadgetRowListModel<TeamInviteRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by TeamScreenState")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

#ifdef Q_MOC_RUN
class TeamJoinRequestListModel : public kp::CountedListModel
#else
class TeamJoinRequestListModel : public GadgetRowListModel<TeamJoinRequestRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by TeamScreenState")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

#ifdef Q_MOC_RUN
class TeamRoleListModel : public kp::CountedListModel
#else
class TeamRoleListModel : public GadgetRowListModel<TeamRoleRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by TeamScreenState")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

} // namespace kp
