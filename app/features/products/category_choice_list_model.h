#pragma once

// A list of category entries as a category chip row or the category selector shows it. The
// rows are built by ProductCategories; the model answers what a tapped row means, so QML does
// not look inside rows itself.

#include "features/products/category_choice.h"

#include "ui/row_list_model.h"

#include <QtQml/qqmlregistration.h>

namespace kp {

// moc is shown the QObject base the template adds nothing to, so the QML tools see the
// inherited list properties (see ui/row_list_model.h).
#ifdef Q_MOC_RUN
class CategoryChoiceListModel : public kp::CountedListModel
#else
class CategoryChoiceListModel : public RowListModel<CategoryChoice>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ProductCategories")
    /// The row of the selected entry; 0 (the first, category-less entry) when none is selected.
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedRowChanged)

public:
    /// What a row stands for; mirrors CategoryChoice::Kind for QML.
    enum Kind {
        Category = int(CategoryChoice::Kind::category),
        All = int(CategoryChoice::Kind::all),
        None = int(CategoryChoice::Kind::none),
        Add = int(CategoryChoice::Kind::add),
    };
    Q_ENUM(Kind)

    enum Role {
        KindRole = Qt::UserRole, ///< Kind of the row
        CategoryIdRole, ///< the category's id, "" for the added entries
        NameRole, ///< the shown text
        SelectedRole, ///< the row stands for the current selection
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Replaces the rows (only when they differ) and moves selectedRow with them.
    void setChoices(QVector<CategoryChoice> rows);
    int selectedRow() const;

    /// The Kind of the row, Category for a row out of range.
    Q_INVOKABLE int kindAt(int row) const;
    /// The category id a tap on the row chooses: the id of a category row, null for every other
    /// row (no category, or the add entry, which chooses nothing by itself).
    Q_INVOKABLE QVariant categoryAt(int row) const;

Q_SIGNALS:
    void selectedRowChanged();
};

} // namespace kp
