/*
 * Turns a session state into text by using the enum value as an index into a fixed name table.
 */
#include "features/auth/auth_status.h"

#include <array>

namespace kp {

QString authStatusKey(AuthStatus status)
{
    // The names stand in the enum's order: emailNotVerified has the value 4 and picks the fifth.
    static const std::array<QString, 6> names = {u"initial"_qs,         u"loading"_qs,
                                                 u"authenticated"_qs,   u"unauthenticated"_qs,
                                                 u"emailNotVerified"_qs, u"error"_qs};
    return names[size_t(status)];
}

QString toString(AuthStatus status)
{
    return u"AuthStatus."_qs + authStatusKey(status);
}

} // namespace kp
