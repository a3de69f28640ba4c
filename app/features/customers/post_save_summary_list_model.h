#pragma once

// The summary box of the post-save sheet: the customer's name, the amount just written and the
// new balance, each only when the caller gave it.

#include "ui/row_list_model.h"

#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// One line of the post-save summary.
struct PostSaveSummaryLine
{
    /// Empty for the name line, which shows its value across the box.
    QString label;
    QString value;
    /// Drawn larger and bold (the new balance).
    bool emphasis = false;

    bool operator==(const PostSaveSummaryLine &other) const = default;
};

// moc is shown the QObject base the template adds nothing to, so the QML tools see the
// inherited list properties (see ui/row_list_model.h).
#ifdef Q_MOC_RUN
class PostSaveSummaryListModel : public kp::CountedListModel
#else
class PostSaveSummaryListModel : public RowListModel<PostSaveSummaryLine>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by PostSaveSheetState")

public:
    enum Role {
        LabelRole = Qt::UserRole, ///< the line's label, empty for the name line
        ValueRole, ///< the line's value as shown
        EmphasisRole, ///< drawn larger and bold
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Resets the view only when the lines differ.
    void setRows(QVector<PostSaveSummaryLine> rows);
};

} // namespace kp
