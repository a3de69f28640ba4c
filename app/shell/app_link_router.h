#pragma once

// Requests from outside the program that open a place in it: app links ("kalvorenplus://…" or
// the product's web site, e.g. "https://kalvorenplus.com/kalvoren-plus/ekibe-katil?kod=…"),
// shortcut actions, and the payloads of notification and push taps. The router turns each into
// a shortcut action or a notification target and opens the matching route.
//
// A request may come before start-up has finished, before the navigator exists or while nobody
// is signed in: the router then holds it (one action and one target at a time, a newer one
// replacing an older one) and runs it once the navigator is ready and the user is in. Every
// navigation runs after the current frame, and what it depends on (the navigator, the sign-in,
// the business) is checked when it runs, not when the request came.
//
// A link is outside input. It is read strictly: only the program's own scheme and https on
// the product's web host are links at all, a link longer than kMaxLinkLength is dropped, a
// value of the wrong form is never coerced (an invitation code that is not 8 letters or digits
// is absent), and nothing of a link reaches SQL, a file path or a command.
//
//   AppLinkRouter::instance().linkArrived(*parseAppLink(argument));

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class Router;

/// The longest text taken as a link.
inline constexpr int kMaxLinkLength = 2048;

/// The program's own link scheme.
inline const QString kAppLinkScheme = QStringLiteral("kalvorenplus");

/// The text as one of the program's links: the program's scheme with a host, or an https link
/// to the product's web host (with or without "www.", no user information, no other port).
/// None for anything else: another scheme, another host, an empty or over-long text, a text that
/// does not parse.
std::optional<QUrl> parseAppLink(const QString &text);

/// The shortcut action a link asks for: for https the last of at least two path segments
/// (through the alias table, "veresiye-ekle" → "add-credit"), "dashboard" for fewer; for the
/// program's scheme the host.
QString linkToAction(const QUrl &link);

/// The link's "kod" query value, or its "code" when that is missing, in capitals; none when
/// missing, empty or undecodable.
std::optional<QString> codeFromLink(const QUrl &link);

/// Where a shortcut action leads.
struct ShortcutRoute
{
    QString route;
    /// Invalid for none.
    QVariant argument;
};

/// The route of a shortcut action, for a wholesale or retail business; none for "dashboard",
/// "voice-credit" (which first asks the shortcut recorder) and unknown actions.
std::optional<ShortcutRoute> shortcutRoute(const QString &action, bool wholesale);

/// Notification targets the router knows: "kurulum", "ilk_musteri", "ilk_islem", "ilk_kayit"
/// and the feature targets ("ozellik_sesli", …).
bool isKnownNotificationTarget(const QString &target);

/// What decides where a notification target leads.
struct TargetContext
{
    bool authenticated = false;
    bool businessListEmpty = true;
    bool hasCurrentBusiness = false;
    bool wholesale = false;
};

/// The route a known target opens: "/login" without a sign-in; "/business-setup" for
/// "kurulum" or no business; "/business-selection" without a current business; the feature's
/// route; "/customers/add" for the first customer or record; else the first order or quick
/// entry.
QString targetRoute(const QString &target, const TargetContext &context);

class AppLinkRouter : public QObject
{
    Q_OBJECT
public:
    /// What the router reads and starts of the rest of the program.
    struct Ports
    {
        /// The app's navigator while a view shows it; null before.
        std::function<Router *()> navigator;
        std::function<bool()> navigatorReady;
        std::function<bool()> authenticated;
        std::function<bool()> hasCurrentBusiness;
        std::function<bool()> businessListEmpty;
        /// The current business works as a travelling wholesaler.
        std::function<bool()> wholesale;
        /// The backend client holds a sign-in session.
        std::function<bool()> hasSession;
        /// Keeps an invitation code for a later sign-in; forgets it.
        std::function<void(QString)> storeJoinCode;
        std::function<void()> clearJoinCode;
        /// The kept invitation code while it is still valid.
        std::function<std::optional<QString>()> storedJoinCode;
        /// Stops a recording a home-screen shortcut started; true when one was running.
        std::function<QCoro::Task<bool>()> stopShortcutRecording;
        std::function<void(QString name, QVariantMap parameters)> logEvent;
        /// Runs work after the current frame.
        std::function<void(std::function<void()>)> afterFrame;
        /// Waits before the second read of a kept invitation code.
        std::function<QCoro::Task<void>(int ms)> delay;
    };

    /// The program's router over the process-wide holders.
    static AppLinkRouter &instance();

    explicit AppLinkRouter(Ports ports, QObject *parent = nullptr);
    ~AppLinkRouter() override;

    /// Starts listening for the navigator's readiness. Idempotent.
    void start();
    /// Stops listening; held work stays.
    void stop();

    /// A link from the command line, a second start or a notification.
    void linkArrived(const QUrl &link);
    /// A link of the program that lacks what it needs (a recovery link without its code): the
    /// link error page, at once or once the navigator is ready.
    void showInvalidLink();
    /// Runs the held action once the navigator is ready.
    void processPendingLink();
    /// The tap handler of local notifications.
    void handleNotificationPayload(const QString &payload);
    /// Opens a notification target, or holds it until start-up has finished.
    void openTargetRoute(const QString &target);
    /// A push message that opened the program (its "tip").
    void handlePushOpened(const QVariantMap &data);
    /// Sends a signed-out user from a reminder to the sign-up.
    void openSignUpFromReminder();
    /// The navigator's readiness changed.
    void onNavigatorReady();

    std::optional<QString> pendingAction() const { return m_pendingAction; }
    std::optional<QString> pendingJoinCode() const { return m_pendingJoinCode; }
    std::optional<QString> pendingTarget() const { return m_pendingTarget; }

private:
    void runShortcutAction(const QUrl &link, const QString &action);
    QCoro::Task<void> performShortcutAction(QPointer<Router> navigator, QString action);
    QCoro::Task<void> takeStoredJoinCode();
    void queue(std::function<void()> work);
    bool wholesale() const;

    Ports m_ports;
    QMetaObject::Connection m_readiness;
    bool m_started = false;
    std::optional<QString> m_pendingAction;
    std::optional<QString> m_pendingJoinCode;
    std::optional<QString> m_pendingTarget;
    bool m_pendingInvalidLink = false;
};

} // namespace kp
