#pragma once

// The desktop program learns from the backend which build is the newest, which is the oldest
// still allowed, and where the new installer is downloaded (table "uygulama_ayarlari", keys
// "windows_son_surum", "windows_asgari_surum", "windows_indirme_url"). The first answer that
// arrives is kept for the life of the process; a failed or slow read counts as up to date and
// is asked again by the next gate.
//
// The download address comes from outside, so only https on one of the allowed hosts (no user
// information, no other port) is ever opened; anything else opens the built-in download page.
// Hosts and page are settings (UPDATE_DOWNLOAD_HOSTS, UPDATE_DOWNLOAD_PAGE in the app's
// environment file) with the product's web site as default.
//
//   UpdateGateState { databaseProblemMode: true }   // QML: kind, dismissed, download()

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class BackendClient;
class Clock;

enum class GuncellemeDurumu { guncel, yeniSurumVar, zorunlu };

struct UpdateCheckResult
{
    GuncellemeDurumu kind = GuncellemeDurumu::guncel;
    std::optional<QString> downloadLink;
    bool operator==(const UpdateCheckResult &) const = default;
};

/// Where downloads may come from, and the page opened when the backend names none usable.
struct UpdateDownloadSettings
{
    QStringList allowedHosts;
    QString builtInPage;
    /// The product's web site, with and without "www.", and its Windows download page.
    static UpdateDownloadSettings defaults();
    /// The defaults, each replaced by the environment file's value where it sets one.
    static UpdateDownloadSettings fromEnvironment();
};

/// The whole number after the first "+" of the version text ("1.39.8+139" → 139); none
/// without a "+" or when the rest is not a whole number.
std::optional<int> currentBuildNumber(const QString &versionText);

/// The link text when it is an https address on an allowed host (compared in lower case),
/// without user information and on no port or 443; none otherwise.
std::optional<QString> validateDownloadUrl(
    const std::optional<QString> &text, const UpdateDownloadSettings &settings);

/// Below the minimum: required; below the newest: a newer build; else up to date. The link is
/// the validated one or the built-in page.
UpdateCheckResult decideUpdate(const QString &minimumText, int build, const QString &linkText,
    const QString &newestText, const UpdateDownloadSettings &settings);

class UpdateCheck
{
public:
    static constexpr qint64 kTimeoutMs = 6000;

    /// Null arguments stand for the process-wide client and clock, the app's version and the
    /// environment's download settings.
    explicit UpdateCheck(BackendClient *backend = nullptr, Clock *clock = nullptr,
        std::optional<QString> versionText = std::nullopt,
        std::optional<UpdateDownloadSettings> settings = std::nullopt);

    /// Never fails: no build number, no answer within kTimeoutMs, a read error or an odd
    /// answer all give the up-to-date result (not kept, so the next call asks again).
    QCoro::Task<UpdateCheckResult> checkForUpdate();

    /// The process-wide check (its cache lives as long as the process).
    static UpdateCheck &instance();

private:
    BackendClient *m_backend;
    Clock *m_clock;
    std::optional<QString> m_version;
    std::optional<UpdateDownloadSettings> m_settings;
    std::optional<UpdateCheckResult> m_cache;
};

/// The state of one update gate: it asks once when created and changes at most once.
class UpdateGateState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// "guncel", "yeniSurumVar" or "zorunlu".
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(bool dismissed READ dismissed NOTIFY changed)
    /// On the database error view: a banner for any newer build, never the blocking panel.
    Q_PROPERTY(bool databaseProblemMode READ databaseProblemMode WRITE setDatabaseProblemMode NOTIFY
            changed)
public:
    using Checker = std::function<QCoro::Task<UpdateCheckResult>()>;
    /// Opens the link outside the program; false when nothing could open it (no browser).
    using Opener = std::function<bool(const QString &link)>;

    explicit UpdateGateState(QObject *parent = nullptr);
    /// A gate over a given check and link opener (tests).
    UpdateGateState(Checker checker, Opener opener, QObject *parent = nullptr);

    QString kind() const;
    bool dismissed() const { return m_dismissed; }
    bool databaseProblemMode() const { return m_databaseProblemMode; }
    void setDatabaseProblemMode(bool on);
    UpdateCheckResult result() const { return m_result; }

    /// Asks the check (the QML gate calls it when it is shown). Once only.
    Q_INVOKABLE void start();
    /// Hides the banner for the life of this gate.
    Q_INVOKABLE void dismiss();
    /// Opens the download link in the browser; nothing without one. Answers what to tell the
    /// user when no browser took the link (the address to type in one), else an empty text.
    Q_INVOKABLE QString download();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> run();

    Checker m_checker;
    Opener m_opener;
    UpdateCheckResult m_result;
    bool m_started = false;
    bool m_dismissed = false;
    bool m_databaseProblemMode = false;
};

} // namespace kp
