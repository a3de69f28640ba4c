#pragma once

// The state of "/join-team": the typed invitation code, the join request, the wait for the
// owner's approval with the verification code (re-asked every 15 s, at most 120 times), and the
// admission: the business list is reloaded, the new business's records downloaded, the
// business selected and the home screen opened.
//
// busy blocks sends the user starts while one runs; inFlight blocks any second send, so the
// timer, the return to the foreground and the button never overlap. Quiet sends (the timer,
// the foreground) show no message.

#include "features/business/business_service.h"
#include "features/business/team_join.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class AnalyticsService;
class BackendClient;

class JoinTeamController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The business context that reloads and selects; the app's own unless given.
    Q_PROPERTY(kp::BusinessService *businessService READ businessService WRITE setBusinessService
            NOTIFY businessServiceChanged)
    /// The code of the route argument; empty for none.
    Q_PROPERTY(QString initialCode READ initialCode WRITE setInitialCode NOTIFY initialCodeChanged)
    /// The typed code: letters and digits only, in capitals, at most 8.
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    /// The user changed the code the screen opened with (a link's or a kept one, else none):
    /// only such a code is an unsaved edit.
    Q_PROPERTY(bool edited READ edited NOTIFY codeChanged)
    /// A send the user started runs; the button shows its progress.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// A line under a small progress indicator ("Defter indiriliyor…"); empty for none.
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    /// The code to pass to the owner while the request waits; empty for none.
    Q_PROPERTY(QString verificationCode READ verificationCode NOTIFY verificationCodeChanged)
    /// A user is signed in (or the session cannot be read): the send button shows.
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
    /// The send button's label.
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY verificationCodeChanged)

public:
    static constexpr qint64 pollIntervalMs = 15'000;
    static constexpr int maxPolls = 120;
    static constexpr qint64 retryWaitMs = 800;

    struct Collaborators
    {
        std::shared_ptr<TeamJoinService> join;
        std::function<BackendClient &()> backend;
        Preferences *prefs = nullptr;
        Clock *clock = nullptr;
        AnalyticsService *analytics = nullptr;
    };

    explicit JoinTeamController(QObject *parent = nullptr);
    ~JoinTeamController() override;
    /// Replaces the process-wide backend, preferences, clock and analytics (tests); before start().
    void setCollaborators(Collaborators collaborators);

    BusinessService *businessService() const { return m_service; }
    void setBusinessService(BusinessService *service);
    QString initialCode() const { return m_initialCode; }
    void setInitialCode(const QString &code);
    QString code() const { return m_code; }
    void setCode(const QString &text);
    bool edited() const { return m_code != m_openedWith; }
    bool busy() const { return m_busy; }
    QString statusText() const { return m_statusText; }
    QString verificationCode() const { return m_verificationCode.value_or(QString()); }
    bool signedIn() const;
    QString sendLabel() const;
    int pollsLeft() const { return m_pollsLeft; }
    bool polling() const { return m_pollTimer.has_value(); }

    /// Once the screen is shown: the route's code goes into the field, else a kept code when the
    /// field is still empty.
    Q_INVOKABLE void start();
    /// The button and the field's submit action.
    Q_INVOKABLE void send();
    /// "Telefonla giriş yap": keeps the typed code for after the sign-in.
    Q_INVOKABLE void keepCodeForSignIn();
    /// The user left the page without joining: a link's kept code is dropped, so the next
    /// start does not open the page again.
    Q_INVOKABLE void decline();
    /// The screen came back from the sign-in route.
    Q_INVOKABLE void refreshSession();
    /// The app's state changed; back in the foreground a waiting request is asked again.
    void onApplicationStateChanged(Qt::ApplicationState state);

    /// One send, as the button (quiet false) or the timer (quiet true) makes it; completes when
    /// the request and, when admitted, the admission steps are done.
    QCoro::Task<void> sendCode(bool quiet);

Q_SIGNALS:
    void businessServiceChanged();
    void initialCodeChanged();
    void codeChanged();
    void busyChanged();
    void statusTextChanged();
    void verificationCodeChanged();
    void signedInChanged();
    /// The error snack bar.
    void errorOccurred(const QString &message);
    /// The success snack bar.
    void succeeded(const QString &message);
    /// Open this route, removing every earlier one ("/home", "/business-selection").
    void finished(const QString &route);

private:
    QCoro::Task<void> admit(JoinRequestOutcome outcome);
    QCoro::Task<void> waitFor(qint64 ms);
    void startPolling();
    void stopPolling();
    void setBusy(bool busy);
    void setStatusText(const QString &text);
    void setVerificationCode(std::optional<QString> code);
    Clock &clock() const;
    PendingJoinCode pendingCodes() const;
    BackendClient &backend() const;

    Collaborators m_c;
    QPointer<BusinessService> m_service;
    QString m_initialCode;
    QString m_code;
    /// The code start() put in the field.
    QString m_openedWith;
    bool m_busy = false;
    bool m_inFlight = false;
    bool m_started = false;
    QString m_statusText;
    std::optional<QString> m_verificationCode;
    std::optional<Clock::TimerId> m_pollTimer;
    int m_pollsLeft = maxPolls;
};

} // namespace kp
