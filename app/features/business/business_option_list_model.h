#pragma once

// One of the business forms' fixed lists for a drop-down or a row of option cards.

#include "features/business/business_option.h"

#include "ui/row_list_model.h"

#include <QtQml/qqmlregistration.h>

namespace kp {

// moc is shown the QObject base the template adds nothing to, so the QML tools see the
// inherited list properties (see ui/row_list_model.h).
#ifdef Q_MOC_RUN
class BusinessOptionListModel : public kp::CountedListModel
#else
class BusinessOptionListModel : public RowListModel<BusinessOption>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by BusinessCatalog")

public:
    enum Role {
        KeyRole = Qt::UserRole, ///< the stored value
        LabelRole, ///< caption or title
        SubtitleRole, ///< line under the title
        ShortLabelRole, ///< a mode's short name
        FeaturesRole, ///< a mode's feature lines
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The key of the row; empty for a row out of range.
    Q_INVOKABLE QString keyAt(int row) const;
    /// The row whose key is `key`, -1 when none has it.
    Q_INVOKABLE int rowOfKey(const QString &key) const;
};

} // namespace kp
