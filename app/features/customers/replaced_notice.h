#pragma once

// The notice a customer screen shows at its top while its record was replaced by another
// computer's version: the customer page and the customer edit form say it alike.

#include <QString>

namespace kp {

/// "Bu kayıt başka bir cihazda değiştirildi" while `replaced`; empty otherwise (no notice).
QString replacedNoticeText(bool replaced);

/// "Değişiklikleri incele", the way to the conflicts screen, while a change of this computer
/// that the other version replaced waits for review there; empty otherwise (no button).
QString replacedActionText(bool conflictWaits);

} // namespace kp
