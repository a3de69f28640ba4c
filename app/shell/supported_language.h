#pragma once

#include <QString>

namespace kp {

/// A language the app can show: its code, its English name and its name in itself.
struct SupportedLanguage
{
    QString code;
    QString name;
    QString nativeName;
};

} // namespace kp
