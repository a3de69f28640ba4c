/*
 * Takes a stored team code to the join screen, at most once per code and run. Two process-wide
 * values carry the state between calls: the codes already opened and whether a delayed second read
 * is due.
 */
#include "shell/pending_team_join.h"

#include "core/clock.h"
#include "core/log.h"
#include "core/preferences.h"
#include "features/business/team_join.h"
#include "shell/routes/router.h"

#include <QSet>

namespace kp {

namespace {

QSet<QString> &openedCodes()
{
    static QSet<QString> codes;
    return codes;
}

// True from scheduling the second read until it fires, so rebuilds in between do not schedule
// more.
bool &waitingForSecondRead()
{
    static bool waiting = false;
    return waiting;
}

/// Opens the join screen for a kept code not opened before in this run; whether one was kept.
bool openKeptCode(Router &router, Preferences &prefs, Clock &clock)
{
    const std::optional<QString> code = PendingJoinCode(&prefs, &clock).pending();
    if (!code)
        return false;
    // A code already handled still counts as kept, which spares the caller a pointless second
    // read.
    if (openedCodes().contains(*code) || router.currentName() == u"/join-team")
        return true;
    openedCodes().insert(*code);
    logLine(QStringLiteral("🔗 Bekleyen ekip kodu açılıyor"));
    router.push(QStringLiteral("/join-team"), *code);
    return true;
}

} // namespace

void restorePendingTeamJoin(Router &router, Preferences &prefs, Clock &clock)
{
    try {
        if (openKeptCode(router, prefs, clock) || waitingForSecondRead())
            return;
        waitingForSecondRead() = true;
        Router *target = &router;
        Preferences *stored = &prefs;
        Clock *time = &clock;
        // The callback holds plain pointers, so router, preferences and clock must outlive the
        // 2000 ms. It has its own try because the outer one has ended by then.
        clock.schedule(2000, [target, stored, time] {
            waitingForSecondRead() = false;
            try {
                openKeptCode(*target, *stored, *time);
            } catch (const std::exception &e) {
                logError(
                    QStringLiteral("Bekleyen ekip kodu okunamadı: ") + QString::fromUtf8(e.what()));
            }
        });
    } catch (const std::exception &e) {
        logError(QStringLiteral("Bekleyen ekip kodu okunamadı: ") + QString::fromUtf8(e.what()));
    }
}

void restorePendingTeamJoin()
{
    restorePendingTeamJoin(Router::instance(), Preferences::instance(), Clock::system());
}

} // namespace kp
