#pragma once

// The collection screen: who is overdue, by how much and for how long, what falls due this
// week, and reminders on WhatsApp, one customer or all debtors one after the other at the
// user's pace (each chat opens only when the user asks for the next one: the program never
// sends anything itself).
//
//   ReceivablesState { id: receivables }   // then start()

#include "features/ledger/receivable_list_model.h"
#include "features/ledger/receivables_repository.h"
#include "ui/screen_state_base.h"

#include <QVector>

#include <memory>

namespace kp {

class ReceivablesState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// Both lists are being read (or the overdue figures are first built): the progress
    /// indicator instead of the tabs' content.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    /// While the overdue figures are first built: "Vade özetleri hazırlanıyor… %{0}" under the
    /// progress indicator; empty otherwise.
    Q_PROPERTY(QString buildingText READ buildingText NOTIFY listsChanged)
    /// Overdue debt per customer, most overdue first: the first page once read, one more page
    /// appended per loadMoreOverdue().
    Q_PROPERTY(kp::ReceivableListModel *overdue READ overdue CONSTANT)
    /// More overdue customers than the list holds: scrolling to its end asks for them.
    Q_PROPERTY(bool overdueHasMore READ overdueHasMore NOTIFY listsChanged)
    /// Credits due from today to seven days ahead, earliest first (the first kUpcomingShown).
    Q_PROPERTY(kp::ReceivableListModel *upcoming READ upcoming CONSTANT)
    /// "Vadesi geçen ({0})" and "Yaklaşan ({0})"; "Vadesi geçen" and "Yaklaşan" while the
    /// counts are not known yet.
    Q_PROPERTY(QString overdueTabTitle READ overdueTabTitle NOTIFY listsChanged)
    Q_PROPERTY(QString upcomingTabTitle READ upcomingTabTitle NOTIFY listsChanged)
    /// The overdue sum in the business's currency, and "{0} müşteri".
    Q_PROPERTY(QString totalOverdueText READ totalOverdueText NOTIFY listsChanged)
    Q_PROPERTY(QString customerCountText READ customerCountText NOTIFY listsChanged)
    /// "Hepsine hatırlat" shows: debtors exist and no batch runs.
    Q_PROPERTY(bool canRemindAll READ canRemindAll NOTIFY batchChanged)
    /// A batch reminder is running: the panel at the bottom.
    Q_PROPERTY(bool batchRunning READ batchRunning NOTIFY batchChanged)
    /// The panel: progress 0…1, "{0}/{1} hazırlandı", "Sıradaki: {0}" and whether one remains.
    Q_PROPERTY(double batchProgress READ batchProgress NOTIFY batchChanged)
    Q_PROPERTY(QString batchCountText READ batchCountText NOTIFY batchChanged)
    Q_PROPERTY(QString batchNextText READ batchNextText NOTIFY batchChanged)
    Q_PROPERTY(bool batchHasNext READ batchHasNext NOTIFY batchChanged)
    /// The batch's list of debtors is being read: "Borçlu listesi hazırlanıyor… {0} / {1}"
    /// (debtors gone through of the overdue count) and its share 0…1.
    Q_PROPERTY(bool batchReading READ batchReading NOTIFY batchChanged)
    Q_PROPERTY(QString batchReadingText READ batchReadingText NOTIFY batchChanged)
    Q_PROPERTY(double batchReadingProgress READ batchReadingProgress NOTIFY batchChanged)

public:
    /// From this many days overdue a debtor's badge is red.
    static constexpr int kDangerDays = 60;
    /// Customers per page of the overdue list.
    static constexpr int kOverduePageSize = 50;
    /// Upcoming credits the tab lists at most (its title counts them all).
    static constexpr int kUpcomingShown = 200;

    explicit ReceivablesState(QObject *parent = nullptr);
    ~ReceivablesState() override;

    bool loading() const { return m_loading; }
    QString buildingText() const;
    ReceivableListModel *overdue() const { return m_overdueModel; }
    ReceivableListModel *upcoming() const { return m_upcomingModel; }
    QString overdueTabTitle() const;
    QString upcomingTabTitle() const;
    QString totalOverdueText() const;
    QString customerCountText() const;
    bool overdueHasMore() const { return m_overdueNext.has_value(); }
    bool canRemindAll() const { return m_totals.customers > 0 && !m_queue && !m_batchRead; }
    bool batchRunning() const { return m_queue.has_value(); }
    double batchProgress() const;
    QString batchCountText() const;
    QString batchNextText() const;
    bool batchHasNext() const { return m_queue && m_index < m_queue->size(); }
    bool batchReading() const { return m_batchRead.has_value(); }
    QString batchReadingText() const;
    double batchReadingProgress() const;

    /// Reads both lists; again when the ledger changes.
    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    /// The next page of the overdue list, appended; nothing while one is read or none is left.
    Q_INVOKABLE void loadMoreOverdue();
    /// "Hatırlat" on one overdue customer.
    Q_INVOKABLE void remind(int row);
    /// "Hepsine hatırlat": the confirmation, then the first chat.
    Q_INVOKABLE void remindAll();
    /// "Sıradaki": the next chat of the batch.
    Q_INVOKABLE void next();
    /// "Bitir" / "Tamam".
    Q_INVOKABLE void finishBatch();
    /// A card's tap: the customer's page.
    Q_INVOKABLE void openCustomer(const QString &customerId);
    /// "Ödeme Al": the collection entry for the customer.
    Q_INVOKABLE void takePayment(const QString &customerId);

    /// Replaces the repository (tests); the default is the process-wide one.
    void setRepository(std::shared_ptr<ReceivablesRepository> repository);

    /// Days from today's local midnight to the due date's (negative when past).
    static int daysUntil(const QDateTime &due, const QDateTime &now);
    /// The line under an overdue customer's name.
    static QString overdueDetail(const ReceivableSummary &summary);
    /// The line under an upcoming credit's customer.
    static QString upcomingDetail(int days, const QDateTime &due);

Q_SIGNALS:
    void loadingChanged();
    void listsChanged();
    void batchChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> loadMoreOverdueAsync();
    /// The summaries as the overdue tab's rows.
    QVector<ReceivableRow> overdueRows(const QVector<ReceivableSummary> &summaries) const;
    QCoro::Task<> remindAllFlow();
    /// Opens the chat of one debtor; false (with the snack bar) when it could not.
    bool sendReminder(const ReceivableSummary &summary);
    void setLoading(bool on);

    std::shared_ptr<ReceivablesRepository> m_repository;
    ReceivableListModel *m_overdueModel;
    ReceivableListModel *m_upcomingModel;
    /// The overdue customers the list holds (the pages read so far) and where the next starts.
    QVector<ReceivableSummary> m_overdue;
    std::optional<OverdueCursor> m_overdueNext;
    OverdueTotals m_totals;
    bool m_loadingMore = false;
    int m_upcomingCount = 0;
    bool m_loading = true;
    /// The counts above were read (not only started): the titles show them.
    bool m_known = false;
    /// The share of the figures built while they are first built.
    std::optional<double> m_building;
    std::optional<QVector<ReceivableSummary>> m_queue;
    /// While the batch's list is read: the debtors gone through.
    std::optional<qsizetype> m_batchRead;
    int m_index = 0;
    quint64 m_loads = 0;
};

} // namespace kp
