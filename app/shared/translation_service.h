#pragma once

// Every user-visible text is written in Turkish where it is used; that text is the key.
// TranslationService turns a key into the text of the current language and fills its
// positional placeholders "{0}", "{1}", ...
//
// The English texts ship as JSON tables in the app's resources, one file per feature:
// <feature>/i18n/<table>_<feature>.json, where <table> is one of
//   en1     failure and validation messages of the services
//   en2     the privacy policy's titles and paragraphs
//   en3     screen texts of the features
//   en4     sign-in, onboarding, sector names and home-screen texts
//   lang_en the general screen texts of the language table's "en" entry
// For English the tables are consulted in the order en1, en2, en3, en4, lang_en; the first
// that holds the key wins. A key found nowhere is shown as it is.

#include <QHash>
#include <QString>
#include <QVariantList>

#include <array>

namespace kp {

class TranslationService
{
public:
    static TranslationService &instance();

    /// The current language code ("tr" at start); set by the language state holder.
    QString currentLanguage() const { return m_language; }
    void setCurrentLanguage(const QString &code) { m_language = code; }

    /// The text for the key in the given language; never fails.
    QString lookupText(const QString &key, const QString &language) const;

    /// Adds entries to a table (tests and features with generated texts).
    void addEntries(const QString &table, const QHash<QString, QString> &entries);

private:
    TranslationService();
    void loadResourceTables();

    QString m_language = QStringLiteral("tr");
    // en1..en4 in lookup order, then the language table's entries by language code.
    std::array<QHash<QString, QString>, 4> m_english;
    QHash<QString, QHash<QString, QString>> m_languageTable;
};

/// Fills "{n}" with argument n (plain text form; an absent argument as "null"); a placeholder
/// without argument stays; replaced text is not scanned again.
QString fillPlaceholders(const QString &text, const QVariantList &arguments);

/// lookupText with the current language, then fillPlaceholders.
QString translate(const QString &key, const QVariantList &arguments = {});
inline QString translateKey(const QString &key) { return translate(key); }

} // namespace kp
