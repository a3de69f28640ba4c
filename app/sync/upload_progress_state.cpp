/*
 * Lets QML bind to the upload progress: every getter reads the UploadProgress afresh and nothing
 * is cached, so forwarding its change signal is enough to refresh the bar.
 */
#include "sync/upload_progress_state.h"

#include "core/language_change.h"
#include "sync/upload_progress.h"

namespace kp::sync {

UploadProgressState::UploadProgressState(QObject *parent)
    : UploadProgressState(UploadProgress::instance(), parent)
{ }

UploadProgressState::UploadProgressState(UploadProgress &progress, QObject *parent)
    : QObject(parent)
    , m_progress(&progress)
{
    connect(&progress, &UploadProgress::changed, this, &UploadProgressState::progressChanged);
    followLanguage(this);
}

bool UploadProgressState::active() const
{
    return m_progress && m_progress->isActive();
}

double UploadProgressState::fraction() const
{
    // Avoids dividing by zero before a run has counted rows. Otherwise 1,250 of 10,000 gives
    // 0.125, and never above 1 because total() is at least sent().
    if (!m_progress || m_progress->total() == 0)
        return 0;
    return double(m_progress->sent()) / double(m_progress->total());
}

QString UploadProgressState::text() const
{
    if (!m_progress || !m_progress->isActive())
        return {};
    return uploadProgressText(m_progress->sent(), m_progress->total());
}

} // namespace kp::sync
