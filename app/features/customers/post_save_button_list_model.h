#pragma once

// The buttons of the post-save sheet, top to bottom, as postSaveButtons() decides them.

#include "ui/row_list_model.h"

#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// One button of the post-save sheet.
struct PostSaveButton
{
    QString label;
    /// The sheet's answer: "odemeAl", "devam", "whatsapp", "birDahaEkle", "musteriyiGor" or
    /// "kapat".
    QString action;
    /// The sheet's main button.
    bool primary = false;

    bool operator==(const PostSaveButton &other) const = default;
};

// moc is shown the QObject base the template adds nothing to, so the QML tools see the
// inherited list properties (see ui/row_list_model.h).
#ifdef Q_MOC_RUN
class PostSaveButtonListModel : public kp::CountedListModel
#else
class PostSaveButtonListModel : public RowListModel<PostSaveButton>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by PostSaveSheetState")

public:
    enum Role {
        LabelRole = Qt::UserRole, ///< "caption": the button's text
        ActionRole, ///< "answer": the answer the button gives
        PrimaryRole, ///< "isPrimary": the sheet's main button
        OutlinedRole, ///< "isOutlined": neither the main button nor "kapat"
        TextOnlyRole, ///< "isTextOnly": drawn as text only ("kapat")
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Resets the view only when the buttons differ.
    void setRows(QVector<PostSaveButton> rows);
};

} // namespace kp
