/*
 * Turns two flags into translated texts for a screen's notice and its button, an empty string
 * meaning there is nothing to show.
 */
#include "features/customers/replaced_notice.h"

#include "core/translation_service.h"

namespace kp {

QString replacedNoticeText(bool replaced)
{
    return replaced ? translate(QStringLiteral("Bu kayıt başka bir cihazda değiştirildi"))
                    : QString();
}

QString replacedActionText(bool conflictWaits)
{
    return conflictWaits ? translate(QStringLiteral("Değişiklikleri incele")) : QString();
}

} // namespace kp
