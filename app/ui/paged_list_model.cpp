/*
 * Keeps the flags and error text of a paged list and emits each change signal only when the value
 * differs. refresh() and loadMore() pass to the subclass's startLoad(), whose load reports back
 * through the protected setters.
 */
#include "ui/paged_list_model.h"

#include "core/language_change.h"

namespace kp {

PagedListModel::PagedListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    followLanguage(this);
}

PagedListModel::~PagedListModel() = default;

void PagedListModel::refresh()
{
    startLoad(true);
}

void PagedListModel::loadMore()
{
    if (!m_loading && m_hasMore)
        startLoad(false);
}

void PagedListModel::clearError()
{
    if (!m_errorText.isEmpty()) {
        m_errorText.clear();
        emit errorTextChanged();
    }
    // loadPage() clears the error before it calls setBusy(true), so a failed list goes through
    // Initial to Loading on a retry, while a Loaded list stays Loaded during a refresh.
    if (m_state == Failed)
        setState(Initial);
}

void PagedListModel::setBusy(bool busy)
{
    if (m_loading != busy) {
        m_loading = busy;
        emit loadingChanged();
    }
    if (busy && m_state == Initial)
        setState(Loading);
}

void PagedListModel::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void PagedListModel::setHasMore(bool hasMore)
{
    if (m_hasMore == hasMore)
        return;
    m_hasMore = hasMore;
    emit hasMoreChanged();
}

void PagedListModel::setError(const QString &message)
{
    if (m_errorText != message) {
        m_errorText = message;
        emit errorTextChanged();
    }
    setState(Failed);
}

void PagedListModel::setLoadingMore(bool loadingMore)
{
    if (m_loadingMore == loadingMore)
        return;
    m_loadingMore = loadingMore;
    emit loadingMoreChanged();
}

} // namespace kp
