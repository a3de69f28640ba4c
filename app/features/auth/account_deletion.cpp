/*
 * Runs the deletion of an account as one strict sequence in deleteAccount: the optional reason,
 * the server's deletion, the marker, the local tables, the secure store, the selected business,
 * and last the backend session. A failure in the server call or in one of the wipes ends the
 * sequence through fail(), so the steps after it do not run. The local steps are done by the
 * controller's SignOutGuard, while progress and error text are written straight into the
 * AuthController that this object was given. The two remote calls can be replaced through the
 * collaborators.
 */
#include "features/auth/account_deletion.h"

#include "backend_client/backend_client.h"
#include "backend_client/settings_service.h"
#include "core/app_version.h"
#include "core/await_within.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/translation_service.h"
#include "database/database_handle.h"
#include "features/auth/auth_controller.h"
#include "features/auth/sign_out_guard.h"

#include <QJsonObject>
#include <QPointer>

namespace kp {

// The order is part of the contract: the form keeps the chosen reason as a position in this list.
// The code is what goes to the server, while the label is a key that the form passes through
// translate().
const QList<DeletionReason> &AccountDeletion::deletionReasons()
{
    static const QList<DeletionReason> reasons {
        { QStringLiteral("deneme"), QStringLiteral("Sadece denemek istemiştim") },
        { QStringLiteral("zor"), QStringLiteral("Kullanması zor geldi") },
        { QStringLiteral("urun_ekleme_zor"), QStringLiteral("Ürünlerimi eklemek çok uğraştırıcı") },
        { QStringLiteral("ozellik_yok"), QStringLiteral("İhtiyacım olan özellik yok") },
        { QStringLiteral("fiyat"), QStringLiteral("Fiyatı yüksek") },
        { QStringLiteral("baska_uygulama"), QStringLiteral("Başka bir uygulama kullanacağım") },
        { QStringLiteral("diger"), QStringLiteral("Diğer") },
    };
    return reasons;
}

// The two calls stay empty here, which makes deleteAccount and saveReasonWithin fall back on this
// class's own methods.
AccountDeletion::Collaborators AccountDeletion::defaultCollaborators()
{
    Collaborators c;
    c.backend = []() -> BackendClient & { return BackendClient::instance(); };
    return c;
}

AccountDeletion::AccountDeletion(AuthController &auth, Collaborators collaborators)
    : m_auth(auth)
    , m_c(std::move(collaborators))
{ }

QCoro::Task<Result<>> AccountDeletion::saveDeletionReason(
    QString reason, std::optional<QString> description)
{
    // A missing description is sent as JSON null, not as an empty string, so the parameter is
    // present in each call.
    const QJsonObject params {
        { QStringLiteral("p_neden"), reason },
        { QStringLiteral("p_aciklama"), description ? QJsonValue(*description) : QJsonValue() },
        { QStringLiteral("p_surum"), appVersionText() },
    };
    QCoro::Task<Result<QJsonValue>> calling
        = m_c.backend().rpc(QStringLiteral("hesap_silme_nedeni_kaydet"), params);
    const Result<QJsonValue> answer = co_await calling;
    if (answer.isFailure())
        co_return Failure(answer.failure());
    co_return Success();
}

QCoro::Task<Result<>> AccountDeletion::callDeleteUserFunction()
{
    QCoro::Task<Result<FunctionResponse>> calling
        = m_c.backend().invokeFunction(QStringLiteral("delete-user"), QJsonValue());
    const Result<FunctionResponse> answer = co_await calling;
    if (answer.isFailure())
        co_return Failure(answer.failure());
    // An HTTP error still arrives as a successful Result, so the status needs its own check. A
    // status of 500, for example, gives the text "Sunucu 500 döndü" with "500" passed beside it.
    if (!answer.value().isOk())
        co_return Failure(
            RemoteFailure(translate(QStringLiteral("Sunucu {0} döndü"), { answer.value().status }),
                QString::number(answer.value().status)));
    co_return Success();
}

QCoro::Task<void> AccountDeletion::saveReasonWithin(
    QString reason, std::optional<QString> description)
{
    // The callable is copied into this coroutine's frame. A replacement that is itself a coroutine
    // lambda keeps its captures in the callable, which therefore has to live until the wait is
    // over.
    SaveReasonCall save = m_c.saveReason;
    if (!save)
        save = [this](QString r, std::optional<QString> d) { return saveDeletionReason(r, d); };
    QCoro::Task<Result<>> saving = save(reason, description);
    // Timeout, failure and exception all end in a log line, so the caller goes on to the deletion
    // in each case. Nothing of this object is used after the wait, which lets the coroutine finish
    // even if the controller has gone meanwhile.
    try {
        QCoro::Task<std::optional<Result<>>> waiting
            = awaitValueWithin(*m_c.clock, reasonWaitMs, std::move(saving));
        const std::optional<Result<>> saved = co_await waiting;
        if (!saved)
            logLine(QStringLiteral("Silme nedeni kaydedilemedi (silme sürüyor): zaman aşımı"));
        else if (saved->isFailure())
            logLine(QStringLiteral("Silme nedeni kaydedilemedi (silme sürüyor): ")
                + db::failureText(saved->failure()));
    } catch (...) {
        logLine(QStringLiteral("Silme nedeni kaydedilemedi (silme sürüyor): ") + exceptionText());
    }
}

// Returns false in every case, so a step can leave with co_return fail(...). Both progress flags
// must be lowered here, because the failure paths do not reach finishSignedOut.
bool AccountDeletion::fail(const QString &messageKey)
{
    m_auth.setError(translate(messageKey));
    m_auth.setLoading(false);
    m_auth.setDeletingAccount(false);
    return false;
}

QCoro::Task<bool> AccountDeletion::deleteAccount(
    std::optional<QString> description, std::optional<QString> reasonCode)
{
    // The controller holds this object, so once the controller is gone the members here are gone
    // too. That is why the pointer in the coroutine's frame is tested after each wait, before
    // m_auth or m_c is touched again.
    QPointer<AuthController> auth(&m_auth);
    m_auth.clearError();
    // Stays set until the end or a failure: while it is set, a signedOut event caused by the
    // deletion is not recorded by the controller as a lost session.
    m_auth.setDeletingAccount(true);
    m_auth.setLoading(true);

    // Without a code nothing is sent, even when a description was given.
    if (reasonCode && !reasonCode->isEmpty()) {
        QCoro::Task<void> saving = saveReasonWithin(*reasonCode, description);
        co_await saving;
        if (!auth)
            co_return false;
    }

    DeleteUserCall deleteUser = m_c.deleteUser;
    if (!deleteUser)
        deleteUser = [this] { return callDeleteUserFunction(); };
    QCoro::Task<Result<>> deleting = deleteUser();
    const Result<> deleted = co_await deleting;
    if (!auth)
        co_return false;
    // This is the last point where stopping leaves the account and the local records as they were.
    // No marker has been written yet, so a later start finds nothing to finish.
    if (deleted.isFailure()) {
        logError(QStringLiteral("❌ Hesap silme (cloud) başarısız: ")
                + db::failureText(deleted.failure()),
            db::failureText(deleted.failure()));
        co_return fail(QStringLiteral(
            "Hesabınız sunucuda silinemedi, bu yüzden bu bilgisayardaki kayıtlara da dokunmadık. "
            "İnternet bağlantınızı kontrol edip tekrar deneyin; sorun sürerse destekle iletişime "
            "geçin."));
    }

    // From here on the account is gone on the server: the marker makes the next sign-in on
    // this computer finish whatever part of the wipe does not happen now.
    SignOutGuard &guard = m_auth.signOutGuard();
    QCoro::Task<bool> marking = guard.writeMarker(SignOutGuard::markerEnded);
    co_await marking;
    if (!auth)
        co_return false;
    // Sync stops before the tables are cleared, so that it is not working on them while they are
    // emptied.
    QCoro::Task<void> stopping = guard.stopSync();
    co_await stopping;
    if (!auth)
        co_return false;
    QCoro::Task<Result<>> clearing = guard.clearLocalData();
    const Result<> cleared = co_await clearing;
    if (!auth)
        co_return false;
    if (cleared.isFailure())
        co_return fail(
            QStringLiteral("Hesabınız sunucuda silindi ancak bu bilgisayardaki veriler henüz "
                           "temizlenemedi. Uygulamayı yeniden açıp tekrar deneyin."));
    QCoro::Task<Result<>> wiping = guard.wipeSecureStorage();
    const Result<> wiped = co_await wiping;
    if (!auth)
        co_return false;
    if (wiped.isFailure())
        co_return fail(QStringLiteral("Hesabınız silindi ancak cihazdaki oturum bilgileri henüz "
                                      "temizlenemedi. Uygulamayı yeniden açıp tekrar deneyin."));

    // The result is dropped on purpose of the flow: by now the account and its data are gone, and
    // a leftover selection does not stop the session from being ended.
    QCoro::Task<Result<>> unselecting = guard.settings().clearSelectedBusiness();
    co_await unselecting;
    if (!auth)
        co_return false;
    guard.forgetInMemoryState();

    // The session is ended only after both wipes have succeeded. An earlier failure returns before
    // this call.
    QCoro::Task<Result<>> ending = guard.endBackendSession(false);
    const Result<> ended = co_await ending;
    if (!auth)
        co_return false;
    if (ended.isFailure())
        co_return fail(QStringLiteral("Hesabınız ve verileriniz silindi ancak cihaz oturumu "
                                      "kapatılamadı. Uygulamayı yeniden açın."));
    // Lowers the loading flag as well, which leaves only the deletion flag to reset.
    m_auth.finishSignedOut();
    m_auth.setDeletingAccount(false);
    co_return true;
}

} // namespace kp
