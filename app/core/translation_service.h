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
// A feature's texts added later live in tables of their own ("en5_…", "en20_…", "en_…"),
// consulted after en4. For English the tables are consulted in the order en1, en2, en3, en4,
// the later tables, lang_en; the first that holds the key wins. A key found nowhere is shown
// as it is.
//
// translate() runs on database jobs and other workers while the UI thread may switch the
// language or add entries: the language and the tables are one immutable snapshot, swapped
// whole under a lock, so a reader sees either the old language with its texts or the new one.

#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariantList>

#include <array>
#include <memory>

namespace kp {

class TranslationService
{
public:
    static TranslationService &instance();

    /// The current language code ("tr" at start); set by the language state holder.
    QString currentLanguage() const;
    void setCurrentLanguage(const QString &code);

    /// The text for the key in the given language; never fails.
    QString lookupText(const QString &key, const QString &language) const;
    /// The text for the key in the current language, language and tables read together.
    QString lookupCurrent(const QString &key) const;

    /// Adds entries to a table (tests and features with generated texts).
    void addEntries(const QString &table, const QHash<QString, QString> &entries);

private:
    struct Tables
    {
        // en1..en4 in lookup order, then the features' later English tables, then the
        // language table's entries by language code.
        std::array<QHash<QString, QString>, 5> english;
        QHash<QString, QHash<QString, QString>> byLanguage;
    };

    TranslationService();
    void loadResourceTables();
    std::shared_ptr<const Tables> tables() const;
    static QString lookupIn(const Tables &tables, const QString &key, const QString &language);

    mutable QMutex m_mutex;
    QString m_language = QStringLiteral("tr");
    std::shared_ptr<const Tables> m_tables = std::make_shared<const Tables>();
};

/// Fills "{n}" with argument n (plain text form; an absent argument as "null"); a placeholder
/// without argument stays; replaced text is not scanned again.
QString fillPlaceholders(const QString &text, const QVariantList &arguments);

/// lookupText with the current language, then fillPlaceholders.
QString translate(const QString &key, const QVariantList &arguments = {});
inline QString translateKey(const QString &key)
{
    return translate(key);
}

/// One Turkish word can mean two things ("İptal": the button that cancels, and the state of
/// what was cancelled). The tables name the other meaning "İptal [durum]"; this looks that
/// entry up first and falls back to the plain key. In Turkish it answers the plain key.
QString translateAs(const QString &key, const QString &meaning, const QVariantList &arguments = {});
/// The entry of `key` in `meaning` in the current language, or an empty text where no table
/// names that meaning (the plain key's entry is then the answer).
QString lookupMeaning(const QString &key, const QString &meaning);

} // namespace kp
