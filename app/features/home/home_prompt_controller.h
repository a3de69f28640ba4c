#pragma once

// The prompts the home shell raises while it is open: once per install an explanation of why
// the app wants to send notifications, and every pending request to join the business,
// one at a time, before an owner (or a partner) with the requester's verification code.
// The shell reports its rebuilds, whether it is open and whether something covers it; the
// dialogs bind to the properties here and answer through the invokables.

#include "features/business/team_role.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class Clock;
class JoinRequestPort;
class NotificationPermissionPort;
class Preferences;
class SnackBars;

/// What one rebuild of the home shell knows.
struct HomePromptContext
{
    bool authenticated = false;
    std::optional<QString> businessId;
    QString businessName;
    bool dashboardLoaded = false;
    int totalProducts = 0;
    int totalCustomers = 0;
    int recentSales = 0;
};

class HomePromptController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the home shell")
    /// The notification explanation is on screen.
    Q_PROPERTY(bool explanationVisible READ explanationVisible NOTIFY explanationVisibleChanged)
    /// A join request's dialog is on screen (or about to be).
    Q_PROPERTY(bool joinPromptShowing READ joinPromptShowing NOTIFY joinPromptChanged)
    /// The requester's name, shown in bold at the start of the sentence.
    Q_PROPERTY(QString joinRequesterName READ joinRequesterName NOTIFY joinPromptChanged)
    /// The rest of the sentence: label, business and the requested role.
    Q_PROPERTY(QString joinSentence READ joinSentence NOTIFY joinPromptChanged)
    Q_PROPERTY(QString joinVerificationCode READ joinVerificationCode NOTIFY joinPromptChanged)
    /// The note under the code, with the partner warning when a partner role is asked.
    Q_PROPERTY(QString joinNote READ joinNote NOTIFY joinPromptChanged)

public:
    static inline const QString kExplanationShownKey
        = QStringLiteral("bildirim_izin_aciklamasi_gosterildi_v1");
    static constexpr qint64 kExplanationDelayMs = 3000;

    enum class JoinAnswer { approve, reject, later };

    HomePromptController(std::function<Preferences &()> prefs, Clock &clock,
        std::shared_ptr<NotificationPermissionPort> notifications, SnackBars &snackBars,
        QString phoneSignupDomain, QObject *parent = nullptr);
    ~HomePromptController() override;

    bool explanationVisible() const { return m_explanationVisible; }
    bool explanationScheduled() const { return m_explanationScheduled; }
    bool joinPromptShowing() const { return m_joinPromptShowing; }
    QString joinRequesterName() const { return m_request ? m_request->name : QString(); }
    QString joinSentence() const;
    QString joinVerificationCode() const
    {
        return m_request ? m_request->verificationCode : QString();
    }
    QString joinNote() const;

    /// The team the join requests come from; null stops listening.
    void setJoinRequests(JoinRequestPort *port);
    /// The shell opened or closed; an opening starts a fresh set of prompted requests.
    void setShellOpen(bool open);
    /// A guided tour or another route covers the shell.
    void setShellCovered(bool covered);

    /// Every rebuild of the shell: schedules the explanation when its time has come.
    void onShellRebuilt(const HomePromptContext &context);
    /// Brings up the next join request not yet prompted in this opening, for an owner.
    void promptPendingJoinRequest();

    /// The explanation's answer; closing it without a choice counts as no.
    Q_INVOKABLE void answerExplanation(bool yes);
    Q_INVOKABLE void approveJoinRequest() { answerJoinRequest(JoinAnswer::approve); }
    Q_INVOKABLE void rejectJoinRequest() { answerJoinRequest(JoinAnswer::reject); }
    Q_INVOKABLE void postponeJoinRequest() { answerJoinRequest(JoinAnswer::later); }
    void answerJoinRequest(JoinAnswer answer);

Q_SIGNALS:
    void explanationVisibleChanged();
    void joinPromptChanged();
    /// A decision flow ended (tests and the shell's own follow-up wait on it).
    void joinDecisionFinished();

private:
    void showNotificationExplanation();
    QCoro::Task<void> decide(JoinRequest request, JoinAnswer answer);
    void endJoinPrompt();
    Preferences &prefs() const { return m_prefs(); }

    std::function<Preferences &()> m_prefs;
    Clock &m_clock;
    std::shared_ptr<NotificationPermissionPort> m_notifications;
    SnackBars &m_snackBars;
    QString m_phoneSignupDomain;
    QPointer<JoinRequestPort> m_port;
    QMetaObject::Connection m_portConnection;
    HomePromptContext m_context;
    bool m_shellOpen = false;
    bool m_shellCovered = false;
    bool m_explanationScheduled = false;
    bool m_explanationVisible = false;
    bool m_joinPromptShowing = false;
    bool m_decisionRunning = false;
    QSet<QString> m_promptedIds;
    std::optional<JoinRequest> m_request;
};

} // namespace kp
