/*
 * Keeps the business list, the current business and the loading state in step between the local
 * ledger, the saved selection, the backend and the screens. A load reads the ledger, fetches from
 * the backend when needed, reads the ledger again and then restores the selection; selecting saves
 * the choice, fills in categories and activates live sync. Creating, editing and deleting write
 * the ledger row and, with an account, reload the list from it. State steps are plain field writes
 * that reach the screens only through publish(), so a path that changes fields has to end in it.
 */
#include "features/business/business_service.h"

#include "backend_client/backend_client.h"
#include "backend_client/error_reporter.h"
#include "backend_client/session_user.h"
#include "backend_client/settings_service.h"
#include "backend_client/storage_service.h"
#include "core/analytics_service.h"
#include "core/background_task.h"
#include "core/log.h"
#include "core/secure_store.h"
#include "core/signal_wait.h"
#include "core/translation_service.h"
#include "database/rows/business_member.h"
#include "features/business/business_sectors.h"
#include "features/business/business_sync_port.h"
#include "features/business/default_categories.h"

#include <QFileInfo>
#include <QPointer>

#include <array>

namespace kp {

// Arguments with destructors never stand inside a co_await expression here (GCC 12 destroys
// such temporaries twice): every awaited task is named first. After each wait the service
// checks that it still exists before it touches its fields.

namespace {

// Owner id carried by the account-less business. mayCreateCategories accepts rows with this owner
// even though no session exists to compare against.
const QString kGuestUserId = QStringLiteral("guest-local-user");
const QString kLogoBucket = QStringLiteral("business_logos");

// A function and not a constant, so the noun is translated at the moment a failure message is
// built and not once at start-up.
QString businessEntity()
{
    return translate(QStringLiteral("İşletme"));
}

} // namespace

// Missing optional columns become empty strings, so a screen can't tell "never filled in" from
// "empty". The mode is parsed and turned back into its key, so the map holds a key the parser
// knows and not the raw column. Without a userId, isOwned is false for each row.
QVariantMap businessToVariant(const db::Business &business, const std::optional<QString> &userId)
{
    const BusinessMode mode = parseBusinessMode(business.businessMode);
    return {
        { QStringLiteral("id"), business.id },
        { QStringLiteral("userId"), business.userId },
        { QStringLiteral("name"), business.name },
        { QStringLiteral("description"), business.description.value_or(QString()) },
        { QStringLiteral("address"), business.address.value_or(QString()) },
        { QStringLiteral("phone"), business.phone.value_or(QString()) },
        { QStringLiteral("email"), business.email.value_or(QString()) },
        { QStringLiteral("taxNumber"), business.taxNumber.value_or(QString()) },
        { QStringLiteral("logoUrl"), business.logoUrl.value_or(QString()) },
        { QStringLiteral("businessType"), business.businessType },
        { QStringLiteral("businessMode"), businessModeKey(mode) },
        { QStringLiteral("currency"),
            business.currency.isEmpty() ? QStringLiteral("TRY") : business.currency },
        { QStringLiteral("modeLabel"), translate(businessModeShortLabel(mode)) },
        { QStringLiteral("typeLabel"), translate(businessTypeLabel(business.businessType)) },
        { QStringLiteral("isOwned"), userId.has_value() && *userId == business.userId },
    };
}

QString toString(BusinessStatus status)
{
    // The names are indexed by the enum's value, so their order must follow Initial, Loading,
    // Loaded, Error: Loaded has the value 2 and gives "BusinessStatus.loaded". A new member needs
    // a name here as well, or the index runs past the array.
    static const std::array<QString, 4> names = { QStringLiteral("initial"),
        QStringLiteral("loading"), QStringLiteral("loaded"), QStringLiteral("error") };
    return QStringLiteral("BusinessStatus.") + names[size_t(status)];
}

BusinessService::Collaborators BusinessService::defaultCollaborators()
{
    // The backend is passed as a function, so the client is looked up at each use and not while
    // the collaborators are put together. The sync port receives the same function.
    std::function<BackendClient &()> backend
        = []() -> BackendClient & { return BackendClient::instance(); };
    Collaborators c;
    c.ledger = db::DatabaseHandle();
    c.backend = backend;
    c.selection = SettingsService::shared();
    // A plain pointer to the shared service: this class uses it but never deletes it. Clock, id
    // source and analytics keep the defaults of the struct.
    c.storage = &StorageService::shared();
    c.sync = std::make_shared<EngineSyncPort>(UserBusinessDownload(db::DatabaseHandle(), backend));
    return c;
}

// m_repository is built from m_c.ledger, which works because m_c is declared before it in the
// class; members are initialised in declaration order, whatever this list says.
BusinessService::BusinessService(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
    , m_repository(m_c.ledger)
{
    m_signals.track();
}

BusinessService::~BusinessService()
{
    if (m_refreshDebounce)
        m_c.clock->cancel(*m_refreshDebounce);
}

// ---- reading -------------------------------------------------------------------------------

std::optional<QString> BusinessService::signedInUserId() const
{
    // Asked anew on each call and not cached, so an operation that runs across a sign-out sees the
    // session as it is at that moment.
    return sessionUserId(m_c.backend());
}

bool BusinessService::cloudUnavailableWithoutBusinesses() const
{
    // Both conditions count: an empty list after a working fetch means the account really has no
    // business, while an empty list after a broken one says nothing about the account.
    return m_businesses.isEmpty() && m_cloudFetchFailed;
}

QVariantMap BusinessService::currentBusinessData() const
{
    return m_current ? businessToVariant(*m_current, signedInUserId()) : QVariantMap();
}

QString BusinessService::currentBusinessId() const
{
    return m_current ? m_current->id : QString();
}

bool BusinessService::ownsAnyBusiness() const
{
    if (m_businesses.isEmpty())
        return false;
    const auto userId = signedInUserId();
    return userId
        && std::any_of(m_businesses.cbegin(), m_businesses.cend(),
            [&](const db::Business &b) { return b.userId == *userId; });
}

std::optional<db::Business> BusinessService::findInList(const QString &id) const
{
    // The result is a copy. It stays valid when a load replaces m_businesses during a later wait,
    // but changes made to it do not reach the list; backUp therefore writes its new row back by
    // hand.
    for (const db::Business &business : m_businesses) {
        if (business.id == id)
            return business;
    }
    return std::nullopt;
}

QCoro::Task<Result<QVector<db::Business>>> BusinessService::readUserBusinesses(QString userId)
{
    auto reading = m_repository.userBusinesses(userId);
    Result<QVector<db::Business>> result = co_await reading;
    if (result.isSuccess())
        co_return result;
    // The ledger's own failure is swapped for a translated one that can be shown to the user, and
    // the technical text travels along as its detail.
    co_return Failure(AppFailure(translate(QStringLiteral("Kullanıcı işletmeleri getirilemedi")),
        QStringLiteral("get_user_businesses_failed"), db::failureText(result.failure())));
}

// ---- state steps ---------------------------------------------------------------------------

void BusinessService::setLoading(bool loading)
{
    m_isLoading = loading;
    publish();
}

void BusinessService::setError(const QString &message)
{
    // Leaves m_isLoading as it is. Failing operations therefore call setError first and
    // setLoading(false) after it, so the message is already set when the busy state ends.
    m_errorMessage = message;
    m_status = BusinessStatus::Error;
    publish();
}

void BusinessService::clearErrorQuietly()
{
    // Does not publish, so an operation that has just called setLoading(true) clears the old error
    // without a second round; the change shows with the next publish(). An Error status falls back
    // to Initial, and other statuses are kept.
    m_errorMessage.clear();
    if (m_status == BusinessStatus::Error)
        m_status = BusinessStatus::Initial;
}

void BusinessService::clearError()
{
    clearErrorQuietly();
    publish();
}

AnalyticsService &BusinessService::analytics() const
{
    return m_c.analytics ? *m_c.analytics : AnalyticsService::instance();
}

void BusinessService::publish()
{
    // The error reporter and the list model are brought up to date before the change signals go
    // out at the end, so whoever reacts to a signal finds them matching the new state.
    const std::optional<QString> id
        = m_current ? std::optional<QString>(m_current->id) : std::nullopt;
    ErrorReporter::instance().setCurrentBusinessId(id);
    m_list->setBusinesses(m_businesses, signedInUserId());
    if (!m_current) {
        // Forgetting the key makes the next selection send its analytics properties again, even
        // when the same business is chosen.
        m_segmentKey.reset();
    } else {
        const QString sector = sectorKeyOrOther(m_current->businessType);
        const QString mode = businessModeKey(parseBusinessMode(m_current->businessMode));
        const QString key = m_current->id + u':' + sector + u':' + mode;
        // publish() runs after nearly every state step, so the properties are sent only when id,
        // sector or mode differ from the last ones sent. Toggling the busy state leaves the key
        // equal and sends nothing; changing the mode of the current business sends once.
        if (m_segmentKey != key) {
            m_segmentKey = key;
            analytics().setBusinessProperties(mode, sector);
        }
    }
    m_signals.publish();
}

void BusinessService::reset()
{
    // From here on change events are ignored until activate() runs for another business, and a
    // refresh that is already scheduled is cancelled below, so it can't read the list into the
    // emptied state.
    m_changeListening = false;
    if (m_refreshDebounce) {
        m_c.clock->cancel(*m_refreshDebounce);
        m_refreshDebounce.reset();
    }
    m_businesses.clear();
    m_current.reset();
    m_status = BusinessStatus::Initial;
    m_cloudFetchFailed = false;
    // Without this the next user's first load could skip its background refresh because the
    // previous user's ran less than a minute ago.
    m_lastBackgroundRefreshMs.reset();
    publish();
}

void BusinessService::onRemoteChange(const QString &table)
{
    if (!m_changeListening || table != u"businesses")
        return;
    // Each event replaces the waiting timer, so the delay counts from the last one: events at 0 ms
    // and 500 ms give a single refresh at 1300 ms.
    if (m_refreshDebounce)
        m_c.clock->cancel(*m_refreshDebounce);
    QPointer<BusinessService> self(this);
    m_refreshDebounce = m_c.clock->schedule(refreshDebounceMs, [self] {
        if (!self)
            return;
        // The timer has fired, so its id is dropped before the refresh starts; otherwise the next
        // event, reset() or the destructor would cancel a timer that is no longer pending.
        self->m_refreshDebounce.reset();
        startInBackground(
            self->refreshBusinessList(), QStringLiteral("⚠️ İşletme listesi yenilenemedi: "));
    });
}

// ---- loading -------------------------------------------------------------------------------

QCoro::Task<void> BusinessService::loadBusinesses(bool force)
{
    QPointer<BusinessService> self(this);
    // An unforced call joins the load that is running. It remembers that load's serial and goes on
    // waiting when another one finishes first: having joined load 4, it ignores the end of forced
    // load 5 and returns only at the end of 4.
    if (m_pendingLoad && !force) {
        const quint64 joined = *m_pendingLoad;
        for (;;) {
            auto finishing = nextSignal(this, &BusinessService::loadFinished);
            const quint64 finished = co_await finishing;
            if (!self || finished == joined)
                co_return;
        }
    }
    const quint64 serial = ++m_loadSerial;
    // A forced load overwrites the entry of a load still running, so later unforced calls join the
    // newest load, while those already waiting keep the serial they took.
    m_pendingLoad = serial;

    setLoading(true);
    clearErrorQuietly();
    const auto userId = signedInUserId();
    if (!userId) {
        setError(translate(QStringLiteral("Kullanıcı oturumu bulunamadı")));
        setLoading(false);
    } else {
        // The backend is asked when the caller forces it, or when the first read fails or finds
        // nothing. With local rows and no force, the load is served from the ledger, and at most a
        // quiet background refresh is started next to it.
        bool needCloud = force;
        QCoro::Task<Result<QVector<db::Business>>> firstRead = readUserBusinesses(*userId);
        const Result<QVector<db::Business>> first = co_await firstRead;
        if (!self)
            co_return;
        if (first.isFailure() || first.value().isEmpty())
            needCloud = true;
        else if (!force)
            startBackgroundRefreshIfDue();

        // Cleared on each load that gets this far, so a load served from the ledger alone also
        // removes the mark of an earlier broken fetch.
        m_cloudFetchFailed = false;
        if (needCloud) {
            try {
                QCoro::Task<QStringList> fetching = m_c.sync->fetchUserBusinesses();
                co_await fetching;
            } catch (...) {
                if (!self)
                    co_return;
                // A broken fetch does not end the load: it is marked and logged, and the ledger is
                // still read below, so the user keeps whatever is stored on the device.
                m_cloudFetchFailed = true;
                logLine(QStringLiteral("⚠️ Bulut senkronizasyon hatası: ")
                    + db::errorText(std::current_exception()));
            }
            if (!self)
                co_return;
        }

        // The list is filled from this second read only, which sees the rows the fetch has just
        // written. A failure of the first read therefore never reaches the user; only a failure
        // here does.
        QCoro::Task<Result<QVector<db::Business>>> secondRead = readUserBusinesses(*userId);
        const Result<QVector<db::Business>> second = co_await secondRead;
        if (!self)
            co_return;
        if (second.isFailure()) {
            setError(second.failure().message());
        } else {
            m_businesses = second.value();
            m_status = BusinessStatus::Loaded;
            // The old selection is dropped before the saved one is looked up. Otherwise a business
            // that has left the list would stay current whenever restoreSelection finds nothing to
            // choose.
            if (m_current && !findInList(m_current->id))
                m_current.reset();
            QCoro::Task<void> restoring = restoreSelection();
            co_await restoring;
            if (!self)
                co_return;
        }
        // Publishes the list, status and selection set above, at the latest here, before the
        // callers that joined are woken.
        setLoading(false);
    }

    // Only its own entry is removed: if load 5 was forced while 4 ran, the end of 4 must leave 5
    // joinable. The entry goes before the signal, so a waiter that loads again on waking starts a
    // new load and does not join this finished one.
    if (m_pendingLoad == serial)
        m_pendingLoad.reset();
    emit loadFinished(serial);
}

QCoro::Task<void> BusinessService::restoreSelection()
{
    QPointer<BusinessService> self(this);
    QCoro::Task<Result<std::optional<QString>>> reading = m_c.selection->getSelectedBusinessId();
    const Result<std::optional<QString>> saved = co_await reading;
    if (!self)
        co_return;
    const bool single = m_businesses.size() == 1;
    // With nothing saved, a list of exactly one business opens it by itself; with none or several
    // the selection is left to the user.
    if (!saved.valueOrNull()) {
        if (single) {
            QCoro::Task<void> selecting = autoSelect(m_businesses.first());
            co_await selecting;
        }
        co_return;
    }
    if (const auto row = findInList(*saved.value())) {
        // The fresh row from the list replaces the copy held so far, so edits that came in with
        // this load show on the current business too.
        m_current = row;
        QCoro::Task<void> activating = activate(*row);
        co_await activating;
        co_return;
    }
    // A saved business that is gone: forget it, and choose nothing by ourselves, even with
    // one business left, so the user sees that the old one is no longer there.
    QCoro::Task<Result<>> clearing = m_c.selection->clearSelectedBusiness();
    co_await clearing;
}

// Counterpart of selectBusiness for a choice the user did not make: the business becomes current
// before the id is saved, and the result of the save is not looked at, so a failed save only means
// the choice is worked out again at a later load.
QCoro::Task<void> BusinessService::autoSelect(db::Business business)
{
    QPointer<BusinessService> self(this);
    m_current = business;
    QCoro::Task<Result<>> saving = m_c.selection->saveSelectedBusiness(business.id);
    co_await saving;
    QCoro::Task<void> categories = createDefaultCategories(business);
    co_await categories;
    if (!self)
        co_return;
    QCoro::Task<void> activating = activate(business);
    co_await activating;
}

QCoro::Task<void> BusinessService::activate(db::Business business)
{
    // Change events count only once a business is active; onRemoteChange drops them before that.
    m_changeListening = true;
    // Live sync opens with a whole upload and download of the business: for a big shop (one just
    // moved in from guest mode, a first sign-in on a new computer) that takes a while, and the
    // business is open meanwhile, its screens filling as the rows land.
    startInBackground(
        [](std::shared_ptr<BusinessSyncPort> sync, QString businessId) -> QCoro::Task<void> {
            // The lambda captures nothing. The port and the id come in as parameters, which live
            // in the coroutine's own frame; captures would be destroyed with the lambda at the end
            // of this statement while the coroutine still runs. The shared pointer also keeps the
            // port alive if the service goes first.
            QCoro::Task<void> starting = sync->startRealtime(std::move(businessId));
            co_await starting;
        }(m_c.sync, business.id),
        QStringLiteral("⚠️ Realtime başlatılamadı: "), BackgroundFailure::line);
    QCoro::Task<void> refreshing = refreshBusinessList();
    co_await refreshing;
}

// Reads the ledger only and touches neither isLoading nor errorMessage. Signed out or with a
// failed read it leaves everything as it was.
QCoro::Task<void> BusinessService::refreshBusinessList()
{
    QPointer<BusinessService> self(this);
    const auto userId = signedInUserId();
    if (!userId)
        co_return;
    QCoro::Task<Result<QVector<db::Business>>> reading = readUserBusinesses(*userId);
    const Result<QVector<db::Business>> result = co_await reading;
    if (!self || result.isFailure())
        co_return;
    const QVector<db::Business> &list = result.value();
    std::optional<db::Business> found;
    if (m_current) {
        for (const db::Business &b : list) {
            if (b.id == m_current->id)
                found = b;
        }
    }
    // Equal lists are not enough to stop: the current business is a separate copy and may be older
    // than its row in the list, as when selectBusiness was handed an outdated one. Then found
    // differs from m_current and is taken over.
    if (list == m_businesses && (!found || found == m_current))
        co_return;
    m_businesses = list;
    // A current business that is missing from the new list stays current here; dropping it is left
    // to loadBusinesses.
    if (found)
        m_current = found;
    publish();
}

void BusinessService::startBackgroundRefreshIfDue()
{
    const qint64 now = m_c.clock->nowMs();
    // With the last refresh at 100,000 ms, a load at 130,000 ms starts none and one at 160,000 ms
    // does, because the difference must be below 60,000 to skip.
    if (m_lastBackgroundRefreshMs && now - *m_lastBackgroundRefreshMs < backgroundRefreshIntervalMs)
        return;
    // Noted before the refresh starts, so one that fails also uses up its minute, and loads in
    // quick succession don't start a second one alongside it.
    m_lastBackgroundRefreshMs = now;
    startInBackground(backgroundRefresh(),
        QStringLiteral("⚠️ Arka plan işletme yenilemesi başarısız: "),
        BackgroundFailure::line);
}

// Leaves m_cloudFetchFailed and isLoading alone. An exception from the fetch ends this task and is
// left to startInBackground, so the list on screen stays usable.
QCoro::Task<void> BusinessService::backgroundRefresh()
{
    QPointer<BusinessService> self(this);
    QCoro::Task<QStringList> fetching = m_c.sync->fetchUserBusinesses();
    co_await fetching;
    if (!self)
        co_return;
    QCoro::Task<void> refreshing = refreshBusinessList();
    co_await refreshing;
}

// ---- selecting -----------------------------------------------------------------------------

QCoro::Task<bool> BusinessService::selectBusiness(db::Business business)
{
    QPointer<BusinessService> self(this);
    setLoading(true);
    clearErrorQuietly();
    // The choice is saved before m_current changes, so when saving fails the previous business
    // stays current and only the error is shown.
    QCoro::Task<Result<>> saving = m_c.selection->saveSelectedBusiness(business.id);
    const Result<> saved = co_await saving;
    if (!self)
        co_return false;
    if (saved.isFailure()) {
        setError(saved.failure().message());
        setLoading(false);
        co_return false;
    }
    m_current = business;
    QCoro::Task<void> categories = createDefaultCategories(business);
    co_await categories;
    if (!self)
        co_return false;
    QCoro::Task<void> activating = activate(business);
    co_await activating;
    if (!self)
        co_return false;
    analytics().logEvent(
        QStringLiteral("isletme_secildi"), { { QStringLiteral("mod"), business.businessMode } });
    startInBackground(
        firstDataDownload(business.id), QStringLiteral("⚠️ İşletme verileri indirilemedi: "));
    // Also makes the new selection visible when the refresh inside activate() found nothing
    // changed and so published nothing.
    setLoading(false);
    co_return true;
}

QCoro::Task<void> BusinessService::firstDataDownload(QString businessId)
{
    // A first download only saves the user a wait: its failure is logged, never shown. It runs
    // in the background, so the service may be gone when the ledger answers.
    QPointer<BusinessService> self(this);
    // An active customer in the ledger is taken as the sign that this business's data is already
    // on the device, and the full sync is then skipped.
    auto looking = m_repository.hasActiveCustomer(businessId);
    const Result<bool> customers = co_await looking;
    if (!self || customers.isFailure() || customers.value())
        co_return;
    QCoro::Task<Result<>> syncing = m_c.sync->syncBusiness(businessId);
    const Result<> synced = co_await syncing;
    // No field is touched after this wait, so it needs no check that the service still exists.
    if (synced.isFailure())
        logLine(QStringLiteral("⚠️ İşletme verileri indirilemedi: ")
            + synced.failure().message());
}

QCoro::Task<void> BusinessService::setGuestBusiness(db::Business business)
{
    QPointer<BusinessService> self(this);
    // All fields are set before the first wait, but the screens hear of them only from the
    // publish() at the end, when the categories have been handled. activate() is not called, so
    // the guest business starts no live sync and no listening for remote changes.
    m_businesses = { business };
    m_current = business;
    m_status = BusinessStatus::Loaded;
    m_errorMessage.clear();
    m_isLoading = false;
    QCoro::Task<Result<>> saving = m_c.selection->saveSelectedBusiness(business.id);
    co_await saving;
    QCoro::Task<void> categories = createDefaultCategories(business);
    co_await categories;
    if (self)
        publish();
}

bool BusinessService::mayCreateCategories(const db::Business &business) const
{
    if (business.userId == kGuestUserId)
        return true;
    const auto userId = signedInUserId();
    return userId && *userId == business.userId;
}

QCoro::Task<void> BusinessService::createDefaultCategories(db::Business business)
{
    // A team member who opens someone else's business passes through here as well and adds
    // nothing.
    if (!mayCreateCategories(business))
        co_return;
    // The guest business has no session, so its own owner id marks the rows; with a session the
    // signed-in user's id is used.
    const QString userId = signedInUserId().value_or(business.userId);
    const auto rows
        = defaultCategoryRows(business, userId, TranslationService::instance().currentLanguage());
    const QString businessId = business.id;
    auto inserting = m_repository.insertMissingCategories(businessId, rows);
    const Result<int> inserted = co_await inserting;
    if (inserted.isFailure())
        logLine(QStringLiteral("⚠️ Varsayılan kategori oluşturma hatası: ")
            + db::failureText(inserted.failure()));
}

// ---- creating and editing ------------------------------------------------------------------

QCoro::Task<std::optional<QString>> BusinessService::uploadLogo(
    QString businessId, QString logoFile)
{
    if (logoFile.isEmpty() || !m_c.storage)
        co_return std::nullopt;
    const QString fileName = QFileInfo(logoFile).fileName();
    // Only the last dot counts: "shop.front.png" gives ".png", and a name without a dot gives no
    // suffix. For business "b1" at 5000 ms the path is "b1/logo_5000.png"; the time in it gives a
    // later upload a path of its own.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString suffix = dot >= 0 ? fileName.mid(dot) : QString();
    const QString path
        = businessId + QStringLiteral("/logo_") + QString::number(m_c.clock->nowMs()) + suffix;
    QCoro::Task<Result<QString>> uploading = m_c.storage->uploadImage(kLogoBucket, logoFile, path);
    const Result<QString> uploaded = co_await uploading;
    if (uploaded.isFailure()) {
        logLine(QStringLiteral("⚠️ Logo yüklenemedi: ") + uploaded.failure().message());
        // None stands for no file, no storage and a failed upload alike. Callers then go on
        // without a new logo and keep the address the row already has.
        co_return std::nullopt;
    }
    co_return uploaded.value();
}

QCoro::Task<bool> BusinessService::createBusiness(NewBusiness input)
{
    QPointer<BusinessService> self(this);
    setLoading(true);
    clearErrorQuietly();
    try {
        const QString name = input.name.trimmed();
        // Checked after trimming, so " A " counts as one character and is refused.
        if (name.size() < 2) {
            setError(translate(QStringLiteral("İşletme adı en az 2 karakter olmalıdır")));
            setLoading(false);
            co_return false;
        }
        const auto userId = signedInUserId();
        if (!userId) {
            setError(translate(
                QStringLiteral("Kullanıcı oturumu bulunamadı. Lütfen tekrar giriş yapın.")));
            setLoading(false);
            co_return false;
        }
        // The id is made here and not by the backend, so the membership, the selection and the
        // backup can all refer to the row before anything has been uploaded.
        const QString id = m_c.ids->newId();
        const QDateTime now = m_c.clock->now();
        // The logo follows the business: the backend's storage takes a logo only from the owner
        // of a business it already holds, so it is uploaded after the row (backUp).

        const db::BusinessesCompanion row { .id = id,
            .userId = *userId,
            .name = name,
            .description = input.description,
            .address = input.address,
            .phone = input.phone,
            .email = input.email,
            .taxNumber = input.taxNumber,
            .businessType = input.sectorKey,
            .businessMode = input.modeKey,
            .currency = input.currency,
            .isActive = true,
            .version = qint64(1),
            .needsSync = true,
            .createdAt = now,
            .updatedAt = now };
        auto inserting = m_repository.insertBusiness(row);
        const Result<> inserted = co_await inserting;
        if (!self)
            co_return false;
        if (inserted.isFailure()) {
            logError(
                QStringLiteral("❌ insertBusiness hatası: ") + db::failureText(inserted.failure()));
            const QString message = AppFailure::insertFailed(businessEntity()).message();
            setError(
                translate(QStringLiteral("İşletme kaydedilemedi: {0}{1}"), { message, QString() }));
            setLoading(false);
            co_return false;
        }

        startInBackground(analytics().logEventOnce(QStringLiteral("isletme_kuruldu")),
            QStringLiteral("⚠️ Analitik olayı gönderilemedi: "), BackgroundFailure::line);
        const db::BusinessMembersCompanion owner { .id = m_c.ids->newId(),
            .businessId = id,
            .userId = *userId,
            .role = QStringLiteral("owner") };
        auto addingOwner = m_repository.insertMember(owner);
        // A missing membership row does not undo the creation: the business is already stored with
        // its owner in userId, so the failure is logged and the selection goes on.
        const Result<> ownerAdded = co_await addingOwner;
        if (ownerAdded.isFailure())
            logLine(QStringLiteral("⚠️ Business member kaydetme hatası: ")
                + db::failureText(ownerAdded.failure()));
        if (!self)
            co_return false;

        QCoro::Task<bool> selecting = selectCreated(id);
        const bool selected = co_await selecting;
        // No error is set here, since selectCreated has already set one before it returns false.
        if (!self || !selected)
            co_return false;
        startInBackground(backUp(id, input.logoFile),
            QStringLiteral("⚠️ Yedekleme hatası (kritik değil): "), BackgroundFailure::line);
        co_return true;
    } catch (...) {
        if (!self)
            co_return false;
        setError(translate(QStringLiteral("Beklenmeyen bir hata oluştu: {0}"),
            { db::errorText(std::current_exception()) }));
        setLoading(false);
        co_return false;
    }
}

QCoro::Task<bool> BusinessService::selectCreated(QString businessId)
{
    QPointer<BusinessService> self(this);
    // The unforced load may join one that read the ledger before the new row was inserted, so the
    // business can be missing from its list. The second, forced round starts a load of its own and
    // reads again.
    for (const bool force : { false, true }) {
        QCoro::Task<void> loading = loadBusinesses(force);
        co_await loading;
        if (!self)
            co_return false;
        if (const auto created = findInList(businessId)) {
            QCoro::Task<bool> selecting = selectBusiness(*created);
            // The outcome is not passed on: the business exists, so creating it counts as done
            // even when the choice could not be saved, and selectBusiness has then set the
            // message.
            co_await selecting;
            co_return true;
        }
    }
    setError(translate(QStringLiteral("İşletme kaydedildi ama listeye alınamadı.")));
    setLoading(false);
    co_return false;
}

QCoro::Task<void> BusinessService::backUp(QString businessId, QString logoFile)
{
    QPointer<BusinessService> self(this);
    if (!signedInUserId())
        co_return;
    QCoro::Task<Result<>> uploading = m_c.sync->uploadAll(businessId);
    const Result<> uploaded = co_await uploading;
    if (!self)
        co_return;
    if (uploaded.isFailure()) {
        logLine(QStringLiteral("⚠️ Yedekleme hatası (kritik değil): ")
            + uploaded.failure().message());
        // Without the row on the backend the logo can't be stored either, so both are left; the
        // row keeps the needsSync mark it was created with.
        co_return;
    }
    logLine(QStringLiteral("✅ Yeni işletme yedeklendi"));
    if (logoFile.isEmpty())
        co_return;

    // The business is on the backend now, so its owner may store its logo.
    QCoro::Task<std::optional<QString>> storing = uploadLogo(businessId, logoFile);
    const std::optional<QString> logoUrl = co_await storing;
    if (!self || !logoUrl)
        co_return;
    // Taken from the list after the uploads, so edits loaded in the meantime are kept. A business
    // that has left the list gets no logo.
    std::optional<db::Business> row = findInList(businessId);
    if (!row)
        co_return;
    row->logoUrl = logoUrl;
    row->updatedAt = m_c.clock->now();
    // Marks the row as changed once more, so that the second uploadAll below carries the logo's
    // address.
    row->needsSync = true;
    auto writing = m_repository.replaceBusiness(*row);
    const Result<db::Business> written = co_await writing;
    if (!self || written.isFailure())
        co_return;
    // The list and m_current hold separate copies of the row, so both take the stored version
    // before publish().
    for (db::Business &b : m_businesses) {
        if (b.id == businessId)
            b = written.value();
    }
    if (m_current && m_current->id == businessId)
        m_current = written.value();
    publish();
    QCoro::Task<Result<>> again = m_c.sync->uploadAll(businessId);
    co_await again;
}

QCoro::Task<bool> BusinessService::updateBusiness(db::Business edited, QString logoFile)
{
    QPointer<BusinessService> self(this);
    setLoading(true);
    clearErrorQuietly();
    // The logo goes first here, unlike in createBusiness, so its address is written together with
    // the other edits in a single row.
    QCoro::Task<std::optional<QString>> uploading = uploadLogo(edited.id, logoFile);
    const std::optional<QString> uploaded = co_await uploading;
    if (!self)
        co_return false;
    db::Business row = edited;
    if (uploaded)
        row.logoUrl = uploaded;
    row.updatedAt = m_c.clock->now();
    row.needsSync = true;

    auto writing = m_repository.replaceBusiness(row);
    const Result<db::Business> written = co_await writing;
    if (!self)
        co_return false;
    if (written.isFailure()) {
        setError(AppFailure::updateFailed(businessEntity()).message());
        setLoading(false);
        co_return false;
    }

    // A reference into written, which lives in the coroutine's frame, so it stays valid across the
    // wait for the load.
    const db::Business &stored = written.value();
    if (signedInUserId()) {
        QCoro::Task<void> loading = loadBusinesses();
        co_await loading;
        if (!self)
            co_return false;
    } else {
        // Without an account there is nothing to load from; the edited row replaces its copy in
        // the list (loading would only report the missing session).
        for (db::Business &b : m_businesses) {
            if (b.id == stored.id)
                b = stored;
        }
        m_isLoading = false;
    }
    // Needed above all without an account, where the loop has changed only the copy in the list
    // and no load renews the current one.
    if (m_current && m_current->id == stored.id)
        m_current = stored;
    publish();
    co_return true;
}

QCoro::Task<Result<>> BusinessService::syncBusiness(QString businessId)
{
    QCoro::Task<Result<>> syncing = m_c.sync->syncBusiness(std::move(businessId));
    co_return co_await syncing;
}

// ---- deleting ------------------------------------------------------------------------------

QCoro::Task<bool> BusinessService::deleteBusiness(QString businessId)
{
    QPointer<BusinessService> self(this);
    setLoading(true);
    clearErrorQuietly();
    // Only the owner deletes a business: a member's device must never mark the owner's shop
    // deleted (the upload would take it from every device). The repository checks the owner
    // again on the row itself.
    const auto userId = signedInUserId();
    const auto listed = findInList(businessId);
    // A business that is not in the list passes this test, and the repository's owner check then
    // decides.
    if (!userId || (listed && listed->userId != *userId)) {
        setError(translate(
            QStringLiteral("Bu işletme size ait değil. Ekipten ayrılmak için sahibine yazın.")));
        setLoading(false);
        co_return false;
    }
    auto deleting = m_repository.softDeleteBusiness(businessId, *userId, m_c.clock->now());
    const Result<int> deleted = co_await deleting;
    if (!self)
        co_return false;
    // No changed row is no deletion: the business is not there, not the user's or gone already.
    if (deleted.isFailure() || deleted.value() != 1) {
        if (deleted.isFailure())
            logError(QStringLiteral("❌ İşletme silinemedi: ") + db::failureText(deleted.failure()));
        else
            logError(QStringLiteral("❌ İşletme silinemedi: satır değişmedi ") + businessId);
        setError(AppFailure::deleteFailed(businessEntity()).message());
        setLoading(false);
        co_return false;
    }

    QCoro::Task<Result<>> uploading = m_c.sync->uploadAll(businessId);
    const Result<> uploaded = co_await uploading;
    if (!self)
        co_return false;
    // The deletion stands locally even when the upload fails: the row stays marked, and the user
    // sees no error.
    if (uploaded.isFailure())
        logLine(QStringLiteral("⚠️ İşletme silme senkronu ertelendi: ")
            + uploaded.failure().message());

    // The reload drops the deleted business from the list and, when it was the current one,
    // the selection with it; the first remaining business then takes its place.
    const bool wasCurrent = m_current && m_current->id == businessId;
    QCoro::Task<void> loading = loadBusinesses();
    co_await loading;
    if (!self)
        co_return false;
    if (wasCurrent) {
        if (m_businesses.isEmpty()) {
            m_current.reset();
            publish();
        } else {
            QCoro::Task<bool> selecting = selectBusiness(m_businesses.first());
            co_await selecting;
            if (!self)
                co_return false;
        }
    }
    setLoading(false);
    co_return true;
}

} // namespace kp
