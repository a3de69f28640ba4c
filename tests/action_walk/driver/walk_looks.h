#pragma once

// What the walk judges on every state it shows (a route's screen, a dialog a press opened):
//   - each visible text against what is drawn behind it in the window's picture (4.5:1, 3:1
//     for large and bold text), in the look the walk runs in;
//   - no tooltip drawn for an item that is not shown (one left over a page opened above it);
//   - each visible text against the app's translation tables: in Turkish no text that only an
//     English translation reads ("Dashboard" left untranslated), in English no Turkish source
//     text that has an English translation ("Müşteri" left in an English sentence).
// Names, amounts and other user data are no entries of the tables and so are never judged:
// only a text that is a whole entry (or fills an entry's pattern around its "{0}") counts.
// With KP_WALK_SHOTS naming a folder, each judged state's picture is saved there.

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

class QQuickItem;
class QQuickWindow;

namespace kp::walk {

class LookJudge
{
public:
    /// The walk's language ("tr" or "en"); reads the tables the program loaded.
    explicit LookJudge(QString language);
    /// The same over the given English table (Turkish source text to English), for a test.
    LookJudge(QString language, const QHash<QString, QString> &english);

    /// The faults of the state shown now under `scope` (the top dialog's item or the window's
    /// content), one line each, named by `where`.
    QStringList judge(QQuickWindow *window, QQuickItem *scope, const QString &where);
    /// How many states were judged and how many pictures saved.
    int judged() const { return m_judged; }

    /// The language fault of one shown text, or empty: what a test of the rule calls.
    QString languageFault(const QString &shown) const;

private:
    struct Pattern
    {
        QRegularExpression match;
        /// The entry's Turkish source text, and the text the pattern was made of.
        QString source;
        QString text;
    };
    void readTables();
    void index();
    /// The text is a whole entry of the other language only.
    bool foreignEntry(const QString &text) const;

    QString m_language;
    /// Turkish source texts and their English translations.
    QHash<QString, QString> m_english;
    /// English texts that are a translation and no Turkish source text themselves.
    QSet<QString> m_englishOnly;
    /// Entries with placeholders, as patterns over a whole shown text, in the language the
    /// walk must not show (English patterns in a Turkish walk, Turkish ones in an English walk).
    std::vector<Pattern> m_foreignPatterns;
    /// Entries with placeholders in the walk's own language: what fills their "{n}" must not
    /// be a whole text of the other language ("Müşteri updated").
    std::vector<Pattern> m_ownPatterns;
    QString m_shots;
    int m_judged = 0;
};

} // namespace kp::walk
