#pragma once

// The shape the app's short lists share: a model that holds a vector of rows it is handed whole
// (a search answer, the items of a sale, the lines of a sheet), counts them for QML, and resets
// the view when a new vector arrives. A list derives from RowListModel<Row> and says only which
// roles a row has (data() and roleNames()); lists that also insert or replace single rows add
// those methods on top and keep countChanged honest themselves.
//
//   class CustomerMatchListModel : public RowListModel<db::Customer> { ... data() ... };
//   model.setRows(found);  // resets the view; countChanged only when the count moves
//
// moc records a base class by its spelling and cannot see through a template, so a derived
// list shows moc CountedListModel under `#ifdef Q_MOC_RUN` (RowListModel adds no meta-object of
// its own); the QML tools then know the inherited `count`.

#include <QAbstractListModel>
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include <utility>

namespace kp {

/// The non-template half of RowListModel: moc cannot read a template, so the count property
/// and its signal live here.
class CountedListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A row list is owned by a state holder")
    /// Number of rows.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }

Q_SIGNALS:
    void countChanged();
};

template <typename Row> class RowListModel : public CountedListModel
{
public:
    using CountedListModel::CountedListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    const QVector<Row> &rows() const { return m_rows; }
    /// The row at `i`; `i` must be a valid row.
    const Row &row(int i) const { return m_rows.at(i); }

    /// Replaces every row and resets the view; countChanged follows only when the count moves.
    void setRows(QVector<Row> rows)
    {
        const bool countMoves = rows.size() != m_rows.size();
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        if (countMoves)
            emit countChanged();
    }

protected:
    QVector<Row> m_rows;
};

} // namespace kp
