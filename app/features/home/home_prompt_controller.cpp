/*
 * Decides when the home shell shows its two prompts: the explanation that precedes the
 * notification permission request, and one pending join request at a time. Shell rebuilds supply
 * the context and may schedule the explanation, while opening the shell, a change in the port or a
 * finished decision looks for the next join request. Both prompts appear only over an open,
 * uncovered shell. m_explanationScheduled and m_promptedIds hold for one opening of the shell,
 * whereas the stored preference ends the explanation for good.
 */
#include "features/home/home_prompt_controller.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "core/phone_format.h"
#include "core/preferences.h"
#include "core/translation_service.h"
#include "features/home/home_prompt_ports.h"
#include "ui/snack_bars.h"

namespace kp {

HomePromptController::HomePromptController(std::function<Preferences &()> prefs, Clock &clock,
    std::shared_ptr<NotificationPermissionPort> notifications, SnackBars &snackBars,
    QString phoneSignupDomain, QObject *parent)
    : QObject(parent)
    , m_prefs(std::move(prefs))
    , m_clock(clock)
    , m_notifications(std::move(notifications))
    , m_snackBars(snackBars)
    , m_phoneSignupDomain(std::move(phoneSignupDomain))
{ }

HomePromptController::~HomePromptController() = default;

void HomePromptController::setJoinRequests(JoinRequestPort *port)
{
    // Drops the former port's connection, so that only the current one can trigger prompts. A new
    // port is not asked at once; its next change or the next shell opening does that.
    disconnect(m_portConnection);
    m_port = port;
    if (port)
        m_portConnection = connect(
            port, &JoinRequestPort::changed, this, &HomePromptController::promptPendingJoinRequest);
}

void HomePromptController::setShellOpen(bool open)
{
    if (open == m_shellOpen)
        return;
    m_shellOpen = open;
    if (open) {
        // A new opening: every pending request may come up once more.
        m_explanationScheduled = false;
        // Must come before the call below, which skips ids already in the set.
        m_promptedIds.clear();
        promptPendingJoinRequest();
    }
}

void HomePromptController::setShellCovered(bool covered)
{
    m_shellCovered = covered;
}

void HomePromptController::onShellRebuilt(const HomePromptContext &context)
{
    // Stored before any early return, since the join prompt's text and decide() read it even when
    // no explanation is due.
    m_context = context;
    if (m_explanationScheduled || !context.authenticated || !context.businessId
        || !context.dashboardLoaded)
        return;
    // An empty business has nothing to be reminded of yet.
    if (context.totalProducts < 1 && context.totalCustomers < 1 && context.recentSales == 0)
        return;
    // Rebuilds can be frequent; this keeps them from scheduling the explanation again during the
    // same opening.
    m_explanationScheduled = true;
    QPointer<HomePromptController> self(this);
    m_clock.schedule(0, [self] {
        if (self)
            self->showNotificationExplanation();
    });
}

void HomePromptController::showNotificationExplanation()
{
    if (m_notifications->permissionGranted()) {
        // Recorded here too, so the explanation stays away even if the permission is withdrawn
        // later.
        prefs().setValue(kExplanationShownKey, true);
        return;
    }
    if (prefs().value(kExplanationShownKey, false).toBool())
        return;
    QPointer<HomePromptController> self(this);
    m_clock.schedule(kExplanationDelayMs, [self] {
        // The state is checked again because the shell may have closed or been covered during the
        // delay. After a closing the flag can stay set, as the next opening resets it.
        if (!self || !self->m_shellOpen)
            return;
        if (self->m_shellCovered || self->m_joinPromptShowing) {
            // Something covers the shell: a later rebuild tries again.
            self->m_explanationScheduled = false;
            return;
        }
        self->m_explanationVisible = true;
        emit self->explanationVisibleChanged();
    });
}

void HomePromptController::answerExplanation(bool yes)
{
    if (!m_explanationVisible)
        return;
    m_explanationVisible = false;
    emit explanationVisibleChanged();
    // Stored for yes and no alike, so a refusal is not followed by the same question at the next
    // opening.
    prefs().setValue(kExplanationShownKey, true);
    // The order matters: the permission is requested only after a yes, and the token registration
    // is refreshed only if that request returns true.
    if (yes
        && m_notifications->requestNotificationPermission(QStringLiteral("ana_sayfa_aciklamasi")))
        m_notifications->refreshTokenRegistration();
}

void HomePromptController::promptPendingJoinRequest()
{
    if (!m_port || m_joinPromptShowing || m_shellCovered || !m_shellOpen)
        return;
    // Until the membership is known the user counts as staff and sees no prompt; a later change of
    // the port tries again.
    const TeamRole role = m_port->isMembershipKnown() ? m_port->role() : TeamRole::staff;
    if (role != TeamRole::owner && role != TeamRole::admin)
        return;
    for (const JoinRequest &request : m_port->pendingJoinRequests()) {
        if (m_promptedIds.contains(request.id))
            continue;
        // Marked when shown, not when answered. With A and B pending, A comes up first; answering
        // "later" runs this method again, which skips A and shows B.
        m_promptedIds.insert(request.id);
        m_request = request;
        m_joinPromptShowing = true;
        emit joinPromptChanged();
        return;
    }
}

QString HomePromptController::joinSentence() const
{
    if (!m_request)
        return {};
    const QString label = joinRequestContact(*m_request, m_phoneSignupDomain);
    const QString business = m_context.businessName.isEmpty() ? translate(QStringLiteral("İşletme"))
                                                              : m_context.businessName;
    return translate(QStringLiteral(" ({0}), \"{1}\" işletmenize {2} olarak katılmak istiyor."),
        { label, business, roleLabel(m_request->role).toLower() });
}

QString HomePromptController::joinNote() const
{
    if (!m_request)
        return {};
    // The added sentence brings its own leading space, so the note has no stray space at its end
    // for other roles.
    const QString partner = m_request->role == TeamRole::admin
        ? translate(QStringLiteral(" Ortak rolü mali verilere de erişir."))
        : QString();
    return translate(
        QStringLiteral("Personelinizin ekranındaki kodla aynı olduğunu kontrol edin.{0}"),
        { partner });
}

void HomePromptController::answerJoinRequest(JoinAnswer answer)
{
    if (!m_joinPromptShowing || !m_request || m_decisionRunning)
        return;
    JoinRequest request = *m_request;
    startInBackground(
        decide(std::move(request), answer), QStringLiteral("Katılım isteği kararı verilemedi: "));
}

QCoro::Task<void> HomePromptController::decide(JoinRequest request, JoinAnswer answer)
{
    QPointer<HomePromptController> self(this);
    // Makes answerJoinRequest() ignore further answers while this one is awaited.
    m_decisionRunning = true;
    const bool answered = answer != JoinAnswer::later;
    if (answered && m_shellOpen && m_port) {
        const bool approve = answer == JoinAnswer::approve;
        QPointer<JoinRequestPort> port = m_port;
        QCoro::Task<Result<>> deciding = port->decideJoinRequest(request.id, approve);
        Result<> result = co_await deciding;
        if (!self)
            co_return;
        // The prompt ends after a failure as well, and the request's id stays marked, so it is not
        // offered again until the shell is reopened.
        if (!result.isSuccess())
            m_snackBars.showError(result.failure().message());
        else if (approve)
            m_snackBars.showSuccess(
                translate(QStringLiteral("{0} ekibe katıldı"), { request.name }));
        else
            m_snackBars.showSuccess(translate(QStringLiteral("İstek reddedildi")));
    }
    if (!self)
        co_return;
    m_decisionRunning = false;
    // Has to precede the search for the next request, which returns at once while a prompt is
    // showing.
    endJoinPrompt();
    if (m_shellOpen) {
        if (!answered || !m_context.businessId) {
            promptPendingJoinRequest();
        } else if (m_port) {
            // The reloaded team's change brings up the next request.
            QPointer<JoinRequestPort> port = m_port;
            QCoro::Task<void> loading = port->load(*m_context.businessId);
            co_await loading;
            if (!self)
                co_return;
        }
    }
    emit joinDecisionFinished();
}

void HomePromptController::endJoinPrompt()
{
    // Cleared before the signal, so that listeners reading the texts in response get empty ones.
    m_joinPromptShowing = false;
    m_request.reset();
    emit joinPromptChanged();
}

} // namespace kp
