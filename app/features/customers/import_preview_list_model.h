#pragma once

// The records the import screen previews: the first ones of the file, each with its name as
// title and its other columns as one line ("telefon: 0555 · eposta: ").

#include "ui/row_list_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// One previewed record.
struct ImportPreviewRow
{
    QString title;
    QString detail;
    bool operator==(const ImportPreviewRow &other) const = default;
};

#ifdef Q_MOC_RUN
class ImportPreviewListModel : public kp::CountedListModel
#else
class ImportPreviewListModel : public RowListModel<ImportPreviewRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ImportScreenState")

public:
    enum Role {
        TitleRole = Qt::UserRole, ///< "title": the record's "ad"
        DetailRole, ///< "detail": the other columns, "name: value" joined by " · "
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace kp
