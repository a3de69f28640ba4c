#pragma once

// The one paging machine of the app's long lists (customers, products, sales, a customer's
// history): rows arrive a page at a time, a refresh starts again from the first page, a table
// change reloads the rows held, and an answer overtaken by a newer refresh is dropped. A holder
// derives from PagedRows<Row>, says how to fetch a page and which roles a row has; the flags and
// their signals and the row bookkeeping live here, under one set of names.
//
// The model holds a bounded window of rows (windowRows) around what the view last asked for,
// whatever the list's length: rows scrolled far past are let go and fetched again when the view
// comes back to them. A holder that knows how many rows match (setKnownTotal) makes the list
// that long at once, so the scroll bar stands for the whole list and a drag reaches any row:
// a row the view asks for outside the window shows blank while the page around it is fetched.
//
//   class CustomerListModel : public PagedRows<CustomerRow> { ... fetchRows(offset, limit) ... };
//   model.refresh();   // from QML: first page again
//   model.loadMore();  // from QML: the list was scrolled near its end

#include "core/result.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <optional>

namespace kp {

class PagedListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A paged list is owned by a state holder")
    /// Where the list is: nothing asked yet, the first load running, rows shown, or failed.
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    /// A page load (first or next) or a write of the holder is running.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    /// The running load is a next page (the list shows its footer spinner).
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
    /// The last page came back full: another may exist.
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    /// The message of the last failure; empty when there is none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    /// The length of the list: the known total of matching rows when the holder gave one, else
    /// the rows loaded up to the furthest page so far.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum State {
        Initial, ///< nothing loaded yet, or an error was dismissed
        Loading, ///< the first load is running
        Loaded, ///< rows (possibly none) are shown
        Failed, ///< the last load or write failed; errorText says why
    };
    Q_ENUM(State)

    /// Rows per page, everywhere in the app.
    static constexpr int pageSize = 20;
    /// Rows held at most: ten pages around what the view shows (a screen shows about one).
    static constexpr int windowRows = 10 * pageSize;

    explicit PagedListModel(QObject *parent = nullptr);
    ~PagedListModel() override;

    State state() const { return m_state; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    QString errorText() const { return m_errorText; }
    int count() const { return rowCount(); }
    /// Pages of pageSize up to the end of the rows held; the next page starts there.
    int pages() const { return m_pages; }
    /// The list's index of the first row held.
    int windowStart() const { return m_windowStart; }
    /// The number of matching rows the holder gave; none when it gave none.
    std::optional<int> knownTotal() const { return m_knownTotal; }
    /// The generation of the latest refresh; an answer fetched under another is dropped. A
    /// holder that awaits loadPage() reads it to tell an overtaken load from a failed one.
    quint64 generation() const { return m_generation; }

    /// Loads the first page again under the holder's current filters.
    Q_INVOKABLE void refresh();
    /// The next page, only while nothing loads and another page may exist.
    Q_INVOKABLE void loadMore();
    /// Forgets the error; a failed list goes back to Initial.
    Q_INVOKABLE void clearError();

Q_SIGNALS:
    void stateChanged();
    void loadingChanged();
    void loadingMoreChanged();
    void hasMoreChanged();
    void errorTextChanged();
    void countChanged();

protected:
    /// Starts the first page (refresh) or the next one; what refresh() and loadMore() run.
    virtual void startLoad(bool refresh) = 0;

    /// The holder's busy flag: a write runs. Setting it moves Initial to Loading; clearing it
    /// never changes the state.
    void setBusy(bool busy);
    void setState(State state);
    void setHasMore(bool hasMore);
    /// Stores the message and moves to Failed.
    void setError(const QString &message);
    void setPages(int pages) { m_pages = pages; }
    /// Starts a new refresh: earlier answers become stale. Answers the refresh's generation.
    quint64 nextGeneration() { return ++m_generation; }
    void setLoadingMore(bool loadingMore);

    int m_windowStart = 0;
    std::optional<int> m_knownTotal;
    /// The end of the furthest rows loaded since the last reset: the list's length while no
    /// total is known (rows let go of stay in the list, blank until fetched again).
    int m_loadedEnd = 0;
    /// The row the view last asked for outside the window; none once it is held.
    std::optional<int> m_wanted;
    /// A fetch of the page around m_wanted is scheduled or running.
    bool m_fetchingWanted = false;

private:
    State m_state = Initial;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    QString m_errorText;
    int m_pages = 0;
    quint64 m_generation = 0;
};

/// A paged list of Row values. Row has a QString `id`: a page appended at the end never adds a
/// row already held.
template <typename Row> class PagedRows : public PagedListModel
{
public:
    using PagedListModel::PagedListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : extentWith(m_knownTotal);
    }
    /// The rows held (the window), from windowStart() on.
    const QList<Row> &rows() const { return m_rows; }
    /// The row at the list's index, or none when it is not held.
    const Row *rowAt(int index) const
    {
        const int at = index - m_windowStart;
        return at >= 0 && at < m_rows.size() ? &m_rows[at] : nullptr;
    }
    /// The row data() shows at the index: the row when it is held; within the list but not
    /// held, a blank row, and the page around it is fetched (the view scrolled or was dragged
    /// there); none outside the list.
    const Row *shownRow(int index) const
    {
        if (const Row *row = rowAt(index))
            return row;
        if (index < 0 || index >= rowCount())
            return nullptr;
        const_cast<PagedRows *>(this)->want(index);
        static const Row blank {};
        return &blank;
    }
    /// The list's index of the row with this id; -1 when it is not held.
    int indexOfId(const QString &id) const
    {
        const auto found = std::find_if(
            m_rows.cbegin(), m_rows.cend(), [&](const Row &row) { return row.id == id; });
        return found == m_rows.cend() ? -1 : m_windowStart + int(found - m_rows.cbegin());
    }

    /// Loads the first page (refresh) or the one after the rows held and answers whether the
    /// page landed (a failure sets the error; an answer overtaken by a newer refresh is
    /// dropped). It does not test the busy flag: loadMore() does. Rows stay shown while a
    /// refresh runs, so a new search does not blink the list empty; a failed refresh empties
    /// it. A refresh forgets the known total (it was of the filters before).
    QCoro::Task<bool> loadPage(bool refresh)
    {
        if (refresh) {
            nextGeneration();
            setHasMore(true);
        }
        if (!hasMore() && !refresh)
            co_return false;
        const quint64 asked = generation();
        clearError();
        setLoadingMore(!refresh);
        setBusy(true);
        QPointer<PagedListModel> self(this);
        const int offset = refresh ? 0 : windowEnd();
        auto request = fetchRows(offset, pageSize);
        const Result<QList<Row>> result = co_await request;
        if (!self || asked != generation())
            co_return false; // a newer refresh took over; it sets the flags
        if (result.isFailure()) {
            if (refresh)
                resetWindow(0, {}, false);
            setError(result.failure().message());
            finishLoad();
            co_return false;
        }
        const QList<Row> page = result.valueOrNull().value_or(QList<Row> {});
        if (refresh)
            resetWindow(0, page, false);
        else
            appendNew(page);
        updateHasMore(page.size() >= pageSize);
        setState(Loaded);
        finishLoad();
        fetchWantedLater();
        co_return true;
    }

    /// Reads the rows held (at least a page) again, quietly: no busy flag, the error is kept.
    /// Skipped while a load runs; dropped when a refresh overtook it. Answers the failure's
    /// message, empty when the rows landed or the reload was skipped.
    QCoro::Task<std::optional<QString>> reloadShown()
    {
        if (loading())
            co_return std::nullopt;
        const int first = m_windowStart;
        const int limit = std::max(int(m_rows.size()), int(pageSize));
        const quint64 asked = generation();
        QPointer<PagedListModel> self(this);
        auto request = fetchRows(first, limit);
        const Result<QList<Row>> result = co_await request;
        if (!self || asked != generation() || loading() || first != m_windowStart)
            co_return std::nullopt;
        if (result.isFailure())
            co_return result.failure().message();
        QList<Row> rows = result.valueOrNull().value_or(QList<Row> {});
        const bool full = rows.size() >= limit;
        if (first > 0 && rows.isEmpty())
            resetWindow(0, {}, true); // the list got shorter than where the view stood
        else if (rows.size() == m_rows.size())
            replaceWindowRows(std::move(rows));
        else
            resetWindow(first, std::move(rows), true);
        updateHasMore(full);
        setState(Loaded);
        co_return std::nullopt;
    }

    /// The number of rows the holder's filters match (it counted them): the list is that
    /// long, rows not held yet show blank until fetched. None: only the rows loaded count.
    void setKnownTotal(std::optional<int> total)
    {
        if (total)
            total = std::max(0, *total);
        const int before = rowCount();
        const int after = extentWith(total);
        if (after > before)
            beginInsertRows({}, before, after - 1);
        else if (after < before)
            beginRemoveRows({}, after, before - 1);
        m_knownTotal = total;
        m_loadedEnd = std::min(m_loadedEnd, after);
        if (after < before) {
            // Rows held past the new end go with it.
            while (!m_rows.isEmpty() && windowEnd() > after)
                m_rows.removeLast();
            endRemoveRows();
        } else if (after > before) {
            endInsertRows();
        }
        if (after != before)
            emit countChanged();
        if (m_knownTotal)
            setHasMore(windowEnd() < *m_knownTotal);
    }

protected:
    /// One page of rows from offset, in the list's order.
    virtual QCoro::Task<Result<QList<Row>>> fetchRows(int offset, int limit) = 0;

    void startLoad(bool refresh) override { loadPage(refresh); }

    /// Replaces every row with these, from the list's start (the view resets); the known total
    /// is forgotten (the rows are a whole answer of their own).
    void setRows(QList<Row> rows) { resetWindow(0, std::move(rows), false); }

    /// Appends the rows whose id is not held yet, in their order, after the rows held, without
    /// resetting the view; the window then lets go of its first rows beyond windowRows.
    void appendNew(const QList<Row> &page)
    {
        QList<Row> fresh;
        for (const Row &row : page) {
            const bool known = indexOfId(row.id) >= 0
                || std::any_of(
                    fresh.cbegin(), fresh.cend(), [&](const Row &f) { return f.id == row.id; });
            if (!known)
                fresh.append(row);
        }
        if (fresh.isEmpty())
            return;
        const int before = rowCount();
        const int from = windowEnd();
        const int end = from + int(fresh.size());
        if (end > before)
            beginInsertRows({}, before, end - 1);
        m_rows += fresh;
        noteLoadedEnd();
        setPages((windowEnd() + pageSize - 1) / pageSize);
        if (end > before) {
            endInsertRows();
            emit countChanged();
        }
        if (before > from)
            emit dataChanged(index(from), index(std::min(end, before) - 1));
        trimFront();
    }
    /// Replaces one held row in place (the list's index): the view keeps its delegate.
    void replaceRow(int at, Row row)
    {
        const int local = at - m_windowStart;
        if (local < 0 || local >= m_rows.size())
            return;
        m_rows[local] = std::move(row);
        emit dataChanged(index(at), index(at));
    }
    /// Takes the row with this id out of the list; false when it is not held.
    bool removeId(const QString &id)
    {
        const int at = indexOfId(id);
        if (at < 0)
            return false;
        beginRemoveRows({}, at, at);
        m_rows.removeAt(at - m_windowStart);
        if (m_knownTotal && *m_knownTotal > 0)
            m_knownTotal = *m_knownTotal - 1;
        m_loadedEnd = std::max(0, m_loadedEnd - 1);
        endRemoveRows();
        emit countChanged();
        return true;
    }

private:
    int windowEnd() const { return m_windowStart + int(m_rows.size()); }
    int extentWith(const std::optional<int> &total) const
    {
        return std::max(total ? *total : m_loadedEnd, windowEnd());
    }
    void noteLoadedEnd() { m_loadedEnd = std::max(m_loadedEnd, windowEnd()); }

    void finishLoad()
    {
        setLoadingMore(false);
        setBusy(false);
    }

    void updateHasMore(bool lastPageFull)
    {
        setHasMore(m_knownTotal ? windowEnd() < *m_knownTotal : lastPageFull);
    }

    /// The window is these rows from `first` on; the view resets.
    void resetWindow(int first, QList<Row> rows, bool keepTotal)
    {
        const int before = rowCount();
        if (rows.isEmpty() && m_rows.isEmpty() && first == m_windowStart
            && (keepTotal || !m_knownTotal))
            return;
        beginResetModel();
        m_windowStart = first;
        m_rows = std::move(rows);
        if (!keepTotal)
            m_knownTotal.reset();
        m_loadedEnd = windowEnd();
        m_wanted.reset();
        setPages((windowEnd() + pageSize - 1) / pageSize);
        endResetModel();
        if (rowCount() != before)
            emit countChanged();
    }

    /// The rows held, read again, in place (as many as before): the view keeps its delegates.
    void replaceWindowRows(QList<Row> rows)
    {
        m_rows = std::move(rows);
        if (!m_rows.isEmpty())
            emit dataChanged(index(m_windowStart), index(windowEnd() - 1));
    }

    /// Lets go of the first rows beyond windowRows (the view went on past them).
    void trimFront()
    {
        const int extra = int(m_rows.size()) - windowRows;
        if (extra <= 0)
            return;
        // Whole pages go, so the window starts where a page starts.
        const int drop = ((extra + pageSize - 1) / pageSize) * pageSize;
        m_rows.remove(0, std::min(drop, int(m_rows.size())));
        m_windowStart += drop;
    }

    /// The view asked for a row outside the window: the page around it is fetched once the
    /// current event is handled (a drag asks for many rows; only the last one asked counts).
    void want(int at)
    {
        m_wanted = at;
        fetchWantedLater();
    }

    void fetchWantedLater()
    {
        if (m_fetchingWanted || !m_wanted)
            return;
        m_fetchingWanted = true;
        QMetaObject::invokeMethod(
            this, [this] { fetchWanted(); }, Qt::QueuedConnection);
    }

    /// Fetches the pages around the row last wanted until it is held; a load of the holder's
    /// own (a refresh, a next page) goes first, and this follows once it lands.
    QCoro::Task<void> fetchWanted()
    {
        QPointer<PagedListModel> self(this);
        while (m_wanted && !loading()) {
            const int at = *m_wanted;
            if (rowAt(at) || at >= rowCount()) {
                m_wanted.reset();
                break;
            }
            // The page holding the row and the one after it: a screen may show both.
            const int offset = (at / pageSize) * pageSize;
            const quint64 asked = generation();
            auto request = fetchRows(offset, 2 * pageSize);
            const Result<QList<Row>> result = co_await request;
            if (!self)
                co_return;
            if (asked != generation() || loading())
                continue; // the list changed under it; the view asks again if it still wants
            if (result.isFailure()) {
                m_wanted.reset();
                break;
            }
            const QList<Row> page = result.valueOrNull().value_or(QList<Row> {});
            const int end = offset + int(page.size());
            placePage(offset, page);
            // A short page ends the list: fewer rows match than were counted.
            if (!page.isEmpty() && page.size() < 2 * pageSize && m_knownTotal
                && *m_knownTotal > end)
                setKnownTotal(end);
        }
        m_fetchingWanted = false;
    }

    /// Puts a page fetched at offset into the window: joined to the rows held when it touches
    /// them, else in their place; rows far from it go beyond windowRows.
    void placePage(int offset, QList<Row> page)
    {
        if (page.isEmpty()) {
            // The list ends before the offset: fewer rows match than were counted.
            if (m_knownTotal && offset < *m_knownTotal)
                setKnownTotal(std::max(offset, windowEnd()));
            m_wanted.reset();
            return;
        }
        const int end = offset + int(page.size());
        const int before = rowCount();
        if (end > before)
            beginInsertRows({}, before, end - 1);
        if (offset <= windowEnd() && end >= m_windowStart && !m_rows.isEmpty()) {
            // Touching or overlapping: one run from the lower start to the higher end.
            const int first = std::min(offset, m_windowStart);
            const int last = std::max(end, windowEnd());
            QList<Row> joined;
            joined.reserve(last - first);
            for (int i = first; i < last; ++i)
                joined.append(
                    i >= offset && i < end ? page[i - offset] : m_rows[i - m_windowStart]);
            m_rows = std::move(joined);
            m_windowStart = first;
            // Keep the page and what is nearest it.
            while (m_rows.size() > windowRows) {
                if (offset - m_windowStart > windowEnd() - end) {
                    m_rows.removeFirst();
                    ++m_windowStart;
                } else {
                    m_rows.removeLast();
                }
            }
        } else {
            m_rows = std::move(page);
            m_windowStart = offset;
        }
        noteLoadedEnd();
        setPages((windowEnd() + pageSize - 1) / pageSize);
        if (end > before) {
            endInsertRows();
            emit countChanged();
        }
        if (std::min(end, before) > offset)
            emit dataChanged(index(offset), index(std::min(end, before) - 1));
        if (m_knownTotal)
            setHasMore(windowEnd() < *m_knownTotal);
    }

    QList<Row> m_rows;
};

} // namespace kp
