/*
 * Decides whether the page is open by combining the backend's answer with two stored preferences,
 * a refusal flag and a time stamp, both keyed by user and business. The start, the repeating
 * timer, the return to the foreground and team table changes all lead to recheck(), which runs
 * verifyMembership(); the result reaches QML through apply(). A gate copies the app hooks when it
 * is constructed, so they must be installed before the first gate is made. Signing out is a
 * separate path with its own running flag.
 */
#include "features/business/membership_gate.h"

#include "core/log.h"
#include "core/translation_service.h"

#include <QGuiApplication>
#include <QPointer>

#include <vector>

namespace kp {

// Every awaited task is named first (GCC 12); after each wait the gate checks that it still
// exists before it touches its fields.

namespace {

MembershipGate::Hooks &appHooks()
{
    static MembershipGate::Hooks hooks;
    return hooks;
}

/// The gates alive now, for the realtime trigger. UI thread only.
std::vector<QPointer<MembershipGate>> &liveGates()
{
    static std::vector<QPointer<MembershipGate>> gates;
    return gates;
}

} // namespace

void MembershipGate::installAppHooks(Hooks hooks)
{
    appHooks() = std::move(hooks);
}

void MembershipGate::announceTableChange(const QString &table)
{
    if (table != u"business_members")
        return;
    // Iterates over a copy: a re-check runs up to its first wait at once and emits signals, so a
    // handler may create or destroy gates and change the live list. A gate destroyed meanwhile
    // reads as null in the copy.
    const std::vector<QPointer<MembershipGate>> gates = liveGates();
    for (const QPointer<MembershipGate> &gate : gates) {
        if (gate && gate->m_started)
            gate->recheck();
    }
}

MembershipGate::MembershipGate(QObject *parent)
    : QObject(parent)
    , m_hooks(appHooks())
{
    liveGates().push_back(this);
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &MembershipGate::onApplicationStateChanged);
}

MembershipGate::~MembershipGate()
{
    stopTimer();
    auto &gates = liveGates();
    // QPointer is cleared only in the QObject destructor, which runs after this one, so the entry
    // still compares equal to this. Entries that are already null are swept out too.
    std::erase_if(gates, [this](const QPointer<MembershipGate> &g) { return !g || g == this; });
}

void MembershipGate::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
}

Preferences &MembershipGate::prefs() const
{
    return m_hooks.prefs ? *m_hooks.prefs : Preferences::instance();
}

Clock &MembershipGate::clock() const
{
    return m_hooks.clock ? *m_hooks.clock : Clock::system();
}

void MembershipGate::setUserId(const QString &id)
{
    if (m_userId == id)
        return;
    m_userId = id;
    emit idsChanged();
}

void MembershipGate::setBusinessId(const QString &id)
{
    if (m_businessId == id)
        return;
    m_businessId = id;
    emit idsChanged();
}

QString MembershipGate::revokedKey() const
{
    // User "u1" in business "b1" gives "membership_revoked_u1_b1"; the stamp's key is the same
    // text followed by "_verified_at".
    return revokedPrefix + m_userId + QLatin1Char('_') + m_businessId;
}

QString MembershipGate::stampKey() const
{
    return revokedKey() + stampSuffix;
}

QString MembershipGate::title() const
{
    return m_revoked ? translate(QStringLiteral("Bu işletmeye erişiminiz kapatıldı."))
                     : translate(QStringLiteral("İşletme üyeliğiniz doğrulanamadı."));
}

QString MembershipGate::explanation() const
{
    return m_revoked ? translate(QStringLiteral("Üyeliğiniz için işletme sahibiyle görüşün."))
                     : translate(QStringLiteral("İnternete bağlanıp yeniden deneyin. Personel "
                                                "çevrimdışı erişimi 24 saat geçerlidir."));
}

bool MembershipGate::isFreshStamp(const QString &stamp, const QDateTime &now)
{
    // The stamp is the device's local time without a zone; read back as local time.
    const QDateTime at = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    // A stamp that was never stored, or does not parse, counts as not fresh.
    if (!at.isValid())
        return false;
    // Both ends matter. A stamp 23 h 59 min old gives 86,340,000 ms and counts; one exactly 24
    // hours old gives 86,400,000 ms and does not. A negative value means the device clock was set
    // back behind the stamp, and that is refused as well.
    const qint64 elapsed = at.msecsTo(now);
    return elapsed >= 0 && elapsed < freshForMs;
}

void MembershipGate::apply(bool blocked, bool checking, bool revoked)
{
    // The three flags change together under one signal, so QML never sees a half-updated state,
    // and a re-check with the same result emits nothing.
    if (m_blocked == blocked && m_checking == checking && m_revoked == revoked)
        return;
    m_blocked = blocked;
    m_checking = checking;
    m_revoked = revoked;
    emit stateChanged();
}

void MembershipGate::start()
{
    // With an id still empty the gate stays unstarted, so a later start() can succeed once both
    // are set.
    if (m_started || m_userId.isEmpty() || m_businessId.isEmpty())
        return;
    m_started = true;
    startTimer();
    recheck();
}

void MembershipGate::recheck()
{
    if (m_inFlight)
        return;
    // QCoro runs a task at once up to its first wait and lets it continue after the Task object is
    // gone, so dropping it here does not cancel the verification.
    QCoro::Task<void> verifying = verifyMembership();
    Q_UNUSED(verifying);
}

void MembershipGate::startTimer()
{
    // Cancelling first keeps a single chain of ticks, even when the app becomes active while a
    // tick is still pending.
    stopTimer();
    QPointer<MembershipGate> self(this);
    m_timer = clock().schedule(recheckIntervalMs, [self] {
        if (!self)
            return;
        // This tick has fired, so its id is forgotten before startTimer() would try to cancel it.
        // Each tick schedules the next one before it re-checks, so a slow answer does not hold up
        // the rhythm.
        self->m_timer.reset();
        self->startTimer();
        self->recheck();
    });
}

void MembershipGate::stopTimer()
{
    if (m_timer)
        clock().cancel(*m_timer);
    m_timer.reset();
}

void MembershipGate::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (!m_started)
        return;
    // In the background the membership is not asked; back in front it is asked at once.
    if (state == Qt::ApplicationActive) {
        startTimer();
        recheck();
    } else {
        // Every state other than active stops the ticks, but a verification already waiting still
        // applies its answer.
        stopTimer();
    }
}

QCoro::Task<void> MembershipGate::verifyMembership()
{
    if (m_inFlight)
        co_return;
    m_inFlight = true;
    QPointer<MembershipGate> self(this);
    // Both stored facts are read before the wait, because the branches below need the state from
    // before this answer.
    const bool storedRevoked = prefs().value(revokedKey(), false).toBool();
    const bool fresh = isFreshStamp(prefs().string(stampKey()), clock().now().toLocalTime());
    try {
        // A member confirmed during the last day, and not refused since, is let in before the
        // backend answers.
        if (m_checking && fresh && !storedRevoked)
            apply(false, false, false);

        std::optional<bool> answer;
        if (m_hooks.checkMembership) {
            QCoro::Task<std::optional<bool>> asking
                = m_hooks.checkMembership(m_businessId, m_userId);
            answer = co_await asking;
        }
        if (!self)
            co_return;

        if (!answer) {
            // Without an answer the stored facts decide: a stored refusal locks as revoked even
            // with a fresh stamp, a fresh stamp alone opens, and neither locks as unverified.
            apply(storedRevoked || !fresh, false, storedRevoked);
        } else if (*answer) {
            apply(false, false, false);
            prefs().setValue(revokedKey(), false);
            // Milliseconds are written because isFreshStamp() reads the text back with
            // Qt::ISODateWithMs.
            prefs().setValue(stampKey(),
                clock().now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")));
            // Only a stored refusal can have paused realtime through this gate, so an ordinary yes
            // every 15 seconds does not resume it again.
            if (storedRevoked && m_hooks.resumeRealtime)
                m_hooks.resumeRealtime();
        } else {
            // The lock and the stored refusal come before the wait for the row's removal, so a
            // slow or failed removal cannot delay them. Each further no runs this whole branch
            // again, so the hooks must bear repeated calls.
            apply(true, false, true);
            prefs().setValue(revokedKey(), true);
            logLine(QStringLiteral("🔒 Üyelik kaldırılmış, erişim kapatıldı: ") + m_businessId);
            if (m_hooks.resetTeam)
                m_hooks.resetTeam();
            if (m_hooks.pauseRealtime)
                m_hooks.pauseRealtime();
            if (m_hooks.deleteLocalMembership) {
                QCoro::Task<Result<>> removing
                    = m_hooks.deleteLocalMembership(m_businessId, m_userId);
                const Result<> removed = co_await removing;
                if (!self)
                    co_return;
                if (removed.isFailure())
                    logError(QStringLiteral("❌ Yerel üyelik silinemedi: ")
                        + removed.failure().message());
            }
        }
    } catch (...) {
        if (!self)
            co_return;
        logError(QStringLiteral("❌ Üyelik doğrulanamadı"));
        // A gate that had not opened shows the panel of an unverified membership.
        apply(m_blocked, false, m_revoked);
    }
    // Reached after an answer and after an exception alike. The early returns above skip it only
    // when the gate, and the flag with it, no longer exists.
    m_inFlight = false;
}

void MembershipGate::signOut()
{
    if (m_signingOut)
        return;
    QCoro::Task<void> signingOut = runSignOut();
    Q_UNUSED(signingOut);
}

QCoro::Task<void> MembershipGate::runSignOut()
{
    // Without a sign-out hook nothing happens and no signal is sent.
    if (m_signingOut || !m_hooks.signOut)
        co_return;
    QPointer<MembershipGate> self(this);
    m_signingOut = true;
    m_extraMessage.clear();
    emit stateChanged();
    // Signing out comes first: opening the login before it would leave a refused sign-out
    // with a signed-in user behind the login screen.
    QCoro::Task<std::optional<QString>> signing = m_hooks.signOut();
    const std::optional<QString> refused = co_await signing;
    if (!self)
        co_return;
    m_signingOut = false;
    if (refused) {
        // A refusal with empty text still needs a visible reason, so it gets the general one; only
        // an absent value means signed out.
        m_extraMessage = refused->isEmpty()
            ? translate(QStringLiteral("Çıkış yapılamadı. Yeniden deneyin."))
            : *refused;
        emit stateChanged();
        co_return;
    }
    emit stateChanged();
    // Emitted last, since opening the login removes the earlier routes and may destroy this gate.
    emit signedOut();
}

} // namespace kp
