/*
 * Keeps the backup status of one business and turns it into the text, icon and colour a view binds
 * to. Table writes, a new backup stamp, the end of an upload, the timer and a change of business
 * all lead to refresh(), which lets one load() run at a time. The load asks the guest check and
 * then the service, and announces statusChanged only when the answer differs. The display getters
 * work the face out anew from the stored status on each call.
 */
#include "sync/backup_status_row_state.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "core/language_change.h"
#include "database/app_database.h"
#include "database/database_handle.h"
#include "features/auth/guest_mode_service.h"
#include "sync/upload_progress.h"
#include "ui/ledger_screen_session.h"
#include "ui/theme_data.h"

namespace kp::sync {

BackupStatusRowState::BackupStatusRowState(QObject *parent)
    : BackupStatusRowState(
        BackupStatusService::instance(), Clock::system(), db::DatabaseHandle().database(), parent)
{
    // Must be in place before setBusinessId() below starts the first load, because a load without
    // a check counts as not guest.
    m_guestCheck = [] { return GuestModeService::instance().isGuestModeActive(); };
    // The row shows the business the screens work on.
    LedgerScreenSession &session = LedgerScreenSession::instance();
    QPointer<LedgerScreenSession> alive(&session);
    connect(&session, &LedgerScreenSession::businessIdChanged, this, [this, alive] {
        if (alive)
            setBusinessId(alive->businessId());
    });
    setBusinessId(session.businessId());
}

BackupStatusRowState::BackupStatusRowState(
    BackupStatusService *service, Clock &clock, db::AppDatabase *database, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_clock(clock)
    , m_database(database)
{
    if (database) {
        m_tablesChanged = connect(database, &db::AppDatabase::tablesChanged, this,
            [this](const QSet<QString> &) { ledgerWritten(); });
    }
    if (service) {
        connect(service, &BackupStatusService::stampWritten, this, [this](const QString &id) {
            if (id == m_businessId)
                refresh();
        });
    }
    UploadProgress &progress = UploadProgress::instance();
    // The starting value matters: the handler below acts only when the active flag flips, and
    // skips the changes announced while an upload goes on.
    m_uploadActive = progress.isActive();
    connect(&progress, &UploadProgress::changed, this, [this] {
        const bool active = UploadProgress::instance().isActive();
        if (active == m_uploadActive)
            return;
        m_uploadActive = active;
        // Table writes during the upload were only reloaded at intervals, so its end loads the
        // final counts at once.
        if (!active)
            refresh();
    });
    // The colour is computed from the current look when read, so a theme change needs only the
    // announcement and no load.
    connect(&ThemeBrightnessSignal::instance(), &ThemeBrightnessSignal::changed, this,
        &BackupStatusRowState::statusChanged);
    followLanguage(this);
    armTimer();
}

BackupStatusRowState::~BackupStatusRowState()
{
    if (m_timer)
        m_clock.cancel(*m_timer);
    if (m_busyTimer)
        m_clock.cancel(*m_busyTimer);
}

void BackupStatusRowState::ledgerWritten()
{
    if (!UploadProgress::instance().isActive()) {
        refresh();
        return;
    }
    // One waiting reload serves all the writes until it fires: with 2000 ms, writes at 0, 500 and
    // 1900 ms give a single reload at 2000 ms.
    if (m_busyTimer)
        return;
    QPointer<BackupStatusRowState> self(this);
    m_busyTimer = m_clock.schedule(kBusyRefreshMs, [self] {
        if (!self)
            return;
        self->m_busyTimer.reset();
        self->refresh();
    });
}

void BackupStatusRowState::armTimer()
{
    // Each scheduled call fires once and arms the next. The id is cleared first, so the destructor
    // cancels only a timer that is still waiting.
    QPointer<BackupStatusRowState> self(this);
    m_timer = m_clock.schedule(kRefreshIntervalMs, [self] {
        if (!self)
            return;
        self->m_timer.reset();
        self->refresh();
        self->armTimer();
    });
}

void BackupStatusRowState::setBusinessId(const QString &businessId)
{
    if (m_businessId == businessId)
        return;
    m_businessId = businessId;
    const bool hadStatus = m_status.has_value();
    m_status.reset();
    emit businessIdChanged();
    if (hadStatus)
        emit statusChanged();
    refresh();
}

void BackupStatusRowState::refresh()
{
    // However many calls arrive during a load, the flag asks for just one more after it.
    if (m_loading) {
        m_again = true;
        return;
    }
    startInBackground(
        load(), QStringLiteral("⚠️ Yedek durumu okunamadı: "), BackgroundFailure::line);
}

QCoro::Task<void> BackupStatusRowState::load()
{
    if (!m_service || m_businessId.isEmpty())
        co_return;
    QPointer<BackupStatusRowState> self(this);
    m_loading = true;
    const QString businessId = m_businessId;
    bool guest = false;
    if (m_guestCheck) {
        auto checking = m_guestCheck();
        guest = co_await checking;
        if (!self)
            co_return;
    }
    auto loading = m_service->getStatus(businessId);
    const BackupStatus status = co_await loading;
    if (!self)
        co_return;
    m_loading = false;
    // The user switched business meanwhile: the old business's status is dropped.
    if (businessId == m_businessId && (m_status != status || m_isGuest != guest)) {
        m_status = status;
        m_isGuest = guest;
        emit statusChanged();
    }
    // This also serves a business change during the load: setBusinessId() called refresh(), which
    // set the flag, so the dropped result is followed by a load for the new business.
    if (m_again) {
        m_again = false;
        refresh();
    }
}

BackupStatusFace BackupStatusRowState::face() const
{
    return m_status ? backupStatusFace(*m_status, m_clock.now().toLocalTime())
                    : BackupStatusFace {};
}

BackupStatusRowState::State BackupStatusRowState::state() const
{
    // The cast goes by position, so a value added to or moved in one of the two enums must change
    // in the other too.
    return State(int(face().state));
}

QString BackupStatusRowState::text() const
{
    return m_status ? face().text : QString();
}

QString BackupStatusRowState::iconName() const
{
    return backupIconName(face().icon);
}

QColor BackupStatusRowState::toneColor() const
{
    return backupToneColor(face().tone, currentThemeBrightness() == Brightness::Dark);
}

bool BackupStatusRowState::showsRing() const
{
    return m_status && face().showsRing;
}

} // namespace kp::sync
