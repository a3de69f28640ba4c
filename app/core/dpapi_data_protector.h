#pragma once

// Windows data protection (CryptProtectData / CryptUnprotectData) for the current Windows user:
// no machine-wide flag, never a dialog (CRYPTPROTECT_UI_FORBIDDEN). Built on Windows only.

#include "core/data_protector.h"

#include <QtGlobal>

#ifdef Q_OS_WIN

namespace kp {

class DpapiDataProtector : public DataProtector
{
public:
    QByteArray protect(const QByteArray &data, const QByteArray &entropy) const override;
    QByteArray unprotect(const QByteArray &protectedData, const QByteArray &entropy) const override;
};

} // namespace kp

#endif
