/*
 * Drives the paged list model through a fake source whose answers the test releases by hand, so
 * loads can overlap, fail or overtake each other in a chosen order. A refresh, loadMore or
 * reloadShown reaches fetchRows, which parks an Answer in the pending queue and suspends there.
 * The test checks the offset and limit asked for, then calls answer(), which releases the oldest
 * request and turns the event loop so the page can land. Reading a blank row also asks for its
 * page, but only on a later turn of the event loop, so those tests process events before they look
 * at pending.
 */
#include "ui/paged_list_model.h"

#include "support/await_task.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <deque>

using namespace kp;
using kp::test::awaitTask;

namespace {

struct Row
{
    QString id;
};

/// Answers one page when the test releases it, so a test can order answers at will.
class Answer : public QObject
{
    Q_OBJECT
public:
    int offset = 0;
    int limit = 0;
    void release(Result<QList<Row>> result)
    {
        // The result is stored before the signal goes out, because the waiting fetchRows reads it
        // back through result() once it resumes.
        m_result = std::move(result);
        emit released();
    }
    Result<QList<Row>> result() const { return m_result; }
Q_SIGNALS:
    void released();

private:
    Result<QList<Row>> m_result = Success(QList<Row> {});
};

class FakeList : public PagedRows<Row>
{
public:
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return PagedRows<Row>::rowCount(parent);
    }
    // A row the list counts but does not hold gives an invalid QVariant, which shownId turns into
    // an empty string. The shownRow call is also what makes the model fetch the missing page.
    QVariant data(const QModelIndex &index, int) const override
    {
        const Row *row = shownRow(index.row());
        return row ? QVariant(row->id) : QVariant();
    }
    using PagedRows<Row>::removeId;

    // Requests not yet answered, oldest at the front. The coroutine that queued an entry also
    // disposes of it, so a pointer taken from here must not be used after its answer was
    // processed.
    std::deque<Answer *> pending;

protected:
    QCoro::Task<Result<QList<Row>>> fetchRows(int offset, int limit) override
    {
        auto *answer = new Answer;
        answer->offset = offset;
        answer->limit = limit;
        // Queued before the suspension, so a test sees the request as soon as the call that caused
        // it returns.
        pending.push_back(answer);
        co_await qCoro(answer, &Answer::released);
        const Result<QList<Row>> result = answer->result();
        // deleteLater keeps the object alive until control is back in the event loop, so it cannot
        // vanish while its own signal is still being delivered.
        answer->deleteLater();
        co_return result;
    }
};

// The numbering starts at from: rowsNamed("r", 19, 5) gives r19 to r23.
QList<Row> rowsNamed(const QString &prefix, int from, int count)
{
    QList<Row> rows;
    for (int i = from; i < from + count; ++i)
        rows.append(Row { prefix + QString::number(i) });
    return rows;
}

// Lists only the rows held in memory; blank rows outside the window do not appear, so this matches
// count() only while the whole list is held.
QStringList idsOf(const FakeList &list)
{
    QStringList ids;
    for (const Row &row : list.rows())
        ids.append(row.id);
    return ids;
}

/// Releases the oldest pending answer.
void answer(FakeList &list, Result<QList<Row>> result)
{
    // A fatal assertion leaves only this helper, so the calling test goes on with its next line.
    ASSERT_FALSE(list.pending.empty());
    Answer *next = list.pending.front();
    // Taken out before the release, so that pending holds nothing but unanswered requests when the
    // event loop runs.
    list.pending.pop_front();
    next->release(std::move(result));
    // The awaiting page resumes from the event loop.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(PagedListModel, PagesAppendUntilAShortPageAndOnlyLoadMoreRespectsTheBusyFlag)
{
    FakeList list;
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    EXPECT_EQ(list.state(), PagedListModel::Initial);

    list.refresh();
    EXPECT_TRUE(list.loading());
    EXPECT_FALSE(list.loadingMore());
    EXPECT_EQ(list.state(), PagedListModel::Loading);
    list.loadMore(); // busy: ignored
    ASSERT_EQ(list.pending.size(), 1u);
    EXPECT_EQ(list.pending.front()->offset, 0);
    EXPECT_EQ(list.pending.front()->limit, PagedListModel::pageSize);
    answer(list, Success(rowsNamed("r", 0, 20)));
    EXPECT_EQ(list.count(), 20);
    EXPECT_EQ(list.state(), PagedListModel::Loaded);
    EXPECT_TRUE(list.hasMore());
    EXPECT_FALSE(list.loading());

    list.loadMore();
    EXPECT_TRUE(list.loadingMore());
    ASSERT_EQ(list.pending.size(), 1u);
    EXPECT_EQ(list.pending.front()->offset, 20);
    // The page overlaps the rows held (a row was added meanwhile): no row appears twice.
    answer(list, Success(rowsNamed("r", 19, 5)));
    // The page brought r19 to r23 and r19 was already held, so 20 + 4 = 24. Five rows are fewer
    // than a page, which ends the list.
    EXPECT_EQ(list.count(), 24);
    EXPECT_EQ(idsOf(list).count("r19"), 1);
    EXPECT_FALSE(list.hasMore());
    EXPECT_FALSE(list.loadingMore());
    EXPECT_EQ(list.pages(), 2);
    EXPECT_EQ(inserted.size(), 1); // the next page inserted rows; only the first page reset
    EXPECT_EQ(resets.size(), 1);

    list.loadMore(); // no more pages: nothing asked
    EXPECT_TRUE(list.pending.empty());
}

TEST(PagedListModel, AnOvertakenPageNeverMixesIntoTheNewerList)
{
    FakeList list;
    list.refresh();
    list.refresh(); // a new search before the first answer
    ASSERT_EQ(list.pending.size(), 2u);
    // answer() serves the oldest request first, so this is the reply to the refresh that was
    // overtaken, and it must be dropped.
    answer(list, Success(rowsNamed("old", 0, 20)));
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(list.loading()); // the newer load still runs
    answer(list, Success(rowsNamed("new", 0, 3)));
    EXPECT_EQ(idsOf(list), QStringList({ "new0", "new1", "new2" }));
    EXPECT_FALSE(list.loading());
}

TEST(PagedListModel, AFailedRefreshEmptiesTheListAndNamesTheFailure)
{
    FakeList list;
    list.refresh();
    answer(list, Success(rowsNamed("r", 0, 4)));
    // Created after the first load, so the single change counted below is the one the failure
    // makes.
    QSignalSpy errors(&list, &PagedListModel::errorTextChanged);
    list.refresh();
    EXPECT_EQ(list.count(), 4); // rows stay shown while the refresh runs
    answer(list, Failure(AppFailure("disk full")));
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.state(), PagedListModel::Failed);
    EXPECT_EQ(list.errorText(), "disk full");
    EXPECT_FALSE(list.loading());
    EXPECT_EQ(errors.size(), 1);

    list.clearError();
    // The failure already dropped the rows, so clearing it leads back to Initial and not to
    // Loaded.
    EXPECT_EQ(list.state(), PagedListModel::Initial);
    EXPECT_TRUE(list.errorText().isEmpty());
}

TEST(PagedListModel, AReloadFetchesEveryShownRowQuietly)
{
    FakeList list;
    list.refresh();
    answer(list, Success(rowsNamed("r", 0, 20)));
    list.loadMore();
    answer(list, Success(rowsNamed("r", 20, 20)));
    list.loadMore();
    answer(list, Success(rowsNamed("r", 40, 5)));
    ASSERT_EQ(list.count(), 45);

    QSignalSpy loading(&list, &PagedListModel::loadingChanged);
    auto reload = list.reloadShown();
    ASSERT_EQ(list.pending.size(), 1u);
    EXPECT_EQ(list.pending.front()->offset, 0);
    // One request covers the three pages shown, 20 + 20 + 5 rows, instead of one request per page.
    EXPECT_EQ(list.pending.front()->limit, 45);
    answer(list, Success(rowsNamed("s", 0, 45)));
    EXPECT_EQ(awaitTask(std::move(reload)), std::nullopt);
    EXPECT_EQ(list.rowAt(0)->id, "s0");
    // 45 rows at 20 a page round up to 3 pages.
    EXPECT_EQ(list.pages(), 3);
    EXPECT_TRUE(list.hasMore()); // as many rows as asked: more may follow
    EXPECT_EQ(loading.size(), 0);

    // A failure changes nothing and is handed back for the log.
    auto failing = list.reloadShown();
    answer(list, Failure(AppFailure("locked")));
    EXPECT_EQ(awaitTask(std::move(failing)), std::optional<QString>("locked"));
    EXPECT_EQ(list.count(), 45);
    EXPECT_NE(list.state(), PagedListModel::Failed);
}

TEST(PagedListModel, AReloadIsSkippedWhileALoadRunsAndDroppedWhenARefreshOvertakesIt)
{
    FakeList list;
    list.refresh();
    auto skipped = list.reloadShown();
    EXPECT_EQ(list.pending.size(), 1u); // only the refresh asked
    // A skipped reload returns the same empty value as a successful one, so the caller cannot tell
    // them apart by it.
    EXPECT_EQ(awaitTask(std::move(skipped)), std::nullopt);
    answer(list, Success(rowsNamed("r", 0, 2)));

    auto overtaken = list.reloadShown();
    // Unlike loadMore, a refresh does not wait for the running load; the reload's answer comes
    // first and is then stale.
    list.refresh();
    answer(list, Success(rowsNamed("stale", 0, 2)));
    awaitTask(std::move(overtaken));
    answer(list, Success(rowsNamed("fresh", 0, 1)));
    EXPECT_EQ(idsOf(list), QStringList({ "fresh0" }));
}

TEST(PagedListModel, RemovingARowTakesOnlyThatRowOut)
{
    FakeList list;
    list.refresh();
    answer(list, Success(rowsNamed("r", 0, 3)));
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy counts(&list, &PagedListModel::countChanged);
    EXPECT_TRUE(list.removeId("r1"));
    // An unknown id returns false and signals nothing, which is why both spies below count one.
    EXPECT_FALSE(list.removeId("r9"));
    EXPECT_EQ(idsOf(list), QStringList({ "r0", "r2" }));
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(counts.size(), 1);
}

/// What the view shows at the row (a blank row's id is empty).
QString shownId(FakeList &list, int row)
{
    return list.data(list.index(row), Qt::DisplayRole).toString();
}

TEST(PagedListModel, TheListHoldsABoundedWindowAndFetchesAgainWhatItLetGo)
{
    FakeList list;
    list.refresh();
    answer(list, Success(rowsNamed("r", 0, 20)));
    for (int page = 1; page < 15; ++page) {
        list.loadMore();
        answer(list, Success(rowsNamed("r", page * 20, 20)));
    }
    EXPECT_EQ(list.count(), 300);
    // Rows 100 to 299 are held, 200 in all; the first 100 were let go but still count as blank
    // rows.
    EXPECT_EQ(list.rows().size(), PagedListModel::windowRows);
    EXPECT_EQ(list.windowStart(), 100);
    EXPECT_EQ(list.rowAt(0), nullptr);
    EXPECT_EQ(list.rowAt(299)->id, "r299");
    // The index is the position in the whole list, not in the window, where r150 would stand at
    // 50.
    EXPECT_EQ(list.indexOfId("r150"), 150);

    // The view scrolls back to the top: blank rows at once, the pages there fetched once.
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    EXPECT_EQ(shownId(list, 0), QString());
    EXPECT_EQ(shownId(list, 5), QString());
    QCoreApplication::processEvents();
    ASSERT_EQ(list.pending.size(), 1u);
    // The offset is the start of the page holding the last row asked for: row 5 gives 5 / 20 * 20
    // = 0 in whole numbers. Both reads end in this one request.
    EXPECT_EQ(list.pending.front()->offset, 5 / 20 * 20);
    EXPECT_EQ(list.pending.front()->limit, 40);
    answer(list, Success(rowsNamed("r", 0, 40)));
    EXPECT_EQ(shownId(list, 0), "r0");
    EXPECT_EQ(list.count(), 300);
    EXPECT_LE(list.rows().size(), PagedListModel::windowRows);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 0);
    EXPECT_TRUE(list.pending.empty());
}

TEST(PagedListModel, AKnownTotalMakesTheWholeListReachableInOneDrag)
{
    FakeList list;
    list.refresh();
    answer(list, Success(rowsNamed("r", 0, 20)));
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    list.setKnownTotal(100'000);
    EXPECT_EQ(list.count(), 100'000);
    EXPECT_TRUE(list.hasMore());
    ASSERT_EQ(inserted.size(), 1);
    // The total adds blank rows after the 20 held, so the view is told of rows 20 to 99,999 in a
    // single insert.
    EXPECT_EQ(inserted.first().at(1).toInt(), 20);
    EXPECT_EQ(inserted.first().at(2).toInt(), 99'999);

    // A drag asks for many rows on its way; only where it lands is fetched.
    shownId(list, 40'000);
    shownId(list, 70'000);
    shownId(list, 99'990);
    QCoreApplication::processEvents();
    ASSERT_EQ(list.pending.size(), 1u);
    // Row 99,990 lies on the page starting at 99,990 / 20 * 20 = 99,980; the two rows passed on
    // the way are never asked for.
    EXPECT_EQ(list.pending.front()->offset, 99'980);
    answer(list, Success(rowsNamed("r", 99'980, 20)));
    EXPECT_EQ(shownId(list, 99'990), "r99990");
    // The landed page does not adjoin the rows held before, so it replaces them, and row 0 is
    // blank again although it was loaded once.
    EXPECT_EQ(list.windowStart(), 99'980);
    EXPECT_EQ(list.rowAt(0), nullptr);
    EXPECT_FALSE(list.hasMore());
    EXPECT_EQ(list.count(), 100'000);

    // A refresh starts a new list: its total is not known until the holder counts again.
    list.refresh();
    answer(list, Success(rowsNamed("n", 0, 3)));
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.knownTotal(), std::nullopt);
}

TEST(PagedListModel, APageThatEndsShortTellsTheListItIsShorterThanCounted)
{
    FakeList list;
    list.refresh();
    answer(list, Success(rowsNamed("r", 0, 20)));
    list.setKnownTotal(1000);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    shownId(list, 510);
    QCoreApplication::processEvents();
    ASSERT_EQ(list.pending.size(), 1u);
    answer(list, Success(rowsNamed("r", 500, 5))); // customers went since the count
    // Five rows from offset 500 put the end at 505, so rows 505 to 999 leave in one removal
    // despite the total of 1000.
    EXPECT_EQ(list.count(), 505);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(shownId(list, 504), "r504");
    EXPECT_TRUE(list.pending.empty()); // row 510 is past the end now: nothing more is asked
}

#include "paged_list_model_test.moc"
