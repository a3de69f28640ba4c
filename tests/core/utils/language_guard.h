#pragma once

#include "core/translation_service.h"

namespace kp::test {

/// Sets the translation language for one test and restores Turkish afterwards.
class LanguageGuard
{
public:
    explicit LanguageGuard(const QString &code)
    {
        TranslationService::instance().setCurrentLanguage(code);
    }
    ~LanguageGuard() { TranslationService::instance().setCurrentLanguage(QStringLiteral("tr")); }
};

} // namespace kp::test
