#pragma once

// The app's environment file: the backend's address and public key (SUPABASE_URL,
// SUPABASE_ANON_KEY), one KEY=VALUE per line. It ships among the app's assets as ".env";
// the repository holds only ".env.example" with empty values, which is read when no ".env"
// was built in. Empty values are valid and mean "no backend": the program then works on this
// computer only. No key is ever written into the code.

#include <QHash>
#include <QString>
#include <QStringList>

namespace kp {

class EnvFile
{
public:
    /// The process-wide environment, read by the start-up sequence.
    static EnvFile &instance();

    /// The asset paths tried in order: the real file, then the example.
    static QStringList assetCandidates();

    /// Reads the first file of the list that exists; throws ShellError when none can be read.
    /// A file read before stays loaded only when the new read succeeds. When the process
    /// environment sets both backend values (SUPABASE_URL and SUPABASE_ANON_KEY, non-empty),
    /// they take the file's place: a developer's or a shop's own backend is reached without
    /// building the program again.
    void load(const QStringList &candidates = assetCandidates());
    /// Takes the entries from text: blank lines and lines starting with "#" are skipped, a
    /// leading "export " is dropped, the value is trimmed and one pair of surrounding quotes
    /// removed.
    void loadFromText(const QString &text);

    bool isLoaded() const { return m_loaded; }
    /// The value of a key, the empty text when absent; throws ShellError when nothing is loaded.
    QString value(const QString &key) const;
    /// The path of the file that was read (empty for loadFromText).
    QString sourcePath() const { return m_source; }

private:
    void applyEnvironment();

    bool m_loaded = false;
    QString m_source;
    QHash<QString, QString> m_values;
};

} // namespace kp
