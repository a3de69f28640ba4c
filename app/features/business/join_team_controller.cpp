/*
 * Drives joining a team by code, from the typed or kept code to the page that opens at the end.
 * sendCode() asks the join service: an answer with a verification code means approval is pending,
 * so the timer and each return to the foreground ask again quietly; an answer without one goes to
 * admit(), which downloads and selects the business and emits finished(). One request runs at a
 * time, guarded by m_inFlight, while m_busy marks only those the user started. Collaborators
 * belong in place before start(), which connects to the backend current at that moment.
 */
#include "features/business/join_team_controller.h"

#include "backend_client/backend_client.h"
#include "core/analytics_service.h"
#include "core/log.h"
#include "core/translation_service.h"

#include <QGuiApplication>

namespace kp {

// Every awaited task is named first (GCC 12), and after each wait the controller checks that
// it still exists: the screen may have closed meanwhile.

JoinTeamController::JoinTeamController(QObject *parent)
    : QObject(parent)
{
    // Null when no application object exists; the controller then works without the foreground
    // check.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &JoinTeamController::onApplicationStateChanged);
}

JoinTeamController::~JoinTeamController()
{
    stopPolling();
}

void JoinTeamController::setCollaborators(Collaborators collaborators)
{
    m_c = std::move(collaborators);
    emit signedInChanged();
}

Clock &JoinTeamController::clock() const
{
    return m_c.clock ? *m_c.clock : Clock::system();
}

BackendClient &JoinTeamController::backend() const
{
    return m_c.backend ? m_c.backend() : BackendClient::instance();
}

PendingJoinCode JoinTeamController::pendingCodes() const
{
    return PendingJoinCode(m_c.prefs, m_c.clock);
}

void JoinTeamController::setBusinessService(BusinessService *service)
{
    if (m_service == service)
        return;
    m_service = service;
    emit businessServiceChanged();
}

void JoinTeamController::setInitialCode(const QString &code)
{
    if (m_initialCode == code)
        return;
    m_initialCode = code;
    emit initialCodeChanged();
}

// Keeps ASCII letters and digits, upper-cased, up to eight: "ab-12 cdé34" becomes "AB12CD34". The
// explicit ranges keep out letters such as "ı", which toUpper() would turn into a plain "I".
void JoinTeamController::setCode(const QString &text)
{
    QString code;
    for (const QChar ch : text) {
        if (code.size() == 8)
            break;
        if ((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9'))
            code.append(ch.toUpper());
    }
    if (m_code == code) {
        // The field may hold characters the rule dropped; it reads the code back.
        if (text != code)
            emit codeChanged();
        return;
    }
    m_code = code;
    emit codeChanged();
}

bool JoinTeamController::signedIn() const
{
    // An unconfigured backend counts as signed in, so no sign-in is asked for where none is
    // possible.
    const BackendClient &client = backend();
    return !client.isConfigured() || client.isSignedIn();
}

QString JoinTeamController::sendLabel() const
{
    return m_verificationCode ? translate(QStringLiteral("Onay durumunu kontrol et"))
                              : translate(QStringLiteral("Katılım talebi gönder"));
}

void JoinTeamController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void JoinTeamController::setStatusText(const QString &text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    emit statusTextChanged();
}

void JoinTeamController::setVerificationCode(std::optional<QString> code)
{
    if (m_verificationCode == code)
        return;
    m_verificationCode = std::move(code);
    emit verificationCodeChanged();
}

void JoinTeamController::start()
{
    if (m_started)
        return;
    m_started = true;
    // Back from the phone sign-in the screen shows the send button.
    connect(&backend(), &BackendClient::sessionChanged, this, &JoinTeamController::signedInChanged,
        Qt::UniqueConnection);
    // An initial code wins over the kept one, and the kept one is used only while the field is
    // empty.
    if (!m_initialCode.trimmed().isEmpty()) {
        setCode(m_initialCode.trimmed());
    } else {
        const auto kept = pendingCodes().pending();
        if (kept && m_code.isEmpty())
            setCode(*kept);
    }
    // Taken after setCode(), so it holds the filtered code. setCode() may have emitted before this
    // assignment, hence the further signal.
    m_openedWith = m_code;
    emit codeChanged();
}

void JoinTeamController::send()
{
    QCoro::Task<void> sending = sendCode(false);
    Q_UNUSED(sending);
}

void JoinTeamController::keepCodeForSignIn()
{
    pendingCodes().save(m_code);
}

void JoinTeamController::decline()
{
    pendingCodes().clear();
}

void JoinTeamController::refreshSession()
{
    emit signedInChanged();
}

void JoinTeamController::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Asks at once on return to the foreground instead of waiting for the next tick, but only
    // while approval is pending.
    if (state == Qt::ApplicationActive && m_verificationCode && !m_busy) {
        QCoro::Task<void> sending = sendCode(true);
        Q_UNUSED(sending);
    }
}

void JoinTeamController::startPolling()
{
    // Cancelling first keeps at most one timer alive. A pending answer also comes through here, so
    // the next tick is a full interval after that answer.
    stopPolling();
    QPointer<JoinTeamController> self(this);
    m_pollTimer = clock().schedule(pollIntervalMs, [self] {
        if (!self)
            return;
        // This timer has already fired; without the reset, startPolling() would cancel a spent
        // handle.
        self->m_pollTimer.reset();
        if (!self->m_verificationCode || self->m_pollsLeft <= 0)
            return;
        // Each tick uses up one poll, and restarting the timer does not refill them: with 2 left,
        // two ticks send and the third ends the polling.
        --self->m_pollsLeft;
        // The next tick is due whatever this send answers; a send that finds one running is
        // dropped, never queued.
        self->startPolling();
        QCoro::Task<void> sending = self->sendCode(true);
        Q_UNUSED(sending);
    });
}

void JoinTeamController::stopPolling()
{
    if (m_pollTimer)
        clock().cancel(*m_pollTimer);
    m_pollTimer.reset();
}

QCoro::Task<void> JoinTeamController::sendCode(bool quiet)
{
    if (m_busy || m_inFlight)
        co_return;
    QPointer<JoinTeamController> self(this);
    m_inFlight = true;
    // Clears the flag on every way out, early returns and exceptions included. It holds a QPointer
    // because the controller may be gone when the coroutine ends.
    struct ClearInFlight
    {
        QPointer<JoinTeamController> owner;
        ~ClearInFlight()
        {
            if (owner)
                owner->m_inFlight = false;
        }
    } clearing { self };

    // A snapshot: the field may change during the wait, and the code saved below must be the one
    // that was asked about.
    const QString text = m_code.trimmed().toUpper();
    if (text.size() < 6) {
        emit errorOccurred(translate(QStringLiteral("Kodu eksiksiz girin.")));
        co_return;
    }
    if (!quiet)
        setBusy(true);
    if (!m_c.join)
        m_c.join = std::make_shared<TeamJoinService>(m_c.backend, db::DatabaseHandle(), m_c.clock);
    // The local shared pointer keeps the join service alive through the wait, even if the
    // controller is destroyed or its collaborators are replaced.
    std::shared_ptr<TeamJoinService> join = m_c.join;
    QCoro::Task<Result<JoinRequestOutcome>> asking = join->requestJoinByCode(text);
    const Result<JoinRequestOutcome> answer = co_await asking;
    if (!self)
        co_return;
    if (!quiet)
        setBusy(false);

    // "cok_deneme" ends the polling and "kod_gecersiz" forgets the stored code. Other failures
    // leave the timer running, so the next tick tries again; quiet sends report nothing to the
    // user.
    if (answer.isFailure()) {
        const AppException &failure = answer.failure();
        if (failure.hasCode(QStringLiteral("cok_deneme")))
            stopPolling();
        if (failure.hasCode(QStringLiteral("kod_gecersiz")))
            pendingCodes().clear();
        if (!quiet)
            emit errorOccurred(failure.message());
        co_return;
    }
    const JoinRequestOutcome outcome = answer.value();
    if (outcome.verificationCode) {
        setVerificationCode(outcome.verificationCode);
        pendingCodes().save(text);
        startPolling();
        co_return;
    }
    // Awaited rather than detached, so m_inFlight stays set and no other send starts until the
    // admission has finished.
    QCoro::Task<void> admitting = admit(outcome);
    co_await admitting;
}

QCoro::Task<void> JoinTeamController::waitFor(qint64 ms)
{
    QCoro::Task<void> sleeping = clock().sleep(ms);
    co_await sleeping;
}

QCoro::Task<void> JoinTeamController::admit(JoinRequestOutcome outcome)
{
    QPointer<JoinTeamController> self(this);
    // The pending state is closed before the first wait, so neither a tick nor a return to the
    // foreground asks again for a request already accepted.
    stopPolling();
    pendingCodes().clear();
    setVerificationCode(std::nullopt);
    QPointer<BusinessService> service = m_service;
    if (!service) {
        emit finished(QStringLiteral("/business-selection"));
        co_return;
    }

    QCoro::Task<void> loading = service->loadBusinesses(true);
    co_await loading;
    if (!self || !service)
        co_return;
    setStatusText(translate(QStringLiteral("Defter indiriliyor…")));
    if (!outcome.businessId.isEmpty()) {
        // A failed first download does not stop the admission: the regular sync catches up.
        QCoro::Task<Result<>> syncing = service->syncBusiness(outcome.businessId);
        const Result<> synced = co_await syncing;
        if (!self || !service)
            co_return;
        if (synced.isFailure())
            logLine(QStringLiteral("⚠️ İlk defter indirmesi başarısız: ")
                + synced.failure().message());
    }
    setStatusText(QString());

    AnalyticsService &analytics = m_c.analytics ? *m_c.analytics : AnalyticsService::instance();
    analytics.logEvent(QStringLiteral("ekip_katilim_tamamlandi"));
    // Announced before the business is looked up: the membership stands even if the list does not
    // show it yet.
    emit succeeded(translate(QStringLiteral("{0} ekibine katıldınız"), { outcome.businessName }));

    std::optional<db::Business> found = service->findInList(outcome.businessId);
    // Up to three more loads, each after a pause, so at most four with the one above; a business
    // found at once costs no wait.
    for (int retry = 0; !found && retry < 3; ++retry) {
        QCoro::Task<void> waiting = waitFor(retryWaitMs);
        co_await waiting;
        if (!self || !service)
            co_return;
        QCoro::Task<void> reloading = service->loadBusinesses(true);
        co_await reloading;
        if (!self || !service)
            co_return;
        found = service->findInList(outcome.businessId);
    }
    if (!found) {
        emit finished(QStringLiteral("/business-selection"));
        co_return;
    }
    QCoro::Task<bool> selecting = service->selectBusiness(*found);
    const bool selected = co_await selecting;
    // Only the controller is checked, since the service is not used after this point.
    if (!self)
        co_return;
    // A failed selection still ends the flow, on the page where the user can choose the business
    // by hand.
    emit finished(selected ? QStringLiteral("/home") : QStringLiteral("/business-selection"));
}

} // namespace kp
