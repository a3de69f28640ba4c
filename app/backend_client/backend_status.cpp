/*
 * Tells whether the current client has a backend and gives the hint on connecting one, looked up
 * anew at each call.
 */
#include "backend_client/backend_status.h"

#include "backend_client/backend_client.h"
#include "core/translation_service.h"

namespace kp {

bool BackendStatus::configured()
{
    return BackendClient::instance().isConfigured();
}

namespace {

// The Turkish text is itself the lookup key, shared by both readers below; a changed word here is
// a different key for the translations.
QString connectHintKey()
{
    return QStringLiteral(
        "Bu kurulumda sunucu tanımlı değil: defteriniz yalnızca bu bilgisayarda tutulur ve "
        "müşteri sınırı yoktur. Hesap açmak ve kayıtları cihazlar arasında taşımak için "
        "programı kendi sunucunuzun adresi ve anahtarıyla (SUPABASE_URL ve SUPABASE_ANON_KEY) "
        "başlatın.");
}

} // namespace

QString BackendStatus::connectHint()
{
    return translate(connectHintKey());
}

QString BackendStatus::connectHintIn(const QString &language)
{
    return TranslationService::instance().lookupText(connectHintKey(), language);
}

} // namespace kp
