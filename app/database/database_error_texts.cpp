/*
 * Turns the name of a database error kind into the translated text shown for it and into its
 * support code; both go through the same name lookup, so they agree on the kind.
 */
#include "database/database_error_texts.h"

#include "core/translation_service.h"
#include "database/defter_hatasi.h"

namespace kp::db {

namespace {
DefterHatasi kindOf(const QString &name)
{
    // A name that matches no kind falls back to acilamadi, so callers get an answer for every
    // string.
    return defterHatasiFromName(name).value_or(DefterHatasi::acilamadi);
}
} // namespace

DatabaseErrorTexts::DatabaseErrorTexts(QObject *parent)
    : QObject(parent)
{ }

QString DatabaseErrorTexts::message(
    const QString &kindName, const QString &unwritableFolder, const QString &unwritableFile) const
{
    // The folder is tested before the file: with both given, only the folder is named, and
    // kindName is ignored.
    if (!unwritableFolder.isEmpty())
        return translate(QStringLiteral("Defterin klasörüne yazılamıyor: {0}. Bu klasöre yazma "
                                        "izni verilmeden defter açılamaz; izni düzeltip Tekrar "
                                        "Dene'ye basın."),
            { unwritableFolder });
    if (!unwritableFile.isEmpty())
        return translate(QStringLiteral("Defter dosyasına yazılamıyor: {0}. Bu dosyaya yazma "
                                        "izni verilmeden defter açılamaz; izni düzeltip Tekrar "
                                        "Dene'ye basın."),
            { unwritableFile });
    return translate(messageKey(kindOf(kindName)));
}

QString DatabaseErrorTexts::supportCode(const QString &kindName) const
{
    // The db:: is needed: unqualified, the name would find this one-argument member, which hides
    // the namespace's function.
    return db::supportCode(kindOf(kindName));
}

} // namespace kp::db
