#pragma once

// The contacts the contact import lists under its search, each with what its check row shows.

#include "ui/row_list_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// One check row of the contact list.
struct ImportContactRow
{
    QString id;
    QString name;
    /// The phone, "Telefon yok", or "Zaten müşteri" for a customer already.
    QString line;
    bool checked = false;
    /// False for a customer already: ticked and never created again.
    bool enabled = true;
    bool operator==(const ImportContactRow &other) const = default;
};

#ifdef Q_MOC_RUN
class ImportContactListModel : public kp::CountedListModel
#else
class ImportContactListModel : public RowListModel<ImportContactRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ImportContactsState")

public:
    enum Role {
        IdRole = Qt::UserRole, ///< "contactId": the contact's id
        NameRole, ///< "name": the row's title
        LineRole, ///< "line": the phone, "Telefon yok" or "Zaten müşteri"
        CheckedRole, ///< "ticked": the row is ticked
        EnabledRole, ///< "selectable": the row may be ticked and unticked
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace kp
