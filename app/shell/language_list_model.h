#pragma once

// The languages the app can show, for the language choice.

#include "shell/supported_language.h"

#include "ui/row_list_model.h"

#include <QtQml/qqmlregistration.h>

namespace kp {

class LanguageListModel : public RowListModel<SupportedLanguage>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by LocaleProvider")

public:
    enum Role {
        CodeRole = Qt::UserRole, ///< "tr", "en"
        NameRole, ///< the English name
        NativeNameRole, ///< the name in the language itself
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace kp
