/*
 * Uploads the signed-in member's position on a self-renewing timer. Consent, business and member
 * are held in memory, while a stored flag lets sharing start again in a later run. enableSharing
 * and startForBusiness both end in begin(), which clears the last upload, sends one at once and
 * starts the timer; stop() and resume() pause and continue that state. Because coroutines suspend
 * while the user may sign out or the object may be destroyed, they check the object through a
 * QPointer and re-check shared state after waiting.
 */
#include "features/field/member_location_sharing.h"

#include "backend_client/backend_client.h"
#include "core/background_task.h"
#include "core/log.h"
#include "core/secure_store.h"
#include "core/translation_service.h"

#include <QJsonObject>
#include <QPointer>
#include <QtMath>

#include <cmath>

namespace kp {

namespace {

// The time between attempts, not between rows. For a member standing still, a row stored 2 s after
// its tick is 298 s old at the fifth following tick, which is skipped, and 358 s old at the sixth,
// which sends.
constexpr qint64 kTickMs = 60'000;
constexpr double kStillMeters = 30;
constexpr qint64 kStillSeconds = 300;

AppException sessionExpired()
{
    return AuthFailure(
        translate(QStringLiteral("Oturumunuz sona erdi. Lütfen tekrar giriş yapın.")),
        QStringLiteral("session_expired"));
}

constexpr auto kSharingKey = "saha_konum_paylasim";

// Not owned: whoever sets it must reset it to null before destroying the object.
MemberLocationSharing *g_override = nullptr;

} // namespace

PositionSource &PositionSource::platform()
{
    static DesktopPositionSource desktop;
    return desktop;
}

MemberLocationSharing &MemberLocationSharing::instance()
{
    if (g_override)
        return *g_override;
    static MemberLocationSharing shared(
        PositionSource::platform(), BackendClient::instance(), Clock::system());
    return shared;
}

void MemberLocationSharing::setInstance(MemberLocationSharing *sharing)
{
    g_override = sharing;
}

// Refuses without asking anyone; enableSharing leaves on isDesktop() before it would get here.
QCoro::Task<PositionSource::Permission> DesktopPositionSource::requestPermission()
{
    co_return Permission::denied;
}

QCoro::Task<std::optional<PositionFix>> DesktopPositionSource::currentPosition()
{
    co_return std::nullopt;
}

double uploadDistanceMeters(const GeoPoint &a, const GeoPoint &b)
{
    const double lat1 = qDegreesToRadians(a.lat);
    const double lat2 = qDegreesToRadians(b.lat);
    const double dLat = lat2 - lat1;
    const double dLng = qDegreesToRadians(b.lng - a.lng);
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(lat1) * std::cos(lat2) * std::sin(dLng / 2) * std::sin(dLng / 2);
    // Rounding can push the root slightly above 1 for nearly opposite points, where asin would
    // have no result; the minimum keeps it in range.
    return 2 * 6'378'137.0 * std::asin(std::min(1.0, std::sqrt(h)));
}

bool shouldSkipUpload(const std::optional<GeoPoint> &lastPoint,
    const std::optional<QDateTime> &lastTime, const GeoPoint &point, const QDateTime &now)
{
    if (!lastPoint || !lastTime)
        return false;
    // Exactly 300 s is already enough to send, wherever the member is.
    if (lastTime->msecsTo(now) >= kStillSeconds * 1000)
        return false;
    const double moved = uploadDistanceMeters(*lastPoint, point);
    return !std::isnan(moved) && moved < kStillMeters;
}

MemberLocationSharing::MemberLocationSharing(PositionSource &positions, BackendClient &backend,
    Clock &clock, std::shared_ptr<SecureStore> store, QObject *parent)
    : QObject(parent)
    , m_store(store ? std::move(store) : SecureStore::shared())
    , m_positions(positions)
    , m_backend(backend)
    , m_clock(clock)
{ }

MemberLocationSharing::~MemberLocationSharing()
{
    cancelTimer();
}

// Replaces any pending timer, so calling it twice does not double the uploads.
void MemberLocationSharing::startTimer()
{
    cancelTimer();
    QPointer<MemberLocationSharing> self(this);
    // One tick schedules the next, so at most one timer exists.
    m_timer = m_clock.schedule(kTickMs, [this, self]() {
        if (!self)
            return;
        // The fired timer's id is dropped first, so that startTimer() does not try to cancel a
        // timer that has already run.
        m_timer.reset();
        // The next tick is set before the upload begins, so a slow or failed upload does not delay
        // or end the series.
        startTimer();
        startInBackground(
            uploadPosition(), QStringLiteral("📍 Konum gönderilemedi: "), BackgroundFailure::line);
    });
}

void MemberLocationSharing::cancelTimer()
{
    if (m_timer)
        m_clock.cancel(*m_timer);
    m_timer.reset();
}

// Checks run from the cheapest to the one that may show a dialog: platform, session, location
// service, permission. The flag is stored before begin(), so a refusal on the way leaves both the
// stored flag and the running state untouched.
QCoro::Task<Result<>> MemberLocationSharing::enableSharing(QString businessId)
{
    if (m_positions.isDesktop())
        co_return Failure(ValidationFailure(
            translate(QStringLiteral("Konum paylaşımını telefonunuzdan açın. Bilgisayardan "
                                     "ekibinizi takip edebilirsiniz."))));
    const auto session = m_backend.currentSession();
    if (!session)
        co_return Failure(sessionExpired());
    if (!m_positions.serviceEnabled())
        co_return Failure(ValidationFailure(translate(QStringLiteral(
            "Telefonun konum servisi kapalı. Ayarlardan konumu açıp tekrar deneyin."))));
    QPointer<MemberLocationSharing> self(this);
    PositionSource::Permission permission = m_positions.permission();
    // Only a plain denial is asked about; a permanent one goes straight to the message that points
    // to the settings. The answer to the question may itself be permanent, hence both checks
    // afterwards.
    if (permission == PositionSource::Permission::denied) {
        QCoro::Task<PositionSource::Permission> asking = m_positions.requestPermission();
        permission = co_await asking;
        // The object was destroyed while the question was open; no member may be touched from here
        // on.
        if (!self)
            co_return Success();
    }
    if (permission == PositionSource::Permission::deniedForever)
        co_return Failure(ValidationFailure(translate(QStringLiteral(
            "Konum izni kalıcı olarak reddedilmiş. Telefon ayarları → Uygulamalar → Kalvoren+ → "
            "İzinler bölümünden açabilirsiniz."))));
    if (permission == PositionSource::Permission::denied)
        co_return Failure(ValidationFailure(translate(QStringLiteral("Konum izni verilmedi."))));
    QCoro::Task<> storing = storeFlag(QStringLiteral("1"));
    co_await storing;
    if (!self)
        co_return Success();
    begin(businessId, session->userId);
    co_return Success();
}

void MemberLocationSharing::begin(const QString &businessId, const QString &userId)
{
    m_businessId = businessId;
    m_userId = userId;
    // Without a remembered upload the skip rule cannot apply, so the first position for this
    // member and business is sent even if the phone has not moved.
    m_lastPoint.reset();
    m_lastTime.reset();
    if (!m_sharing) {
        m_sharing = true;
        emit sharingChanged();
    }
    startInBackground(
        uploadPosition(), QStringLiteral("📍 Konum gönderilemedi: "), BackgroundFailure::line);
    startTimer();
}

QCoro::Task<> MemberLocationSharing::startForBusiness(QString businessId)
{
    if (m_positions.isDesktop() || businessId.isEmpty())
        co_return;
    // Sharing is already on in this run, so the flag and the permission are not read again. The
    // same business just resumes, which does nothing while the timer runs.
    if (m_sharing && m_userId) {
        if (m_businessId != businessId)
            businessChanged(businessId);
        else
            resume();
        co_return;
    }
    const auto session = m_backend.currentSession();
    if (m_timer || !session)
        co_return;
    QPointer<MemberLocationSharing> self(this);
    std::shared_ptr<SecureStore> store = m_store;
    QCoro::Task<Result<std::optional<QString>>> reading
        = store->read(QString::fromLatin1(kSharingKey));
    const Result<std::optional<QString>> flag = co_await reading;
    // enableSharing may have started the uploads while the flag was read; beginning again would
    // reset its state and send twice.
    if (!self || m_timer || m_sharing)
        co_return;
    if (flag.isFailure() || flag.value() != std::optional(QStringLiteral("1")))
        co_return;
    // The session is read again because another user may have signed in during the read, and the
    // flag must not start sharing for them.
    const auto now = m_backend.currentSession();
    if (!now || now->userId != session->userId || !m_positions.serviceEnabled())
        co_return;
    const PositionSource::Permission permission = m_positions.permission();
    if (permission != PositionSource::Permission::whileInUse
        && permission != PositionSource::Permission::always)
        co_return;
    begin(businessId, now->userId);
}

// The filter on the session's own user id limits the deletion to the caller's rows in this
// business. Timer and sharing state are not touched.
QCoro::Task<Result<>> MemberLocationSharing::deleteHistory(QString businessId)
{
    const auto session = m_backend.currentSession();
    if (!session)
        co_return Failure(sessionExpired());
    RestRequest request;
    request.method = RestRequest::Method::Delete;
    request.table = QStringLiteral("member_locations");
    request.columns = QStringLiteral("id");
    request.filters = { { QStringLiteral("business_id"), QStringLiteral("eq"), businessId },
        { QStringLiteral("user_id"), QStringLiteral("eq"), session->userId } };
    QCoro::Task<Result<QJsonValue>> deleting = m_backend.rest(std::move(request));
    const Result<QJsonValue> deleted = co_await deleting;
    if (deleted.isFailure()) {
        logError(QStringLiteral("❌ Konum geçmişi silinemedi: ") + deleted.failure().message());
        co_return Failure(RemoteFailure(translate(QStringLiteral("Konum geçmişi silinemedi")),
            std::nullopt, deleted.failure().message()));
    }
    co_return Success();
}

// Clearing the business and the member also stops an upload that is still waiting for its
// position, since it compares both before sending.
void MemberLocationSharing::disableSharing()
{
    cancelTimer();
    m_businessId.reset();
    m_userId.reset();
    m_lastPoint.reset();
    m_lastTime.reset();
    m_sharing = false;
    emit sharingChanged();
    startInBackground(storeFlag(QStringLiteral("0")), QStringLiteral("📍 Konum ayarı yazılamadı: "),
        BackgroundFailure::line);
}

QCoro::Task<> MemberLocationSharing::storeFlag(QString value)
{
    std::shared_ptr<SecureStore> store = m_store;
    QCoro::Task<Result<>> writing = store->write(QString::fromLatin1(kSharingKey), value);
    co_await writing; // a flag that could not be stored only costs the switch after a restart
}

// Keeps the sharing state, the business, the member and the last upload, so resume() can continue
// where this left off.
void MemberLocationSharing::stop()
{
    cancelTimer();
}

// A running timer makes this a no-op. The last upload is still remembered, so returning after a
// minute at the same spot writes no new row.
void MemberLocationSharing::resume()
{
    if (!m_businessId || !m_userId || m_timer || m_positions.isDesktop())
        return;
    startInBackground(
        uploadPosition(), QStringLiteral("📍 Konum gönderilemedi: "), BackgroundFailure::line);
    startTimer();
}

void MemberLocationSharing::businessChanged(const QString &businessId)
{
    if (!m_sharing || m_positions.isDesktop())
        return;
    cancelTimer();
    m_lastPoint.reset();
    m_lastTime.reset();
    // Without a business the uploads stop but sharing and the member stay set, so startForBusiness
    // can pick up again when the next business arrives.
    if (businessId.isEmpty()) {
        m_businessId.reset();
        return;
    }
    m_businessId = businessId;
    resume();
}

void MemberLocationSharing::signedOut()
{
    // The consent belongs to the member who gave it: the next user of this phone (or the same
    // member after signing in again) switches sharing on anew.
    if (!m_sharing && !m_businessId && !m_timer)
        return;
    disableSharing();
}

// The last point and time change only after the backend has accepted the row. A failed attempt
// therefore leaves the skip rule as it was, and the next tick can try again.
QCoro::Task<> MemberLocationSharing::uploadPosition()
{
    const auto session = m_backend.currentSession();
    if (!m_businessId || !m_userId || !session || session->userId != *m_userId)
        co_return;
    // Copies, because the members may be cleared or replaced while the position is being taken;
    // they are also what the comparison below needs.
    const QString businessId = *m_businessId;
    const QString userId = *m_userId;
    QPointer<MemberLocationSharing> self(this);
    QCoro::Task<std::optional<PositionFix>> locating = m_positions.currentPosition();
    const std::optional<PositionFix> fix = co_await locating;
    if (!self || !fix)
        co_return;
    // The member or the business may have changed while the position was taken.
    if (m_businessId != businessId || m_userId != userId)
        co_return;
    const QDateTime now = m_clock.now();
    if (shouldSkipUpload(m_lastPoint, m_lastTime, fix->point, now))
        co_return;
    const std::optional<int> battery = m_positions.batteryPercent();
    RestRequest request;
    request.method = RestRequest::Method::Insert;
    request.table = QStringLiteral("member_locations");
    request.columns = QStringLiteral("id");
    // The speed is converted from metres per second, so 10 m/s is sent as 36 km/h. An unknown
    // battery level goes out as JSON null, not as 0.
    request.body = QJsonObject { { QStringLiteral("business_id"), businessId },
        { QStringLiteral("user_id"), userId }, { QStringLiteral("latitude"), fix->point.lat },
        { QStringLiteral("longitude"), fix->point.lng },
        { QStringLiteral("accuracy_m"), fix->accuracyM },
        { QStringLiteral("speed_kmh"), fix->speedMps * 3.6 },
        { QStringLiteral("battery_pct"), battery ? QJsonValue(*battery) : QJsonValue() } };
    QCoro::Task<Result<QJsonValue>> sending = m_backend.rest(std::move(request));
    const Result<QJsonValue> sent = co_await sending;
    if (!self)
        co_return;
    if (sent.isFailure()) {
        logLine(QStringLiteral("📍 Konum gönderilemedi: ") + sent.failure().message());
        co_return;
    }
    m_lastPoint = fix->point;
    // The time is read again after the send, so the 300 s count from the stored row and not from
    // the start of the attempt.
    m_lastTime = m_clock.now();
}

} // namespace kp
