/*
 * Puts a switch and a delete action in front of a sharing service that holds the real state. The
 * card itself stores only m_busy; the rest is read from the service on demand, and the service's
 * sharingChanged is passed on as changed so the view reads again. Switching on and deleting run as
 * coroutines that hold m_busy until the answer comes, while switching off finishes within the
 * call.
 */
#include "features/field/location_sharing_card_state.h"

#include "core/background_task.h"
#include "core/translation_service.h"
#include "features/field/member_location_sharing.h"

namespace kp {

LocationSharingCardState::LocationSharingCardState(QObject *parent)
    : ScreenStateBase(parent)
{
    // Null selects the process-wide sharing; the call is needed to connect to its signal from the
    // start.
    setSharing(nullptr);
}

void LocationSharingCardState::setSharing(MemberLocationSharing *sharing)
{
    QObject::disconnect(m_watch);
    m_sharing = sharing;
    // Connects to whatever sharing() resolves to, so m_sharing must be set first.
    m_watch = connect(&this->sharing(), &MemberLocationSharing::sharingChanged, this,
        &LocationSharingCardState::changed);
    emit changed();
}

MemberLocationSharing &LocationSharingCardState::sharing() const
{
    return m_sharing ? *m_sharing : MemberLocationSharing::instance();
}

bool LocationSharingCardState::shown() const
{
    return !sharing().isDesktop();
}

bool LocationSharingCardState::on() const
{
    return shown() && sharing().isSharing();
}

bool LocationSharingCardState::paused() const
{
    // Sharing that is switched on but not uploading counts as paused; sharing that is off never
    // does.
    return on() && !sharing().isUploading();
}

QString LocationSharingCardState::subtitle() const
{
    return on() ? translate(QStringLiteral(
               "Açık — konumunuz dakikada bir gönderiliyor. Uygulama kapalıyken gönderilmez."))
                : translate(QStringLiteral("Kapalı — kimse konumunuzu göremez."));
}

void LocationSharingCardState::setBusy(bool v)
{
    if (m_busy == v)
        return;
    m_busy = v;
    emit changed();
}

void LocationSharingCardState::setOn(bool value)
{
    const QString businessId = session().businessId();
    if (businessId.isEmpty() || m_busy || !shown()) {
        emit changed(); // the switch goes back to what the sharing is
        return;
    }
    if (value) {
        startInBackground(
            switchOn(businessId), QStringLiteral("⚠️ Konum paylaşımı açılamadı: "));
        return;
    }
    // Both setBusy() calls emit changed, so the view reads the switch again after the sharing has
    // stopped.
    setBusy(true);
    sharing().disableSharing();
    setBusy(false);
    showSuccess(translate(QStringLiteral("Konum paylaşımı durduruldu")));
}

QCoro::Task<> LocationSharingCardState::switchOn(QString businessId)
{
    const std::weak_ptr<int> alive = this->alive();
    setBusy(true);
    QCoro::Task<Result<>> enabling = sharing().enableSharing(businessId);
    const Result<> enabled = co_await enabling;
    if (alive.expired())
        co_return;
    setBusy(false);
    if (enabled.isFailure()) {
        // The view may already have moved its switch; this makes it read on() again before the
        // message appears.
        emit changed();
        showError(enabled.failure().message());
        co_return;
    }
    showSuccess(translate(QStringLiteral("Konumunuz ekiple paylaşılıyor")));
}

void LocationSharingCardState::deleteHistory()
{
    const QString businessId = session().businessId();
    // Unlike setOn(), a refusal needs no signal, as there is no switch to put back.
    if (businessId.isEmpty() || m_busy || !shown())
        return;
    startInBackground(
        removeHistory(businessId), QStringLiteral("⚠️ Konum geçmişi silinemedi: "));
}

QCoro::Task<> LocationSharingCardState::removeHistory(QString businessId)
{
    const std::weak_ptr<int> alive = this->alive();
    setBusy(true);
    QCoro::Task<Result<>> deleting = sharing().deleteHistory(businessId);
    const Result<> deleted = co_await deleting;
    if (alive.expired())
        co_return;
    setBusy(false);
    if (deleted.isFailure()) {
        showError(deleted.failure().message());
        co_return;
    }
    showSuccess(translate(QStringLiteral("Konum geçmişiniz silindi")));
}

} // namespace kp
