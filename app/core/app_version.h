#pragma once

// The app's version text, one constant shared by the error records, the update check, the
// diagnostics and the platform record.

#include <QString>

namespace kp {

/// "1.39.8+139"
inline QString appVersionText()
{
    return QStringLiteral("1.39.8+139");
}

} // namespace kp
