/*
 * Drives the sign-out dialogs as a state machine. begin opens the first question; its yes runs a
 * guarded sign-out, and if that is refused the second question offers the same again with force.
 * The work is done by AuthController, while this class keeps the stage and the values its texts
 * are built from. Those values are set before setStage, because stageChanged is also what makes
 * the screen read the texts again.
 */
#include "features/auth/sign_out_flow.h"

#include "core/background_task.h"
#include "core/language_change.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/auth/auth_controller.h"
#include "features/auth/sign_out_guard.h"

#include <QPointer>

namespace kp {

SignOutFlow::SignOutFlow(QObject *parent)
    : QObject(parent)
    , m_controller(
          []() -> AuthController & { return StateHolders::instance().get<AuthController>(); })
{
    followLanguage(this);
}

void SignOutFlow::setController(std::function<AuthController &()> controller)
{
    m_controller = std::move(controller);
}

AuthController &SignOutFlow::auth() const
{
    return m_controller();
}

QString SignOutFlow::progressText() const
{
    return m_forced ? translate(QStringLiteral("Çıkış yapılıyor..."))
                    : translate(QStringLiteral("Verileriniz yedekleniyor..."));
}

QString SignOutFlow::forceQuestion() const
{
    // liveActionCount gives 0 for an unreadable count as well, so the text without a number is
    // used instead of speaking of 0 records.
    if (m_unsent < 1)
        return translate(QStringLiteral("Veriler buluta yüklenemedi. Şimdi çıkarsanız "
                                        "yüklenmemiş kayıtlar kaybolabilir."));
    return translate(QStringLiteral("{0} kayıt henüz buluta yüklenemedi. Şimdi çıkarsanız bu "
                                    "kayıtlar KALICI OLARAK SİLİNİR.\n\nÖnerilen: internete "
                                    "bağlanıp birkaç saniye bekleyin, sonra tekrar deneyin."),
        { m_unsent });
}

void SignOutFlow::setStage(Stage stage)
{
    m_stage = stage;
    emit stageChanged();
}

void SignOutFlow::begin()
{
    // The second test also covers a sign-out that was not started by this flow.
    if (m_stage != Stage::Idle || auth().signingOut())
        return;
    m_forced = false;
    setStage(Stage::Confirming);
}

void SignOutFlow::answerConfirm(bool yes)
{
    if (m_stage != Stage::Confirming)
        return;
    if (!yes) {
        setStage(Stage::Idle);
        return;
    }
    // A QCoro task runs at once up to its first wait, so the stage is Working before this returns
    // and a second yes is ignored.
    startInBackground(signOutAfterBackup(), QStringLiteral("Çıkış yapılamadı: "));
}

void SignOutFlow::answerForce(bool yes)
{
    if (m_stage != Stage::AskingForce)
        return;
    if (!yes) {
        setStage(Stage::Idle);
        return;
    }
    startInBackground(signOutAnyway(), QStringLiteral("Çıkış yapılamadı: "));
}

QCoro::Task<void> SignOutFlow::signOutAfterBackup()
{
    QPointer<SignOutFlow> self(this);
    m_forced = false;
    setStage(Stage::Working);
    QCoro::Task<bool> signingOut = auth().signOutGuarded(false);
    const bool done = co_await signingOut;
    if (!self)
        co_return;
    if (done) {
        setStage(Stage::Idle);
        emit signedOut();
        co_return;
    }
    // Reached on any false result, whatever refused the sign-out; the count is only for the
    // question's text.
    QCoro::Task<int> counting = auth().signOutGuard().liveActionCount();
    const int unsent = co_await counting;
    if (!self)
        co_return;
    m_unsent = unsent;
    setStage(Stage::AskingForce);
}

QCoro::Task<void> SignOutFlow::signOutAnyway()
{
    QPointer<SignOutFlow> self(this);
    m_forced = true;
    setStage(Stage::Working);
    QCoro::Task<bool> signingOut = auth().signOutGuarded(true);
    const bool done = co_await signingOut;
    if (!self)
        co_return;
    // Idle is set before either signal goes out, so a slot of signedOut or failed can already call
    // begin again.
    setStage(Stage::Idle);
    if (done) {
        emit signedOut();
        co_return;
    }
    // The session is still here, so nothing was wiped: the text says so before its reason.
    const QString reason = auth().errorMessage();
    auth().dismissError();
    emit failed(translate(
        QStringLiteral("Çıkış yapılamadı; bu bilgisayardaki kayıtlar silinmedi. {0}"), { reason }));
}

} // namespace kp
