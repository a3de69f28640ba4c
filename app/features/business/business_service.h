#pragma once

// The business context of the whole app: the businesses the user may open, the current one
// (every query is scoped by its id), and the state of loading them. It reads the ledger first
// and asks the backend only when the local list is missing or empty, when a refresh is forced,
// and in the background at most once a minute. The selection is kept through
// SettingsService. The root view creates one instance; screens read its properties.
//
// Every operation runs on the UI thread and waits for the ledger and the backend without
// blocking it; none throws, failures end in errorMessage or in the log.

#include "core/change_signals.h"
#include "core/clock.h"
#include "core/state_holders.h"
#include "database/database_handle.h"
#include "database/rows/business.h"
#include "features/business/business_list_model.h"
#include "features/business/business_mode.h"
#include "features/business/business_repository.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class AnalyticsService;
class BackendClient;
class BusinessSyncPort;
class SettingsService;
class StorageService;

/// What a new business is made of (the create form and the quick set-up).
struct NewBusiness
{
    QString modeKey;
    QString sectorKey;
    QString currency;
    QString name;
    std::optional<QString> description {};
    std::optional<QString> address {};
    std::optional<QString> phone {};
    std::optional<QString> email {};
    std::optional<QString> taxNumber {};
    /// A picked logo file; empty for none.
    QString logoFile {};
};

/// A business row as the screens read it: every column the cards and forms show, plus the
/// labels derived from it ("modeLabel", "typeLabel") and whether the signed-in user owns it
/// ("isOwned").
QVariantMap businessToVariant(const db::Business &business, const std::optional<QString> &userId);

class BusinessService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    KP_STATE_HOLDER_SINGLETON(BusinessService)
    /// The businesses the user may open, in the list's order.
    Q_PROPERTY(kp::BusinessListModel *businessList READ businessList CONSTANT)
    /// The current business as a map; empty when none is selected.
    Q_PROPERTY(
        QVariantMap currentBusinessData READ currentBusinessData NOTIFY currentBusinessDataChanged)
    /// The current business's id; empty when none is selected.
    Q_PROPERTY(QString currentBusinessId READ currentBusinessId NOTIFY currentBusinessIdChanged)
    /// Where loading the businesses stands.
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    /// The translated message of the last failure; empty when there is none.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    /// A load, selection, creation or update runs; screens show their busy state.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    /// The backend step of the last load broke.
    Q_PROPERTY(bool cloudFetchFailed READ cloudFetchFailed NOTIFY cloudFetchFailedChanged)
    /// The signed-in user owns at least one business of the list.
    Q_PROPERTY(bool ownsAnyBusiness READ ownsAnyBusiness NOTIFY ownsAnyBusinessChanged)

public:
    /// The state of the business context's loading.
    enum class Status { Initial, Loading, Loaded, Error };
    Q_ENUM(Status)
    static constexpr qint64 refreshDebounceMs = 800;
    static constexpr qint64 backgroundRefreshIntervalMs = 60'000;

    struct Collaborators
    {
        db::DatabaseHandle ledger;
        std::function<BackendClient &()> backend;
        std::shared_ptr<SettingsService> selection;
        std::shared_ptr<BusinessSyncPort> sync;
        Clock *clock = &Clock::system();
        IdSource *ids = &IdSource::system();
        /// AnalyticsService::instance() when none.
        AnalyticsService *analytics = nullptr;
        /// Logo uploads; without one a business is saved without its new logo.
        StorageService *storage = nullptr;
    };
    /// The process-wide ledger, backend client, secure store and the sync engine's port.
    static Collaborators defaultCollaborators();

    explicit BusinessService(Collaborators collaborators, QObject *parent = nullptr);
    ~BusinessService() override;

    const QVector<db::Business> &businesses() const { return m_businesses; }
    const std::optional<db::Business> &currentBusiness() const { return m_current; }
    Status status() const { return m_status; }
    QString errorMessage() const { return m_errorMessage; }
    bool isLoading() const { return m_isLoading; }
    bool cloudFetchFailed() const { return m_cloudFetchFailed; }
    /// No business and the backend step of the last load broke (the sign-in flows ask).
    bool cloudUnavailableWithoutBusinesses() const;
    /// The signed-in user's id from the backend session; none when signed out.
    std::optional<QString> signedInUserId() const;

    BusinessListModel *businessList() const { return m_list; }
    QVariantMap currentBusinessData() const;
    QString currentBusinessId() const;
    bool ownsAnyBusiness() const;
    /// The business of the list with this id.
    std::optional<db::Business> findInList(const QString &id) const;

    /// Loads the list and restores or makes the selection; concurrent calls share one load
    /// unless forced. Completes when done; never fails.
    QCoro::Task<void> loadBusinesses(bool force = false);
    /// Makes the business current, saves the choice, makes its default categories and starts
    /// its sync; false (with errorMessage) when the choice could not be saved.
    QCoro::Task<bool> selectBusiness(db::Business business);
    /// Quiet re-read of the local list; notifies only when something changed.
    QCoro::Task<void> refreshBusinessList();
    /// The account-less business becomes the only and current one, with its categories.
    QCoro::Task<void> setGuestBusiness(db::Business business);
    /// The sector's categories for a business the user owns (or the guest's) that has no
    /// active category yet. Never fails.
    QCoro::Task<void> createDefaultCategories(db::Business business);
    /// Creates, selects and backs up a business with the owner's membership; false with
    /// errorMessage on failure.
    QCoro::Task<bool> createBusiness(NewBusiness input);
    /// Writes an edited business (and a new logo) for upload; false with errorMessage.
    QCoro::Task<bool> updateBusiness(db::Business edited, QString logoFile = {});
    /// Deletes a business the signed-in user owns: the row is marked deleted for upload, pushed
    /// to the backend when it can be, the list reloaded and, when it was the current one, the
    /// first remaining business selected. false with errorMessage when the user is not the
    /// owner or no row was changed; a failed upload only waits for the next sync.
    QCoro::Task<bool> deleteBusiness(QString businessId);
    /// A full sync of one business (upload, then download) through the sync engine.
    QCoro::Task<Result<>> syncBusiness(QString businessId);
    /// Forgets everything of the previous user (sign-out).
    void reset();
    /// Drops the error and notifies.
    Q_INVOKABLE void clearError();
    /// A change event of the realtime channels: a burst on "businesses" gives one refresh,
    /// 800 ms after the last event.
    void onRemoteChange(const QString &table);

Q_SIGNALS:
    /// Any column the screens read of the current business changed, or the selection did.
    void currentBusinessDataChanged();
    /// The current business's id changed (empty when none); the root reloads the team standing.
    void currentBusinessIdChanged(const QString &businessId);
    void statusChanged();
    void errorMessageChanged();
    void isLoadingChanged();
    void cloudFetchFailedChanged();
    void ownsAnyBusinessChanged();
    /// One load finished (its serial number).
    void loadFinished(quint64 serial);

private:
    QCoro::Task<void> runLoad();
    QCoro::Task<void> restoreSelection();
    QCoro::Task<void> autoSelect(db::Business business);
    QCoro::Task<void> activate(db::Business business);
    QCoro::Task<void> backgroundRefresh();
    QCoro::Task<void> firstDataDownload(QString businessId);
    /// Uploads a new business and then its logo (the storage takes a logo only for a business
    /// the backend holds), writing the logo's address into the row for the next upload.
    QCoro::Task<void> backUp(QString businessId, QString logoFile = {});
    QCoro::Task<Result<QVector<db::Business>>> readUserBusinesses(QString userId);
    QCoro::Task<std::optional<QString>> uploadLogo(QString businessId, QString logoFile);
    QCoro::Task<bool> selectCreated(QString businessId);
    void startBackgroundRefreshIfDue();
    void setLoading(bool loading);
    void setError(const QString &message);
    void clearErrorQuietly();
    void publish();
    bool mayCreateCategories(const db::Business &business) const;
    AnalyticsService &analytics() const;

    Collaborators m_c;
    BusinessRepository m_repository;
    QVector<db::Business> m_businesses;
    /// What the selection screen shows of m_businesses; refreshed by publish().
    BusinessListModel *m_list = new BusinessListModel(this);
    std::optional<db::Business> m_current;
    Status m_status = Status::Initial;
    QString m_errorMessage;
    bool m_isLoading = false;
    bool m_cloudFetchFailed = false;
    std::optional<qint64> m_lastBackgroundRefreshMs;
    std::optional<quint64> m_pendingLoad;
    quint64 m_loadSerial = 0;
    std::optional<Clock::TimerId> m_refreshDebounce;
    bool m_changeListening = false;
    std::optional<QString> m_segmentKey;
    ChangeSignals m_signals { this };
};

using BusinessStatus = BusinessService::Status;
/// "BusinessStatus." followed by the member's name in lower case ("BusinessStatus.loaded").
QString toString(BusinessStatus status);

} // namespace kp
