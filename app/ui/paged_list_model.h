#pragma once

// The one paging machine of the app's long lists (customers, products, sales): rows arrive a
// page at a time, a refresh starts again from the first page, a table change reloads as many
// rows as are shown, and an answer overtaken by a newer refresh is dropped. A holder derives
// from PagedRows<Row>, says how to fetch a page and which roles a row has; the flags and their
// signals, the page count and the row bookkeeping live here, under one set of names.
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
    /// The number of rows loaded so far.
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

    explicit PagedListModel(QObject *parent = nullptr);
    ~PagedListModel() override;

    State state() const { return m_state; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    QString errorText() const { return m_errorText; }
    int count() const { return rowCount(); }
    /// Pages of pageSize loaded so far; the next page starts at pages() * pageSize.
    int pages() const { return m_pages; }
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

private:
    State m_state = Initial;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    QString m_errorText;
    int m_pages = 0;
    quint64 m_generation = 0;
};

/// A paged list of Row values. Row has a QString `id`: a page never adds a row already held.
template <typename Row> class PagedRows : public PagedListModel
{
public:
    using PagedListModel::PagedListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    const QList<Row> &rows() const { return m_rows; }
    /// The row at index, or none when out of range.
    const Row *rowAt(int index) const
    {
        return index >= 0 && index < m_rows.size() ? &m_rows[index] : nullptr;
    }
    /// The index of the row with this id; -1 when it is not loaded.
    int indexOfId(const QString &id) const
    {
        const auto found = std::find_if(
            m_rows.cbegin(), m_rows.cend(), [&](const Row &row) { return row.id == id; });
        return found == m_rows.cend() ? -1 : int(found - m_rows.cbegin());
    }

    /// Loads the first page (refresh) or the next one and answers whether the page landed (a
    /// failure sets the error; an answer overtaken by a newer refresh is dropped). It does not
    /// test the busy flag: loadMore() does. Rows stay shown while a refresh runs, so a new
    /// search does not blink the list empty; a failed refresh empties it.
    QCoro::Task<bool> loadPage(bool refresh)
    {
        if (refresh) {
            nextGeneration();
            setPages(0);
            setHasMore(true);
        }
        if (!hasMore() && !refresh)
            co_return false;
        const quint64 asked = generation();
        clearError();
        setLoadingMore(!refresh);
        setBusy(true);
        QPointer<PagedListModel> self(this);
        auto request = fetchRows(pages() * pageSize, pageSize);
        const Result<QList<Row>> result = co_await request;
        if (!self || asked != generation())
            co_return false; // a newer refresh took over; it sets the flags
        if (result.isFailure()) {
            if (refresh)
                setRows({});
            setError(result.failure().message());
            finishLoad();
            co_return false;
        }
        const QList<Row> page = result.valueOrNull().value_or(QList<Row> {});
        if (refresh)
            setRows(page);
        else
            appendNew(page);
        setHasMore(page.size() >= pageSize);
        setPages(pages() + 1);
        setState(Loaded);
        finishLoad();
        co_return true;
    }

    /// Reloads as many rows as are shown (at least a page) from the start, quietly: no busy
    /// flag, the error is kept. Skipped while a load runs; dropped when a refresh overtook it.
    /// Answers the failure's message, empty when the rows landed or the reload was skipped.
    QCoro::Task<std::optional<QString>> reloadShown()
    {
        if (loading())
            co_return std::nullopt;
        const int limit = std::max(int(m_rows.size()), int(pageSize));
        const quint64 asked = generation();
        QPointer<PagedListModel> self(this);
        auto request = fetchRows(0, limit);
        const Result<QList<Row>> result = co_await request;
        if (!self || asked != generation() || loading())
            co_return std::nullopt;
        if (result.isFailure())
            co_return result.failure().message();
        const QList<Row> rows = result.valueOrNull().value_or(QList<Row> {});
        setRows(rows);
        setPages(int((rows.size() + pageSize - 1) / pageSize));
        setHasMore(rows.size() >= limit);
        setState(Loaded);
        co_return std::nullopt;
    }

protected:
    /// One page of rows from offset, in the list's order.
    virtual QCoro::Task<Result<QList<Row>>> fetchRows(int offset, int limit) = 0;

    void startLoad(bool refresh) override { loadPage(refresh); }

    /// Replaces every row (a reload: the view resets).
    void setRows(QList<Row> rows)
    {
        if (rows.isEmpty() && m_rows.isEmpty())
            return;
        const bool countMoves = rows.size() != m_rows.size();
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        if (countMoves)
            emit countChanged();
    }
    /// Appends the rows whose id is not held yet, in their order, without resetting the view.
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
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + fresh.size() - 1));
        m_rows += fresh;
        endInsertRows();
        emit countChanged();
    }
    /// Replaces one row in place: the view keeps its delegate.
    void replaceRow(int index, Row row)
    {
        if (index < 0 || index >= m_rows.size())
            return;
        m_rows[index] = std::move(row);
        emit dataChanged(this->index(index), this->index(index));
    }
    /// Takes the row with this id out; false when it is not loaded.
    bool removeId(const QString &id)
    {
        const int index = indexOfId(id);
        if (index < 0)
            return false;
        beginRemoveRows({}, index, index);
        m_rows.removeAt(index);
        endRemoveRows();
        emit countChanged();
        return true;
    }

private:
    void finishLoad()
    {
        setLoadingMore(false);
        setBusy(false);
    }

    QList<Row> m_rows;
};

} // namespace kp
