#pragma once

// The close-the-day screen ("Bugünü Kapat"): today's figures of the current business (sales with
// their cash and credit parts, collections, expenses, new credit) and the work left for
// tomorrow. Each row opens the screen where the matter is handled; coming back reloads.
//
//   DayCloseState { id: day }   Component.onCompleted: Qt.callLater(day.load)
//
// A failed read of today's figures is shown as a failure, never as a day of zeros: before any
// figures the screen offers "Tekrar Dene"; after them it keeps them and says they are stale.

#include "features/reports/day_close_tasks.h"
#include "features/reports/day_summary_service.h"
#include "ui/gadget_row_list_model.h"
#include "ui/screen_state_base.h"

#include <QVariant>

#include <memory>
#include <optional>

namespace kp {

/// One row of the close-the-day screen.
struct DayCloseRow
{
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    /// Bold at the end; empty for a task.
    Q_PROPERTY(QString valueText MEMBER valueText)
    Q_PROPERTY(QString route MEMBER route)
public:
    QString title, subtitle, valueText, route;
    /// "/reports" opens on the day.
    bool dailyReport = false;
    bool operator==(const DayCloseRow &) const = default;
};

#ifdef Q_MOC_RUN
class DayCloseRowListModel : public kp::CountedListModel
#else
class DayCloseRowListModel : public GadgetRowListModel<DayCloseRow>
#endif
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using GadgetRowListModel::GadgetRowListModel;
};

class DayCloseState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// Loading until the first figures (or the first failure); then Ready or Failed.
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    /// Why today's figures could not be read (Failed, or a failed reload over older figures).
    Q_PROPERTY(QString failureText READ failureText NOTIFY statusChanged)
    /// The last reload failed: the figures shown are older ones.
    Q_PROPERTY(bool stale READ stale NOTIFY statusChanged)
    /// Nothing was recorded today: the note replaces the four rows.
    Q_PROPERTY(bool summaryEmpty READ summaryEmpty NOTIFY contentChanged)
    Q_PROPERTY(kp::DayCloseRowListModel *summaryRows READ summaryRows CONSTANT)
    Q_PROPERTY(kp::DayCloseRowListModel *tasks READ tasks CONSTANT)

public:
    enum Status { Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit DayCloseState(QObject *parent = nullptr);

    /// Reads today's figures through this service and the tasks from this source (tests).
    void setSources(
        std::shared_ptr<DaySummaryService> summary, std::shared_ptr<DayCloseTaskSource> tasks);

    Status status() const { return m_status; }
    QString failureText() const;
    bool stale() const { return m_stale; }
    bool summaryEmpty() const { return m_summary && m_summary->isEmpty(); }
    DayCloseRowListModel *summaryRows() const { return m_rows; }
    DayCloseRowListModel *tasks() const { return m_taskRows; }
    const std::optional<DaySummary> &summary() const { return m_summary; }

    /// Reads today's figures and the tasks; does nothing without a business.
    Q_INVOKABLE void load();
    QCoro::Task<> loadAsync();
    /// A summary row or a task was chosen: its screen opens (the report on the day).
    Q_INVOKABLE void openSummaryRow(int row);
    Q_INVOKABLE void openTask(int row);
    /// A screen opened from here closed: the figures are read again.
    Q_INVOKABLE void pageClosed();

Q_SIGNALS:
    void statusChanged();
    void contentChanged();

private:
    void rebuild();

    std::shared_ptr<DaySummaryService> m_service;
    std::shared_ptr<DayCloseTaskSource> m_taskSource;
    Status m_status = Loading;
    bool m_stale = false;
    std::optional<AppException> m_failure;
    std::optional<DaySummary> m_summary;
    QVector<DayCloseTask> m_tasks;
    DayCloseRowListModel *m_rows;
    DayCloseRowListModel *m_taskRows;
    quint64 m_generation = 0;
};

} // namespace kp
