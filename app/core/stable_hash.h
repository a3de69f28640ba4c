#pragma once

// The notification id made from a text: h := (h × 31 + c) mod 2^31 over its UTF-16 code
// units, from 0. Equal texts give equal ids, every id is a valid non-negative 32-bit one
// ("abc" → 96354, "" → 0), so a later notification about the same thing replaces the earlier.

#include <QString>

namespace kp {

inline int stableStringHash(const QString &text)
{
    quint64 h = 0;
    for (const QChar c : text)
        h = (h * 31 + c.unicode()) % (quint64(1) << 31);
    return int(h);
}

} // namespace kp
