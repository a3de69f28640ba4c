/*
 * Loads translation tables from the app's JSON resources, then answers text lookups and fills
 * numbered placeholders. Building the singleton reads the files, and addEntries merges each one
 * into a new snapshot of the tables. A lookup takes the snapshot under the mutex and searches it
 * after unlocking, so readers don't hold up a writer while they search. The free functions at the
 * end build on lookupCurrent: translate adds the arguments, and translateAs tries an entry for a
 * specific meaning first.
 */
#include "core/translation_service.h"

#include "core/language_change.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace kp {

namespace {
/// en1..en4 in their lookup order; every later English table of a feature ("en", "en5",
/// "en20", …) after them, so a feature's own table is read rather than dropped.
int englishTableIndex(const QString &table)
{
    static const QStringList names = { QStringLiteral("en1"), QStringLiteral("en2"),
        QStringLiteral("en3"), QStringLiteral("en4") };
    const int listed = int(names.indexOf(table));
    if (listed >= 0)
        return listed;
    static const QRegularExpression later(QStringLiteral("^en[0-9]*$"));
    // All later tables share the slot after the four listed ones: "en3" gives 2, "en" and "en20"
    // both give 4, and "lang_en" gives -1.
    return later.match(table).hasMatch() ? int(names.size()) : -1;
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
    // The first call builds the service and so reads all the tables; C++ makes other threads
    // calling meanwhile wait until that is done.
    static TranslationService service;
    return service;
}

TranslationService::TranslationService()
{
    loadResourceTables();
}

void TranslationService::loadResourceTables()
{
    QDirIterator it(QStringLiteral(":/Kalvoren"), { QStringLiteral("*.json") }, QDir::Files,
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
        // Malformed JSON yields an empty object, so such a file adds no entries and loading goes
        // on.
        const QJsonObject obj = QJsonDocument::fromJson(f.readAll()).object();
        const QString base = path.section(QLatin1Char('/'), -1);
        // The table name is the part before the first underscore, or the first two parts for
        // language tables: "en3_sales.json" gives "en3", "lang_de_sales.json" gives "lang_de".
        QString table = base.section(QLatin1Char('_'), 0, 0) == QLatin1String("lang")
            ? QStringLiteral("lang_") + base.section(QLatin1Char('_'), 1, 1)
            : base.section(QLatin1Char('_'), 0, 0);
        // The English tables of later features ("en", "en5", "en20" …) join the English
        // language table, which is read after en1..en4; without this their texts never showed.
        static const QRegularExpression laterEnglish(QStringLiteral("^en\\d*$"));
        if (englishTableIndex(table) < 0 && laterEnglish.match(table).hasMatch())
            table = QStringLiteral("lang_en");
        QHash<QString, QString> entries;
        for (auto e = obj.begin(); e != obj.end(); ++e)
            entries.insert(e.key(), e.value().toString());
        addEntries(table, entries);
    }
}

QString TranslationService::currentLanguage() const
{
    QMutexLocker lock(&m_mutex);
    return m_language;
}

void TranslationService::setCurrentLanguage(const QString &code)
{
    // Runs before the switch and without the mutex, while lookups still answer in the old
    // language.
    LanguageChange::instance().prepare(code);
    {
        QMutexLocker lock(&m_mutex);
        m_language = code;
    }
    // Outside the lock: holders that follow the language call translate() while they hear it.
    LanguageChange::instance().announce(code);
}

std::shared_ptr<const TranslationService::Tables> TranslationService::tables() const
{
    QMutexLocker lock(&m_mutex);
    return m_tables;
}

// Merges entries without overwriting: a key already in the target table keeps its text, so the
// earlier call wins. Table names that are neither English nor prefixed "lang_" are ignored.
void TranslationService::addEntries(const QString &table, const QHash<QString, QString> &entries)
{
    const int idx = englishTableIndex(table);
    if (idx < 0 && !table.startsWith(QLatin1String("lang_")))
        return;
    // Readers keep the snapshot they took; the new one replaces it whole.
    QMutexLocker lock(&m_mutex);
    // Copying and swapping happen under one lock, otherwise two concurrent calls could start from
    // the same snapshot and one would lose its entries. The QHash members are implicitly shared,
    // so only the table being changed is really duplicated.
    auto next = std::make_shared<Tables>(*m_tables);
    // The 5 skips "lang_", so "lang_de" lands under "de".
    QHash<QString, QString> &target
        = idx >= 0 ? next->english[idx] : next->byLanguage[table.mid(5)];
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (!target.contains(it.key()))
            target.insert(it.key(), it.value());
    m_tables = std::move(next);
}

QString TranslationService::lookupText(const QString &key, const QString &language) const
{
    return lookupIn(*tables(), key, language);
}

QString TranslationService::lookupCurrent(const QString &key) const
{
    std::shared_ptr<const Tables> snapshot;
    QString language;
    {
        QMutexLocker lock(&m_mutex);
        snapshot = m_tables;
        language = m_language;
    }
    return lookupIn(*snapshot, key, language);
}

QString TranslationService::lookupIn(
    const Tables &tables, const QString &key, const QString &language)
{
    if (language.isEmpty() || language == QLatin1String("tr"))
        return key;
    // English skips this step because its "en" language table must come after the numbered tables;
    // other languages fall through to English when they lack the key.
    if (language != QLatin1String("en")) {
        const auto table = tables.byLanguage.constFind(language);
        if (table != tables.byLanguage.cend()) {
            const auto hit = table->constFind(key);
            if (hit != table->cend())
                return *hit;
        }
    }
    for (const auto &table : tables.english) {
        const auto hit = table.constFind(key);
        if (hit != table.cend())
            return *hit;
    }
    const auto en = tables.byLanguage.constFind(QStringLiteral("en"));
    if (en != tables.byLanguage.cend()) {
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
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        bool ok = false;
        const qlonglong n = m.captured(1).toLongLong(&ok);
        // An index beyond the list, or one too large for qlonglong, leaves the placeholder as
        // written. Appending to a separate output keeps inserted text unscanned: "{0}-{1}" with
        // "{1}" and "x" gives "{1}-x".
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
    return fillPlaceholders(TranslationService::instance().lookupCurrent(key), arguments);
}

QString lookupMeaning(const QString &key, const QString &meaning)
{
    if (meaning.isEmpty())
        return {};
    const QString qualified = key + QStringLiteral(" [") + meaning + u']';
    const QString text = TranslationService::instance().lookupCurrent(qualified);
    // A lookup that finds nothing returns its own key, so equality means no entry exists. Turkish
    // always ends here, which sends translateAs to the plain key.
    return text == qualified ? QString() : text;
}

QString translateAs(const QString &key, const QString &meaning, const QVariantList &arguments)
{
    const QString qualified = lookupMeaning(key, meaning);
    return qualified.isEmpty() ? translate(key, arguments) : fillPlaceholders(qualified, arguments);
}

} // namespace kp
