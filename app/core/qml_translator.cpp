#include "core/qml_translator.h"

#include "core/translation_service.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace kp {

QString QmlTranslator::translate(
    const char *, const char *sourceText, const char *disambiguation, int) const
{
    const QString key = QString::fromUtf8(sourceText);
    const auto &service = TranslationService::instance();
    // One Turkish word can mean two things ("Ara": call, and search): qsTr("Ara", "telefon")
    // is looked up as "Ara [telefon]" first, so each meaning has its own English entry.
    if (disambiguation && *disambiguation) {
        const QString text = lookupMeaning(key, QString::fromUtf8(disambiguation));
        if (!text.isEmpty())
            return text;
    }
    const QString text = service.lookupText(key, service.currentLanguage());
    return text == key ? QString() : text;
}

void QmlTranslator::install()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // The QML engine may load the app module on its loader thread; the translator belongs to
    // the application's thread.
    QMetaObject::invokeMethod(app, [app] {
        static QmlTranslator *translator = nullptr;
        if (translator)
            return;
        translator = new QmlTranslator(app);
        QCoreApplication::installTranslator(translator);
    });
}

} // namespace kp
