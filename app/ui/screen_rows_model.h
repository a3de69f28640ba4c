#pragma once

// A list model of plain rows (maps) for the screens' list views: each map key is a role.
// Appending a page inserts rows without resetting the view, so a list that pages on scroll
// keeps its position.

#include <QAbstractListModel>
#include <QVariantMap>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

class ScreenRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a screen's state holder")
    /// Number of rows.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    /// The roles are the keys of the rows, fixed once.
    explicit ScreenRowsModel(QStringList roles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QVector<QVariantMap> &rows() const { return m_rows; }
    /// The row as a map (empty when out of range).
    Q_INVOKABLE QVariantMap get(int index) const;

    void setRows(QVector<QVariantMap> rows);
    void appendRows(const QVector<QVariantMap> &rows);
    void removeAt(int index);
    /// Replaces one row in place (the view keeps its delegate and its input focus).
    void updateRow(int index, const QVariantMap &row);

Q_SIGNALS:
    void countChanged();

private:
    QStringList m_roles;
    QVector<QVariantMap> m_rows;
};

} // namespace kp
