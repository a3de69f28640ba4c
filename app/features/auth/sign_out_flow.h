#pragma once

// The sign-out as the user walks through it: "Çıkış Yap?" first; then the backup under a
// progress dialog; when records could not be uploaded, a second question that names how many
// would be lost; a forced sign-out under its own progress dialog. The screen's QML shows the
// dialog of the current stage and answers through answerConfirm / answerForce; when the user
// is signed out the flow asks the screen to go to the welcome route "/".
//
// The flow lives as long as the screen that shows it: an answer that arrives after the screen
// is gone changes nothing.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kp {

class AuthController;

class SignOutFlow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// Which dialog the screen shows.
    Q_PROPERTY(Stage stage READ stage NOTIFY stageChanged)
    /// The text beside the spinner while a step runs.
    Q_PROPERTY(QString progressText READ progressText NOTIFY stageChanged)
    /// The second question's text: how many records would be lost.
    Q_PROPERTY(QString forceQuestion READ forceQuestion NOTIFY stageChanged)

public:
    /// Nothing shown; asking "Çıkış Yap?"; a step runs under the progress dialog; asking
    /// whether to sign out anyway.
    enum class Stage { Idle, Confirming, Working, AskingForce };
    Q_ENUM(Stage)

    /// The app's AuthController unless a test gives another.
    explicit SignOutFlow(QObject *parent = nullptr);
    void setController(std::function<AuthController &()> controller);

    Stage stage() const { return m_stage; }
    QString progressText() const;
    QString forceQuestion() const;
    /// The live actions the second question counted.
    int unsentCount() const { return m_unsent; }

    /// Opens the first question (nothing while a sign-out runs).
    Q_INVOKABLE void begin();
    /// The first question's answer: true signs out after the backup.
    Q_INVOKABLE void answerConfirm(bool yes);
    /// The second question's answer: true signs out and loses what was not uploaded.
    Q_INVOKABLE void answerForce(bool yes);

    /// The steps behind the answers, for tests; each completes when its stage is left.
    QCoro::Task<void> signOutAfterBackup();
    QCoro::Task<void> signOutAnyway();

Q_SIGNALS:
    void stageChanged();
    /// Signed out: the screen replaces the whole navigation stack by "/".
    void signedOut();
    /// The forced sign-out failed too; the message for a snack bar.
    void failed(const QString &message);

private:
    void setStage(Stage stage);
    AuthController &auth() const;

    std::function<AuthController &()> m_controller;
    Stage m_stage = Stage::Idle;
    bool m_forced = false;
    int m_unsent = 0;
};

} // namespace kp
