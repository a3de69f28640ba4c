/*
 * Decides whether an invitation to build a team is drawn, from the stored dismissal, the business
 * mode, the user's role and the size of the team. Changes to these reach refresh(), which asks
 * shown() again and signals only when the answer differs from the last one announced. The pieces
 * it needs come through the constructor or, for an object made in QML, from componentComplete().
 */
#include "features/home/team_invite_card_state.h"

#include "core/log.h"
#include "core/preferences.h"
#include "core/state_holders.h"
#include "features/business/business_service.h"
#include "features/business/team_invite_text.h"
#include "features/business/team_service.h"

#include <exception>

namespace kp {

TeamInviteCardState::TeamInviteCardState(QObject *parent)
    : QObject(parent)
{ }

TeamInviteCardState::TeamInviteCardState(TeamService &team,
    std::function<std::optional<BusinessMode>()> mode, std::function<Preferences &()> prefs,
    QObject *parent)
    : QObject(parent)
    , m_mode(std::move(mode))
    , m_prefs(std::move(prefs))
{
    follow(team);
    readDismissal();
}

void TeamInviteCardState::componentComplete()
{
    // A team is already set when the pieces came through the constructor; going on would replace
    // them and connect a second time.
    if (m_team)
        return;
    auto &businesses = StateHolders::instance().get<BusinessService>();
    // The function stored below may be called after the service is destroyed; the guarded pointer
    // is null then and the mode is reported as unknown.
    QPointer<BusinessService> business(&businesses);
    m_mode = [business]() -> std::optional<BusinessMode> {
        if (!business || !business->currentBusiness())
            return std::nullopt;
        return parseBusinessMode(business->currentBusiness()->businessMode);
    };
    m_prefs = []() -> Preferences & { return Preferences::instance(); };
    connect(&businesses, &BusinessService::currentBusinessIdChanged, this, [this] { refresh(); });
    follow(StateHolders::instance().get<TeamService>());
    readDismissal();
}

void TeamInviteCardState::follow(TeamService &team)
{
    m_team = &team;
    connect(&team, &TeamService::teamChanged, this, [this] { refresh(); });
    connect(&team, &TeamService::isOwnerOrAdminChanged, this, [this] { refresh(); });
}

void TeamInviteCardState::setWholesaleCard(bool wholesale)
{
    if (m_wholesaleCard == wholesale)
        return;
    m_wholesaleCard = wholesale;
    emit wholesaleCardChanged();
    // QML can set the property before componentComplete() supplies the preferences; calling the
    // empty function would throw and be logged as a failed read. The two cards have separate keys,
    // so a switch must read the other flag.
    if (m_prefs)
        readDismissal();
    refresh();
}

QStringList TeamInviteCardState::setupSteps() const
{
    return teamSetupSteps();
}

QString TeamInviteCardState::dismissalKey() const
{
    return m_wholesaleCard ? kSetupDismissedKey : kPartnerDismissedKey;
}

void TeamInviteCardState::readDismissal()
{
    try {
        m_hidden = m_prefs().value(dismissalKey(), false).toBool();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Ekip kartı tercihi okunamadı: ") + QString::fromUtf8(e.what()));
        m_hidden = true;
    }
    refresh();
}

bool TeamInviteCardState::shown() const
{
    if (!m_hidden || *m_hidden || !m_team || !m_mode)
        return false;
    const std::optional<BusinessMode> mode = m_mode();
    // Compares two booleans: a wholesale business matches only the wholesale card, and every other
    // mode only the partner card. Without a mode neither card shows.
    if (!mode || (*mode == BusinessMode::wholesale) != m_wholesaleCard)
        return false;
    return m_team->isOwnerOrAdmin() && m_team->members().size() == 1;
}

void TeamInviteCardState::refresh()
{
    const bool now = shown();
    if (now == m_shown)
        return;
    m_shown = now;
    emit shownChanged();
}

void TeamInviteCardState::dismiss()
{
    // The card is hidden before the write, so it disappears even when storing throws.
    m_hidden = true;
    refresh();
    try {
        m_prefs().setValue(dismissalKey(), true);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Ekip kartı tercihi yazılamadı: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace kp
