#pragma once

// A field member's phone sharing its position with the business while the member has switched
// sharing on: one upload at once, then one a minute while the app is in front, skipped while
// the member stands still (less than 30 m moved and less than 300 s since the last row). The
// desktop never uploads: there the platform seam says so and nothing starts.
//
// Uploads belong to the member who switched sharing on and to the business it was switched on
// for: signing out switches sharing off (the next user of the phone starts with it off), a
// change of business moves them to the new business (or stops them when the new one is none),
// and a tick while another user is signed in writes nothing.
//
//   MemberLocationSharing sharing(positions, backend, clock);
//   co_await sharing.enableSharing(businessId);   // the sharing card's switch
//   co_await sharing.startForBusiness(id);        // the shell: a business became current
//   sharing.businessChanged(newId); sharing.signedOut();

#include "core/clock.h"
#include "core/result.h"
#include "features/field/geo_point.h"

#include <QDateTime>
#include <QObject>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace kp {

class BackendClient;
class SecureStore;

/// One reading of the phone's position.
struct PositionFix
{
    GeoPoint point;
    double accuracyM = 0;
    double speedMps = 0;
};

/// The phone's location seam: the position, the location service and its permission. The
/// desktop's answers "desktop", and nothing asks it for a position.
class PositionSource
{
public:
    enum class Permission { denied, deniedForever, whileInUse, always };
    virtual ~PositionSource() = default;
    virtual bool isDesktop() const = 0;
    virtual bool serviceEnabled() const = 0;
    virtual Permission permission() const = 0;
    virtual QCoro::Task<Permission> requestPermission() = 0;
    /// The current position within 20 s, or none.
    virtual QCoro::Task<std::optional<PositionFix>> currentPosition() = 0;
    /// The battery level in whole percent, or none.
    virtual std::optional<int> batteryPercent() const = 0;

    /// This platform's source: on the desktop one that only says it is a desktop.
    static PositionSource &platform();
};

/// The desktop: no position, no uploads.
class DesktopPositionSource : public PositionSource
{
public:
    bool isDesktop() const override { return true; }
    bool serviceEnabled() const override { return false; }
    Permission permission() const override { return Permission::denied; }
    QCoro::Task<Permission> requestPermission() override;
    QCoro::Task<std::optional<PositionFix>> currentPosition() override;
    std::optional<int> batteryPercent() const override { return std::nullopt; }
};

/// The distance of the skip rule: great-circle on a sphere of 6 378 137 m; NaN for a
/// coordinate that is not a number.
double uploadDistanceMeters(const GeoPoint &a, const GeoPoint &b);

/// Whether an upload is skipped: the last one exists, was less than 300 s ago and less than
/// 30 m away. A distance that is not a number counts as moved.
bool shouldSkipUpload(const std::optional<GeoPoint> &lastPoint,
    const std::optional<QDateTime> &lastTime, const GeoPoint &point, const QDateTime &now);

class MemberLocationSharing : public QObject
{
    Q_OBJECT
public:
    /// The sharing flag goes to the store (the process-wide secure store by default).
    MemberLocationSharing(PositionSource &positions, BackendClient &backend, Clock &clock,
        std::shared_ptr<SecureStore> store = nullptr, QObject *parent = nullptr);
    ~MemberLocationSharing() override;

    /// The process-wide sharing over the platform's position source, the process-wide backend
    /// client and the system clock; a test may put its own in place (none restores it).
    static MemberLocationSharing &instance();
    static void setInstance(MemberLocationSharing *sharing);

    /// The shell's reaction to a business becoming current (and to the app coming back): with
    /// sharing on in this run, the uploads follow that business; otherwise, when the member had
    /// switched sharing on before (the stored flag) and the location service is on and allowed
    /// (the permission is only read here), uploads start for it. Nothing on the desktop,
    /// without a signed-in user or while uploads already run for that business.
    QCoro::Task<> startForBusiness(QString businessId);
    /// Deletes every position the signed-in member uploaded for the business; "Konum geçmişi
    /// silinemedi" when the backend refuses or cannot be reached. Sharing stays as it is.
    QCoro::Task<Result<>> deleteHistory(QString businessId);

    /// Switches sharing on for the signed-in member and the business; the failure says why not
    /// (the desktop, signed out, the location service off, the permission refused).
    QCoro::Task<Result<>> enableSharing(QString businessId);
    /// Switches sharing off: no timer, nothing remembered.
    void disableSharing();
    /// The app went to the background / came back.
    void stop();
    void resume();
    /// The current business changed: uploads move to it, or stop without one.
    void businessChanged(const QString &businessId);
    /// The member signed out: uploads stop, the member is forgotten and sharing is off.
    void signedOut();

    /// One upload attempt (the timer's tick).
    QCoro::Task<> uploadPosition();

    bool isSharing() const { return m_sharing; }
    /// This platform never shares a position (the sharing card is not shown).
    bool isDesktop() const { return m_positions.isDesktop(); }
    bool isUploading() const { return m_timer.has_value(); }
    std::optional<QString> businessId() const { return m_businessId; }

Q_SIGNALS:
    void sharingChanged();

private:
    void startTimer();
    void cancelTimer();
    /// Remembers the business and the member, forgets the last upload and starts uploading.
    void begin(const QString &businessId, const QString &userId);
    QCoro::Task<> storeFlag(QString value);

    std::shared_ptr<SecureStore> m_store;
    PositionSource &m_positions;
    BackendClient &m_backend;
    Clock &m_clock;
    bool m_sharing = false;
    std::optional<QString> m_businessId;
    std::optional<QString> m_userId;
    std::optional<GeoPoint> m_lastPoint;
    std::optional<QDateTime> m_lastTime;
    std::optional<Clock::TimerId> m_timer;
};

} // namespace kp
