/*
 * Turns app links, notification payloads and push data into pages on the navigator. Input passes
 * through pure functions that check it and choose a route, then through the router object, which
 * decides when to push. What arrives before the navigator is ready is kept in the pending members,
 * one slot of each kind, and onNavigatorReady() replays them. That replay depends on start()
 * having been called. Session, business, storage and timing are reached through the ports, so the
 * decisions here do not depend on where those come from.
 */
#include "shell/app_link_router.h"

#include "backend_client/backend_client.h"
#include "core/analytics_service.h"
#include "core/background_task.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/state_holders.h"
#include "features/auth/auth_controller.h"
#include "features/business/business_mode.h"
#include "features/business/business_service.h"
#include "features/business/team_invite_text.h"
#include "features/business/team_join.h"
#include "shell/routes/router.h"

#include <QHash>
#include <QTimer>
#include <QUrlQuery>

namespace kp {

namespace {

// Both link forms come to this value: the app scheme carries it as its host, and the web path's
// last segment is mapped to it by pathAliases(). Later code compares against it to treat joining
// apart from the other actions.
const QString kJoinAction = QStringLiteral("ekip-katil");

bool isProductHost(const QString &host)
{
    const QString h = host.toLower();
    return h == kTeamJoinLinkHost || h == QStringLiteral("www.") + kTeamJoinLinkHost;
}

// Maps the last path segment of a web link to an action name. A segment missing here is used as
// the action unchanged, so "find" needs no entry.
const QHash<QString, QString> &pathAliases()
{
    static const QHash<QString, QString> aliases {
        { QStringLiteral("veresiye-ekle"), QStringLiteral("add-credit") },
        { QStringLiteral("musteriler"), QStringLiteral("customers") },
        { QStringLiteral("barkod"), QStringLiteral("barcode-scan") },
        { QStringLiteral("sesli-veresiye"), QStringLiteral("voice-credit") },
        { QStringLiteral("sesli-satis"), QStringLiteral("voice-cash-sales") },
        { QStringLiteral("ekibe-katil"), kJoinAction },
    };
    return aliases;
}

// Serves twice: targetRoute() takes the page from it, and isKnownNotificationTarget() uses its
// keys as the list of accepted names. A new entry therefore takes effect in both.
const QHash<QString, QString> &featureTargets()
{
    static const QHash<QString, QString> targets {
        { QStringLiteral("ozellik_sesli"), QStringLiteral("/voice-credit/advanced") },
        { QStringLiteral("ozellik_fotograf"), QStringLiteral("/ocr/capture") },
        { QStringLiteral("ozellik_kasa"), QStringLiteral("/cash-register") },
        { QStringLiteral("ozellik_gun_sonu"), QStringLiteral("/reports/bugunu-kapat") },
        { QStringLiteral("ozellik_hatirlatma"), QStringLiteral("/customers") },
        { QStringLiteral("ozellik_stok"), QStringLiteral("/products") },
        { QStringLiteral("ozellik_rota"), QStringLiteral("/orders/route-day") },
    };
    return targets;
}

/// The link's invitation code when it has the code's form; a value of another form is absent,
/// never coerced.
std::optional<QString> joinCodeOf(const QUrl &link)
{
    const std::optional<QString> code = codeFromLink(link);
    return code ? normalizeInviteCode(*code) : std::nullopt;
}

} // namespace

// The gate for text from outside: an over-long text, a malformed URL or one with user information
// gives nullopt. An app-scheme link must have a host, because linkToAction() reads the action from
// it. A web link must use https on the product host.
std::optional<QUrl> parseAppLink(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxLinkLength)
        return std::nullopt;
    const QUrl link(trimmed, QUrl::StrictMode);
    if (!link.isValid() || !link.userInfo().isEmpty())
        return std::nullopt;
    const QString scheme = link.scheme().toLower();
    if (scheme == kAppLinkScheme)
        return link.host().isEmpty() ? std::nullopt : std::optional<QUrl>(link);
    // port() is -1 when the link names no port, so both the implicit and the written 443 pass,
    // while 8443 does not.
    if (scheme == QStringLiteral("https") && isProductHost(link.host())
        && (link.port() == -1 || link.port() == 443))
        return link;
    return std::nullopt;
}

QString linkToAction(const QUrl &link)
{
    if (link.scheme().toLower() == QStringLiteral("https")) {
        const QStringList segments = link.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // A web action needs a segment in front of it: "/x/musteriler" gives "customers", while
        // "/x" alone gives "dashboard", which opens no page.
        if (segments.size() < 2)
            return QStringLiteral("dashboard");
        return pathAliases().value(segments.last(), segments.last());
    }
    return link.host();
}

std::optional<QString> codeFromLink(const QUrl &link)
{
    if (!link.hasQuery())
        return std::nullopt;
    const QUrlQuery query(link);
    // The first key that is present decides, even when its value is empty: "?kod=&code=ab1" gives
    // nothing, while "?code=ab1" gives "AB1".
    for (const QString &key : { QStringLiteral("kod"), QStringLiteral("code") }) {
        if (!query.hasQueryItem(key))
            continue;
        const QString value = query.queryItemValue(key, QUrl::FullyDecoded);
        if (value.isEmpty())
            return std::nullopt;
        return value.toUpper();
    }
    return std::nullopt;
}

// Two actions depend on the kind of business and are handled before the table; the rest have a
// fixed route. An unknown action gives nullopt, and so does "voice-credit", which
// performShortcutAction() deals with itself.
std::optional<ShortcutRoute> shortcutRoute(const QString &action, bool wholesale)
{
    static const QHash<QString, QString> plain {
        { QStringLiteral("voice-cash-sales"), QStringLiteral("/voice-cash-sales") },
        { QStringLiteral("barcode-scan"), QStringLiteral("/barcode/transaction") },
        { QStringLiteral("price-check"), QStringLiteral("/barcode/price-check") },
        { QStringLiteral("find"), QStringLiteral("/find") },
        { QStringLiteral("customers"), QStringLiteral("/customers") },
        { QStringLiteral("add-customer"), QStringLiteral("/customers/add") },
        { QStringLiteral("quick-entry"), QStringLiteral("/transactions/quick") },
        { QStringLiteral("receivables"), QStringLiteral("/transactions/receivables") },
        { QStringLiteral("add-product"), QStringLiteral("/products/add") },
        { QStringLiteral("cash-register"), QStringLiteral("/cash-register") },
        { QStringLiteral("order-form"), QStringLiteral("/orders/form") },
        { QStringLiteral("route-day"), QStringLiteral("/orders/route-day") },
        { QStringLiteral("team"), QStringLiteral("/settings/team") },
    };
    if (action == QStringLiteral("voice-widget"))
        return ShortcutRoute { QStringLiteral("/voice-credit/advanced"),
            QVariantMap { { QStringLiteral("asOrder"), wholesale } } };
    if (action == QStringLiteral("add-credit"))
        return ShortcutRoute { wholesale ? QStringLiteral("/transactions/credit-options")
                                         : QStringLiteral("/transactions/quick"),
            {} };
    const auto found = plain.constFind(action);
    if (found == plain.constEnd())
        return std::nullopt;
    return ShortcutRoute { *found, {} };
}

// Callers must ask this before openTargetRoute(): targetRoute() has a default page and would send
// an unknown name there instead of refusing it.
bool isKnownNotificationTarget(const QString &target)
{
    static const QStringList firstSteps { QStringLiteral("kurulum"), QStringLiteral("ilk_musteri"),
        QStringLiteral("ilk_islem"), QStringLiteral("ilk_kayit") };
    return firstSteps.contains(target) || featureTargets().contains(target);
}

// The checks run from the most basic need upwards, so a target is reached only when the user can
// use it. For "ozellik_stok" a signed-out user gets "/login", one with no business
// "/business-setup", one with none chosen "/business-selection", and the rest "/products".
QString targetRoute(const QString &target, const TargetContext &c)
{
    if (!c.authenticated)
        return QStringLiteral("/login");
    if (target == QStringLiteral("kurulum") || c.businessListEmpty)
        return QStringLiteral("/business-setup");
    if (!c.hasCurrentBusiness)
        return QStringLiteral("/business-selection");
    if (const auto feature = featureTargets().constFind(target); feature != featureTargets().cend())
        return *feature;
    if (target == QStringLiteral("ilk_musteri") || target == QStringLiteral("ilk_kayit"))
        return QStringLiteral("/customers/add");
    // Reached by "ilk_islem", the one known target without a branch of its own.
    return c.wholesale ? QStringLiteral("/orders/form") : QStringLiteral("/transactions/quick");
}

// ---------------------------------------------------------------------------------------------

AppLinkRouter &AppLinkRouter::instance()
{
    // Each port looks its value up when called, not when the router is built, so a sign-in or a
    // change of business shows in the next decision.
    static AppLinkRouter *router = [] {
        Ports p;
        p.navigator = [] { return Router::currentNavigator(); };
        p.navigatorReady = [] { return Router::instance().navigatorReady(); };
        auto *holders = &StateHolders::instance();
        p.authenticated = [holders] {
            return holders->get<AuthController>().status() == AuthController::Status::Authenticated;
        };
        p.hasCurrentBusiness
            = [holders] { return holders->get<BusinessService>().currentBusiness().has_value(); };
        p.businessListEmpty
            = [holders] { return holders->get<BusinessService>().businesses().isEmpty(); };
        p.wholesale = [holders] {
            const auto &current = holders->get<BusinessService>().currentBusiness();
            return current && parseBusinessMode(current->businessMode) == BusinessMode::wholesale;
        };
        p.hasSession = [] { return BackendClient::instance().isSignedIn(); };
        p.storeJoinCode = [](QString code) { PendingJoinCode().save(code); };
        p.clearJoinCode = [] { PendingJoinCode().clear(); };
        p.storedJoinCode = [] { return PendingJoinCode().pending(); };
        // No home-screen shortcut records on the desktop, so there is never one to stop.
        p.stopShortcutRecording = []() -> QCoro::Task<bool> { co_return false; };
        p.logEvent = [](QString name, QVariantMap parameters) {
            AnalyticsService::instance().logEvent(name, parameters);
        };
        p.delay = [](int ms) { return Clock::system().sleep(ms); };
        auto *r = new AppLinkRouter(std::move(p));
        return r;
    }();
    return *router;
}

AppLinkRouter::AppLinkRouter(Ports ports, QObject *parent)
    : QObject(parent)
    , m_ports(std::move(ports))
{
    // The default runs the work on a later turn of the event loop. Passing this as the context
    // makes Qt drop the timer's work if the router is destroyed first.
    if (!m_ports.afterFrame)
        m_ports.afterFrame
            = [this](std::function<void()> work) { QTimer::singleShot(0, this, std::move(work)); };
}

AppLinkRouter::~AppLinkRouter()
{
    stop();
}

void AppLinkRouter::start()
{
    if (m_started)
        return;
    m_started = true;
    m_readiness = connect(&Router::instance(), &Router::navigatorReadyChanged, this,
        &AppLinkRouter::onNavigatorReady);
    // The navigator may have become ready before the connection was made; its signal would then
    // not come again, and held links would wait for nothing.
    if (m_ports.navigatorReady())
        onNavigatorReady();
}

// The pending members are kept, so a later start() can still replay them. Clearing m_started also
// makes takeStoredJoinCode() give up after its wait.
void AppLinkRouter::stop()
{
    if (!m_started)
        return;
    m_started = false;
    disconnect(m_readiness);
}

// The work passed in captures a bare this; the check of self is what keeps it from running on a
// destroyed router, whatever the afterFrame port does.
void AppLinkRouter::queue(std::function<void()> work)
{
    QPointer<AppLinkRouter> self(this);
    m_ports.afterFrame([self, work = std::move(work)] {
        if (self)
            work();
    });
}

bool AppLinkRouter::wholesale() const
{
    // A port left unset counts as not wholesale.
    return m_ports.wholesale && m_ports.wholesale();
}

void AppLinkRouter::linkArrived(const QUrl &link)
{
    const QString action = linkToAction(link);
    logLine(QStringLiteral("🔔 Widget action: ") + action);
    if (m_ports.navigatorReady()) {
        queue([this, link, action] { runShortcutAction(link, action); });
        return;
    }
    logLine(QStringLiteral("⏸️ Açılış sürüyor, widget aksiyonu bekletiliyor: ") + action);
    // Only the newest action is held, and it replaces an earlier one. The link itself is not kept,
    // so a join link must have its code taken out here.
    m_pendingAction = action;
    if (action == kJoinAction)
        m_pendingJoinCode = joinCodeOf(link);
}

namespace {

/// Opens the join page with the code; a join page already on top takes the new code in its
/// place, so each further link does not stack another page.
void openJoinPage(Router &navigator, const std::optional<QString> &code)
{
    const QString route = QStringLiteral("/join-team");
    // Without a code the argument is an invalid QVariant, and the join page opens all the same.
    const QVariant argument = code ? QVariant(*code) : QVariant();
    if (navigator.currentName() == route)
        navigator.replace(route, argument);
    else
        navigator.push(route, argument);
}

} // namespace

void AppLinkRouter::runShortcutAction(const QUrl &link, const QString &action)
{
    // Asked again although linkArrived() found the navigator ready: this runs on a later turn, and
    // the navigator may be gone by then.
    Router *navigator = m_ports.navigator();
    if (!navigator) {
        logLine(QStringLiteral("⚠️ Navigator henüz hazır değil, aksiyon erteleniyor: ")
            + action);
        m_pendingAction = action;
        return;
    }
    // Comes before the business check, because joining must work for someone with neither an
    // account nor a business.
    if (action == kJoinAction) {
        const std::optional<QString> code = joinCodeOf(link);
        if (code)
            m_ports.storeJoinCode(*code);
        // The page opens at once, but the action and code also stay pending, so that
        // processPendingLink() can open the page again with the same code. The copy in the store
        // was written above only if the link had a valid code.
        if (!m_ports.authenticated()) {
            m_pendingAction = kJoinAction;
            m_pendingJoinCode = code;
        }
        openJoinPage(*navigator, code);
        return;
    }
    // A shop without an account has its business too: its links open as a signed-in one's do.
    if (m_ports.hasCurrentBusiness()) {
        startInBackground(performShortcutAction(navigator, action),
            QStringLiteral("⚠️ Kısayol aksiyonu açılamadı: "));
        return;
    }
    // With no current business the action is held, and processPendingLink() is what runs it later.
    m_pendingAction = action;
}

// Both parameters are taken by value, because the coroutine can suspend and outlive its caller's
// variables.
QCoro::Task<void> AppLinkRouter::performShortcutAction(QPointer<Router> navigator, QString action)
{
    if (action == QStringLiteral("voice-credit")) {
        QPointer<AppLinkRouter> self(this);
        const bool stopped = co_await m_ports.stopShortcutRecording();
        // True means the call ended a recording, and that was the whole effect of the shortcut, so
        // no page follows. The router and the navigator are both checked, as either may have gone
        // during the wait.
        if (stopped || !self || !navigator)
            co_return;
        navigator->push(QStringLiteral("/voice-credit/advanced"),
            QVariantMap { { QStringLiteral("autoStart"), true },
                { QStringLiteral("asOrder"), wholesale() } });
        co_return;
    }
    if (!navigator)
        co_return;
    const std::optional<ShortcutRoute> route = shortcutRoute(action, wholesale());
    if (!route) {
        // "dashboard" has no route on purpose: the app is simply left on its current page, and
        // only other names are logged as unknown.
        if (action != QStringLiteral("dashboard"))
            logLine(QStringLiteral("⚠️ Bilinmeyen widget aksiyonu: ") + action);
        co_return;
    }
    navigator->push(route->route, route->argument);
}

void AppLinkRouter::showInvalidLink()
{
    // A flag and not a counter: several bad links before the next pass lead to a single error
    // page.
    m_pendingInvalidLink = true;
    if (m_ports.navigatorReady())
        queue([this] { processPendingLink(); });
}

// Safe to call at any time, since it does nothing until the navigator is ready. The error page is
// pushed first, so a pending action's page lands on top of it.
void AppLinkRouter::processPendingLink()
{
    if (m_pendingInvalidLink && m_ports.navigatorReady()) {
        if (Router *navigator = m_ports.navigator()) {
            m_pendingInvalidLink = false;
            navigator->push(QStringLiteral("/link-error"));
        }
    }
    Router *navigator = m_ports.navigator();
    if (!m_pendingAction || !m_ports.navigatorReady() || !navigator)
        return;
    if (*m_pendingAction != kJoinAction) {
        // Taken out before it runs, so the next pass does not open the same page again.
        const QString action = *std::exchange(m_pendingAction, std::nullopt);
        startInBackground(performShortcutAction(navigator, action),
            QStringLiteral("⚠️ Kısayol aksiyonu açılamadı: "));
        return;
    }
    openJoinPage(*navigator, m_pendingJoinCode);
    // Without a session the action, the code and the stored copy all stay, and a later pass opens
    // the join page again. With one, all three are dropped together; leaving the stored copy would
    // bring the code back through takeStoredJoinCode().
    if (m_ports.hasSession()) {
        m_pendingAction.reset();
        m_pendingJoinCode.reset();
        m_ports.clearJoinCode();
    }
}

// Tried in order: the nudge prefix, the sign-up reminder, two fixed pages, then the known targets.
// Any other payload is ignored.
void AppLinkRouter::handleNotificationPayload(const QString &payload)
{
    static const QString nudge = QStringLiteral("durtu:");
    if (payload.startsWith(nudge)) {
        // The rest of the payload is treated as an app link's host: "durtu:customers" leaves
        // "customers", which ends at "/customers". With nothing after the colon the event is still
        // logged, but parseAppLink() refuses the link for its missing host.
        const QString action = payload.mid(nudge.size());
        m_ports.logEvent(QStringLiteral("durtu_acildi"), { { QStringLiteral("aksiyon"), action } });
        if (const auto link = parseAppLink(kAppLinkScheme + QStringLiteral("://") + action))
            linkArrived(*link);
        return;
    }
    if (payload == QStringLiteral("kayit_ol")) {
        m_ports.logEvent(QStringLiteral("kayit_hatirlatma_acildi"), {});
        openSignUpFromReminder();
        return;
    }
    if (payload == QStringLiteral("receivables") || payload == QStringLiteral("ekip_katilim")) {
        if (Router *navigator = m_ports.navigator())
            navigator->push(payload == QStringLiteral("receivables")
                    ? QStringLiteral("/transactions/receivables")
                    : QStringLiteral("/settings/team"));
        return;
    }
    if (isKnownNotificationTarget(payload))
        openTargetRoute(payload);
}

void AppLinkRouter::openTargetRoute(const QString &target)
{
    Router *navigator = m_ports.navigator();
    if (!m_ports.navigatorReady() || !navigator) {
        // Held for onNavigatorReady(); a second target before then replaces the first.
        m_pendingTarget = target;
        return;
    }
    TargetContext context;
    context.authenticated = m_ports.authenticated();
    // The business values are read only for a signed-in user. Otherwise they keep their defaults,
    // which targetRoute() does not look at because it returns the login page first.
    if (context.authenticated) {
        context.businessListEmpty = m_ports.businessListEmpty();
        context.hasCurrentBusiness = m_ports.hasCurrentBusiness();
        context.wholesale = wholesale();
    }
    navigator->push(targetRoute(target, context));
    if (context.authenticated)
        m_ports.logEvent(QStringLiteral("geri_kazanim_bildirimi_acildi"),
            { { QStringLiteral("hedef"), target } });
}

void AppLinkRouter::handlePushOpened(const QVariantMap &data)
{
    const QVariant kind = data.value(QStringLiteral("tip"));
    // Only a real string is accepted; a missing key gives an invalid variant and stops here too,
    // and a number is not converted.
    if (kind.typeId() != QMetaType::QString)
        return;
    const QString tip = kind.toString();
    if (tip == QStringLiteral("ekip_katilim")) {
        if (Router *navigator = m_ports.navigator())
            navigator->push(QStringLiteral("/settings/team"));
    } else if (isKnownNotificationTarget(tip)) {
        openTargetRoute(tip);
    }
}

void AppLinkRouter::openSignUpFromReminder()
{
    auto step = [this] {
        // The session is checked when the queued work runs, not when the reminder was tapped, so
        // someone signed in by then does not get the sign-up page.
        queue([this] {
            Router *navigator = m_ports.navigator();
            if (navigator && !m_ports.authenticated())
                navigator->push(QStringLiteral("/telefonla-devam"),
                    QVariantMap { { QStringLiteral("kayit"), true } });
        });
    };
    if (m_ports.navigatorReady()) {
        step();
        return;
    }
    // The handler has to disconnect itself, but the connection exists only after connect()
    // returns; the shared pointer lets the lambda read it later.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(&Router::instance(), &Router::navigatorReadyChanged, this, [this, once, step] {
        // The signal reports a change in either direction; a change to not ready must leave the
        // connection in place.
        if (!m_ports.navigatorReady())
            return;
        disconnect(*once);
        step();
    });
}

void AppLinkRouter::onNavigatorReady()
{
    if (!m_ports.navigatorReady())
        return;
    // The order matters: a link that has just arrived is handled before the stored code, and a
    // join still pending afterwards makes takeStoredJoinCode() stand back.
    queue([this] {
        processPendingLink();
        startInBackground(takeStoredJoinCode(), QStringLiteral("Bekleyen ekip kodu okunamadı: "),
            BackgroundFailure::line);
        if (const auto target = std::exchange(m_pendingTarget, std::nullopt))
            openTargetRoute(*target);
    });
}

// Brings back a join code saved earlier. If none is stored yet it looks once more after two
// seconds, then gives up.
QCoro::Task<void> AppLinkRouter::takeStoredJoinCode()
{
    QPointer<AppLinkRouter> self(this);
    std::optional<QString> code = m_ports.storedJoinCode();
    if (!code) {
        co_await m_ports.delay(2000);
        if (!self)
            co_return;
        code = m_ports.storedJoinCode();
    }
    // Checked after the wait, when things may have changed: an action that arrived meanwhile must
    // not be overwritten by the older code, and a stopped router opens nothing.
    if (!code || m_pendingAction || !m_started)
        co_return;
    m_pendingAction = kJoinAction;
    m_pendingJoinCode = code;
    processPendingLink();
}

} // namespace kp
