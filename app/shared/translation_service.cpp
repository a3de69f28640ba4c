/*
 * Turns a Turkish key into the text of a language and fills its numbered placeholders. The
 * constructor reads the JSON tables from the resources and hands them to addEntries, the same way
 * in that later callers use. translate joins the two halves: lookupText picks the text, then
 * fillPlaceholders works on the result.
 */
#include "shared/translation_service.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace kp {

namespace {
int englishTableIndex(const QString &table)
{
    static const QStringList names = {QStringLiteral("en1"), QStringLiteral("en2"),
                                      QStringLiteral("en3"), QStringLiteral("en4")};
    // The position is also the table's rank in the lookup; -1 tells addEntries that the name is
    // not one of these.
    return names.indexOf(table);
}

QString argumentText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("null");
    return v.toString();
}
} // namespace

TranslationService &TranslationService::instance()
{
    static TranslationService service;
    return service;
}

TranslationService::TranslationService()
{
    loadResourceTables();
}

void TranslationService::loadResourceTables()
{
    QDirIterator it(QStringLiteral(":/Kalvoren"), {QStringLiteral("*.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("/i18n/")))
            files << path;
    }
    files.sort(); // a fixed order, so a key repeated within one table resolves the same way
    for (const QString &path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Content that does not parse, or whose root is not an object, gives an empty object, so
        // the file adds nothing.
        const QJsonObject obj = QJsonDocument::fromJson(f.readAll()).object();
        const QString base = path.section(QLatin1Char('/'), -1);
        // A name starting with en3_ gives en3, but one starting with lang_en_ gives lang_en,
        // because there the language code is the second part.
        const QString table = base.section(QLatin1Char('_'), 0, 0) == QLatin1String("lang")
                ? QStringLiteral("lang_") + base.section(QLatin1Char('_'), 1, 1)
                : base.section(QLatin1Char('_'), 0, 0);
        QHash<QString, QString> entries;
        for (auto e = obj.begin(); e != obj.end(); ++e)
            entries.insert(e.key(), e.value().toString());
        addEntries(table, entries);
    }
}

void TranslationService::addEntries(const QString &table, const QHash<QString, QString> &entries)
{
    QHash<QString, QString> *target = nullptr;
    const int idx = englishTableIndex(table);
    // For lang_en, mid(5) leaves en as the language code, and operator[] creates that language's
    // table on first use.
    if (idx >= 0)
        target = &m_english[idx];
    else if (table.startsWith(QLatin1String("lang_")))
        target = &m_languageTable[table.mid(5)];
    if (!target)
        return;
    // The first text for a key stays, so entries added later can fill gaps but not replace a
    // loaded text.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (!target->contains(it.key()))
            target->insert(it.key(), it.value());
}

QString TranslationService::lookupText(const QString &key, const QString &language) const
{
    if (language.isEmpty() || language == QLatin1String("tr"))
        return key;
    // Another language tries its own table first and falls through to the English ones for a key
    // it lacks.
    if (language != QLatin1String("en")) {
        const auto table = m_languageTable.constFind(language);
        if (table != m_languageTable.cend()) {
            const auto hit = table->constFind(key);
            if (hit != table->cend())
                return *hit;
        }
    }
    for (const auto &table : m_english) {
        const auto hit = table.constFind(key);
        if (hit != table.cend())
            return *hit;
    }
    const auto en = m_languageTable.constFind(QStringLiteral("en"));
    if (en != m_languageTable.cend()) {
        const auto hit = en->constFind(key);
        if (hit != en->cend())
            return *hit;
    }
    return key;
}

QString fillPlaceholders(const QString &text, const QVariantList &arguments)
{
    static const QRegularExpression pattern(QStringLiteral("\\{(\\d+)\\}"));
    if (!text.contains(QLatin1Char('{')))
        return text;
    QString out;
    out.reserve(text.size());
    // End of the part already copied. With "{0} / {2}" and the single argument 5, the loop writes
    // 5, then " / ", then {2} unchanged, as index 2 is out of range.
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        bool ok = false;
        const qlonglong n = m.captured(1).toLongLong(&ok);
        // ok is false when the digits overflow qlonglong; such a placeholder is also kept as
        // written.
        if (ok && n < arguments.size())
            out += argumentText(arguments.at(n));
        else
            out += m.captured(0);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString translate(const QString &key, const QVariantList &arguments)
{
    const auto &service = TranslationService::instance();
    return fillPlaceholders(service.lookupText(key, service.currentLanguage()), arguments);
}

} // namespace kp
