#include "sync/upload_progress.h"

#include "core/number_format.h"
#include "core/translation_service.h"

namespace kp::sync {

UploadProgress &UploadProgress::instance()
{
    static UploadProgress progress;
    return progress;
}

void UploadProgress::beginRun(int rows)
{
    ++m_openRuns;
    // Runs that overlap count the same waiting rows: what a run finds waiting is what is still
    // to go after the rows that landed so far.
    m_total = qMax(m_total, m_sent + qMax(rows, 0));
    emit changed();
}

void UploadProgress::endRun()
{
    m_openRuns = qMax(m_openRuns - 1, 0);
    clearWhenDone();
    emit changed();
}

void UploadProgress::drainStarted()
{
    ++m_drains;
    emit changed();
}

void UploadProgress::drainEnded()
{
    m_drains = qMax(m_drains - 1, 0);
    clearWhenDone();
    emit changed();
}

void UploadProgress::addSent(int rows)
{
    if (rows <= 0)
        return;
    m_sent += rows;
    emit changed();
}

void UploadProgress::clearWhenDone()
{
    if (m_openRuns == 0 && m_drains == 0) {
        m_sent = 0;
        m_total = 0;
    }
}

QString uploadProgressText(int sent, int total)
{
    return translate(QStringLiteral("{0} / {1} kayıt yüklendi"),
        { groupThousands(QString::number(sent)),
            groupThousands(QString::number(qMax(total, sent))) });
}

} // namespace kp::sync
