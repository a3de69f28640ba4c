#pragma once

// The state of the sync conflicts screen ("/sync-conflicts"): the open conflicts of the current
// business, read once when the screen opens (conflicts recorded while it is shown appear at the
// next opening), acknowledged one by one or all at once, or settled by "keep mine". Acknowledging
// only closes the conflict record; the business's data stays as the download left it.
//
// Reads and writes go to the database thread; their answers change nothing once the screen is
// gone. A failed read leaves the screen loading; a failed acknowledgement leaves the list as it
// was and shows no snack bar (those acknowledged before it stay acknowledged).

#include "database/database_handle.h"
#include "sync/sync_conflict_list_model.h"
#include "ui/screen_state_base.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kp::sync {

class SyncConflictsController : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// What the screen shows: the progress mark, the empty state or the list.
    Q_PROPERTY(ScreenState state READ state NOTIFY stateChanged)
    /// The open conflicts, newest first.
    Q_PROPERTY(kp::sync::SyncConflictListModel *conflicts READ conflicts CONSTANT)
    /// The app bar offers "Tümünü Onayla" (only while the list has conflicts it can
    /// acknowledge: a record written for a deleted customer waits for its own choice).
    Q_PROPERTY(bool showsAcknowledgeAll READ showsAcknowledgeAll NOTIFY stateChanged)

public:
    enum class ScreenState {
        Loading,
        Empty,
        Listed,
    };
    Q_ENUM(ScreenState)

    explicit SyncConflictsController(QObject *parent = nullptr);

    ScreenState state() const { return m_state; }
    SyncConflictListModel *conflicts() const { return m_conflicts; }
    bool showsAcknowledgeAll() const;

    /// Replaces the database (tests); the default is the session's, else the open gate's.
    void setDatabase(db::DatabaseHandle database) { m_database = std::move(database); }

    /// Reads the open conflicts of the current business (none without a business).
    Q_INVOKABLE void load();
    /// Acknowledges one conflict; on success it leaves the list and "Çakışma onaylandı" shows.
    Q_INVOKABLE void acknowledge(const QString &conflictId);
    /// Acknowledges every listed conflict but the records written for a deleted customer (they
    /// wait for their own choice), one after the other; when all are written they leave the
    /// list and "Tüm çakışmalar onaylandı" shows.
    Q_INVOKABLE void acknowledgeAll();
    /// "Benimkini koru": writes this computer's replaced version back as a new edit (it goes up
    /// with the next upload and wins over the version that replaced it); on success the
    /// conflict leaves the list and "Değişikliğiniz yeniden kaydedildi" shows, else the failure.
    Q_INVOKABLE void keepMine(const QString &conflictId);
    /// "Müşteriyi geri getir" / "Ürünü geri getir" on a record written for a deleted customer or
    /// product: it is live again (its debt or its stock counts again, here and, once uploaded,
    /// on every copy); every card of it leaves the list and "Müşteri geri getirildi" / "Ürün geri
    /// getirildi" shows, else the failure.
    Q_INVOKABLE void bringBack(const QString &conflictId);
    /// "Kaydı iptal et" on such a record: the sale is cancelled and deleted, the order cancelled
    /// or the stock movement deleted, everywhere; the card leaves the list and "Kayıt iptal
    /// edildi" shows, else the failure.
    Q_INVOKABLE void cancelRecord(const QString &conflictId);

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<void> loadConflicts();
    QCoro::Task<void> acknowledgeOne(QString conflictId);
    QCoro::Task<void> acknowledgeEvery(QStringList ids);
    QCoro::Task<void> keepMineOf(QString conflictId);
    QCoro::Task<void> settleDeletedParent(QString conflictId, bool bringBack);
    void setState(ScreenState state);
    void showList();
    db::DatabaseHandle database() const;

    ScreenState m_state = ScreenState::Loading;
    SyncConflictListModel *m_conflicts;
    std::optional<db::DatabaseHandle> m_database;
};

} // namespace kp::sync
