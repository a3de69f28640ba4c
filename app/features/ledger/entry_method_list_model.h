#pragma once

// The ways of writing an entry that quick entry's "Diğer yöntemler" sheet offers (typed from a
// list, by voice, from a photo of a receipt, by barcode), each with the screen it opens.

#include <QAbstractListModel>
#include <QVariantMap>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// One way of writing an entry.
struct EntryMethod
{
    /// The sheet's answer: "manual", "voice", "photo" or "barcode".
    QString method;
    QString title;
    QString subtitle;
    /// The screen that takes quick entry's place, and its route argument.
    QString route;
    QVariantMap argument;
};

class EntryMethodListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by QuickTransactionState")

public:
    enum Role {
        MethodRole = Qt::UserRole, ///< the answer the entry gives
        TitleRole, ///< "Yaz", "Sesli veresiye", …
        SubtitleRole, ///< one line on what the way does
        IconTextRole, ///< the entry's glyph
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QVector<EntryMethod> &rows() const { return m_rows; }
    /// The offer of one opening of the sheet (resets the view).
    void setRows(QVector<EntryMethod> rows);
    /// The entry that answers `method`, none for another answer.
    const EntryMethod *find(const QString &method) const;

private:
    QVector<EntryMethod> m_rows;
};

} // namespace kp
