#pragma once

#include <QTranslator>

namespace kp {

/// Lets QML write user texts as qsTr("Türkçe metin"): the Turkish text is the key and this
/// translator answers with the text of the current language. After a language change the
/// engine is asked to retranslate, so every qsTr binding is evaluated again.
class QmlTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
        int n) const override;
    bool isEmpty() const override { return false; }

    /// Installs one translator on the application (idempotent).
    static void install();
};

} // namespace kp
