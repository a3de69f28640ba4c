#pragma once

// The summary box of the post-save sheet: the customer's name, the amount just written and the
// new balance, each only when the caller gave it.

#include <QAbstractListModel>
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

class PostSaveSummaryListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by PostSaveSheetState")
    /// Number of lines; the box hides at 0.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        LabelRole = Qt::UserRole, ///< the line's label, empty for the name line
        ValueRole, ///< the line's value as shown
        EmphasisRole, ///< drawn larger and bold
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QVector<PostSaveSummaryLine> &rows() const { return m_rows; }
    /// Resets the view only when the lines differ.
    void setRows(QVector<PostSaveSummaryLine> rows);

Q_SIGNALS:
    void countChanged();

private:
    QVector<PostSaveSummaryLine> m_rows;
};

} // namespace kp
