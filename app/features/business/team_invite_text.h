#pragma once

// The texts of an invitation: how long it is still valid, its join link, and the message an
// owner sends to a new member.

#include "features/business/team_role.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kp {

/// The host of the product's web site, whose join page the app-link handler opens.
inline const QString kTeamJoinLinkHost = QStringLiteral("kalvorenplus.com");

/// "Süresi doldu" once past; "{0} gün geçerli" with whole days from one day on; "{0} dakika
/// geçerli" below one hour; "{0} saat geçerli" with whole hours otherwise.
QString inviteValidityText(const QDateTime &expiresAt, const QDateTime &now);
/// "https://<host>/kalvoren-plus/ekibe-katil?kod=<code>".
QString teamJoinLink(const QString &code);
/// The message that carries the invitation: business, role, link, code and validity.
QString teamInviteMessage(
    const QString &businessName, const TeamInvite &invite, const QDateTime &now);

/// The four steps of building a team (the team screen's guide and the dashboard card).
QStringList teamSetupSteps();

} // namespace kp
