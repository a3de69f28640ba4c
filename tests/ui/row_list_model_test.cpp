/*
 * Checks the row storage and the change signals that RowListModel gives to list models, through a
 * minimal subclass that adds only data(). Rows go in through setRows and are read back as a count,
 * as typed rows, as a Qt property and through data(). Replacing rows is expected to reset the
 * model even when the count stays the same, while countChanged follows only a different count.
 */
#include "ui/row_list_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;

namespace {

/// The smallest list over the base: one role, the row's text.
class NameList : public RowListModel<QString>
{
public:
    QVariant data(const QModelIndex &index, int role) const override
    {
        // checkIndex with IndexIsValid also turns down an index past the last row, so row() is
        // reached only with a row that exists.
        if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
            return {};
        return row(index.row());
    }
};

// Gives n0, n1 and so on; names(3) is n0, n1, n2, and names(0) is empty.
QVector<QString> names(int n)
{
    QVector<QString> out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("n%1").arg(i);
    return out;
}

} // namespace

TEST(RowListModel, SetRowsResetsTheViewAndSignalsCountOnlyWhenItMoves)
{
    struct Case
    {
        int before;
        int after;
        bool countSignal;
    };
    const Case cases[] = {
        { 0, 0, false },
        { 0, 3, true },
        { 3, 3, false },
        { 3, 1, true },
        { 2, 0, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " -> " << c.after);
        NameList list;
        list.setRows(names(c.before));
        // The spies are attached after the first setRows, so they count only what the second call
        // sends.
        QSignalSpy counts(&list, &CountedListModel::countChanged);
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);

        list.setRows(names(c.after));

        EXPECT_EQ(resets.count(), 1);
        EXPECT_EQ(counts.count(), c.countSignal ? 1 : 0);
        EXPECT_EQ(list.count(), c.after);
        EXPECT_EQ(list.rowCount(), c.after);
        EXPECT_EQ(list.rows(), names(c.after));
    }
}

TEST(RowListModel, CountPropertyAndRowsReachQmlAndData)
{
    NameList list;
    list.setRows({ QStringLiteral("Ayşe"), QStringLiteral("Mehmet") });

    // Read by name through the meta-object, the way a QML binding reaches it.
    EXPECT_EQ(list.property("count").toInt(), 2);
    EXPECT_EQ(list.row(1), QStringLiteral("Mehmet"));
    EXPECT_EQ(list.data(list.index(0), Qt::DisplayRole).toString(), QStringLiteral("Ayşe"));
    // A child index has no rows: the list is flat.
    EXPECT_EQ(list.rowCount(list.index(0)), 0);
}
