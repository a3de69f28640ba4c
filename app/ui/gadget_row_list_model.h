#pragma once

// A short list whose rows are gadgets: each property of the row is one role, named after it, in
// declaration order, so a row and its roles never drift apart. Texts are made in C++ when the
// rows are set; QML reads `model.<property>` in its delegates.
//
//   struct StockCardRow { Q_GADGET  Q_PROPERTY(QString name MEMBER name) ... };
//   class StockCardListModel : public GadgetRowListModel<StockCardRow> { Q_OBJECT ... };

#include "ui/row_list_model.h"

#include <QMetaProperty>
#include <QVector>

namespace kp {

/// A list whose roles are the properties of its gadget row, in declaration order.
template <typename Row> class GadgetRowListModel : public RowListModel<Row>
{
public:
    using RowListModel<Row>::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!this->checkIndex(index,
                QAbstractItemModel::CheckIndexOption::IndexIsValid
                    | QAbstractItemModel::CheckIndexOption::ParentIsInvalid))
            return {};
        const QMetaObject &meta = Row::staticMetaObject;
        const int property = role - Qt::UserRole + meta.propertyOffset();
        if (role < Qt::UserRole || property >= meta.propertyCount())
            return {};
        return meta.property(property).readOnGadget(&this->m_rows[index.row()]);
    }

    QHash<int, QByteArray> roleNames() const override
    {
        QHash<int, QByteArray> names;
        const QMetaObject &meta = Row::staticMetaObject;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            names.insert(Qt::UserRole + i - meta.propertyOffset(), meta.property(i).name());
        return names;
    }

    /// Replaces the rows in place when their number stays (the view keeps its delegates, so a
    /// field being typed into keeps the focus), else resets the view.
    void updateRows(QVector<Row> rows)
    {
        if (rows.size() != this->m_rows.size())
            return this->setRows(std::move(rows));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i] == this->m_rows[i])
                continue;
            this->m_rows[i] = std::move(rows[i]);
            const QModelIndex at = this->index(int(i));
            emit this->dataChanged(at, at);
        }
    }

    /// Resets the view only when the rows differ.
    void setRowsIfChanged(QVector<Row> rows)
    {
        if (rows == this->m_rows)
            return;
        this->setRows(std::move(rows));
    }
};

} // namespace kp
