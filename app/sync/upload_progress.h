#pragma once

// How far the upload of a business's waiting rows has come, for a run long enough that the shop
// owner should see it move (moving a guest shop into an account, an import, the first upload
// after sign-in): the rows the run set out to send and those the backend has taken. The sync
// service opens a run with the rows it found waiting and closes it once they are queued; the
// action queue counts each row that lands; the figures clear once the run is closed and the
// queue has no drain running.
//
//   UploadProgress::instance().beginRun(10'000);
//   …   // the queue: addSent(250) per batch that landed
//   uploadProgressText(1250, 10'000); // "1.250 / 10.000 kayıt yüklendi"

#include <QObject>
#include <QString>

namespace kp::sync {

class UploadProgress : public QObject
{
    Q_OBJECT
public:
    /// Runs below this many rows finish too soon for a progress bar.
    static constexpr int kLongRunRows = 500;

    using QObject::QObject;

    /// The process-wide progress the sync service and the action queue share.
    static UploadProgress &instance();

    /// Rows the backend took during the current runs.
    int sent() const { return m_sent; }
    /// Rows the current runs set out to send (never below sent()).
    int total() const { return qMax(m_total, m_sent); }
    /// A long run is under way: a screen shows its progress.
    bool isActive() const { return (m_openRuns > 0 || m_drains > 0) && total() >= kLongRunRows; }
    /// No run is open and no drain runs: every queued row that could go has gone.
    bool isIdle() const { return m_openRuns == 0 && m_drains == 0; }

    /// A run starts that found `rows` rows waiting; a run that overlaps others raises the
    /// total to the rows landed so far plus these.
    void beginRun(int rows);
    /// The run's rows are all queued; the figures clear once no drain runs either.
    void endRun();
    /// A drain of an action queue started, or ended (every started drain ends once).
    void drainStarted();
    void drainEnded();
    /// Rows the backend took.
    void addSent(int rows);

Q_SIGNALS:
    void changed();

private:
    void clearWhenDone();

    int m_sent = 0;
    int m_total = 0;
    int m_openRuns = 0;
    int m_drains = 0;
};

/// "1.250 / 10.000 kayıt yüklendi": the counts in the app's number format.
QString uploadProgressText(int sent, int total);

} // namespace kp::sync
