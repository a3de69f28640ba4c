#include "core/tr.h"

#include "core/qml_translator.h"
#include "core/translation_service.h"

#include <QQmlEngine>

namespace kp {

Tr::Tr(QObject *parent)
    : QObject(parent)
{
    QmlTranslator::install();
}

QString Tr::language() const
{
    return TranslationService::instance().currentLanguage();
}

QString Tr::t(const QString &key, const QVariantList &args) const
{
    return translate(key, args);
}

QString Tr::fill(const QString &text, const QVariantList &args) const
{
    return fillPlaceholders(text, args);
}

void Tr::setLanguage(const QString &code)
{
    if (code == language())
        return;
    TranslationService::instance().setCurrentLanguage(code);
    if (auto *engine = qmlEngine(this))
        engine->retranslate();
    emit languageChanged();
}

} // namespace kp
