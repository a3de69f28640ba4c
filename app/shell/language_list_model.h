#pragma once

// The languages the app can show, for the language choice.

#include "shell/supported_language.h"

#include "ui/row_list_model.h"

#include <QtQml/qqmlregistration.h>

namespace kp {

// moc is shown the QObject base the template adds nothing to, so the QML tools see the
// inherited list properties (see ui/row_list_model.h).
#ifdef Q_MOC_RUN
class LanguageListModel : public kp::CountedListModel
#else
class LanguageListModel : public RowListModel<SupportedLanguage>
#endif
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
