#pragma once

// The fixed lists and rules of the business forms, for QML: sectors, currencies, modes, the
// set-up choices and the business-name rule. Labels come translated into the current language.

#include "features/business/business_option.h"
#include "features/business/business_option_list_model.h"

#include <QObject>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

class BusinessCatalog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit BusinessCatalog(QObject *parent = nullptr);

    /// The 19 sectors in table order: key and label.
    static QVector<BusinessOption> sectorOptions();
    /// "TRY", "USD", "EUR" as key, with their labels.
    static QVector<BusinessOption> currencyOptions();
    /// The two modes, retail first: key, title as label, description as subtitle, shortLabel
    /// and features.
    static QVector<BusinessOption> modeOptions();
    /// The two set-up answers, retail first: the mode key, title as label, and subtitle.
    static QVector<BusinessOption> setupChoiceOptions();

    // Each call makes a fresh list (owned by the caller's QML engine) with its texts in the
    // current language; a binding passes Tr.language, so it is made again after a language
    // change and shows the new texts (the argument is not read otherwise).

    /// sectorOptions() as a list model.
    Q_INVOKABLE kp::BusinessOptionListModel *sectors(const QString &language = QString()) const;
    /// currencyOptions() as a list model.
    Q_INVOKABLE kp::BusinessOptionListModel *currencies(const QString &language = QString()) const;
    /// modeOptions() as a list model.
    Q_INVOKABLE kp::BusinessOptionListModel *modes(const QString &language = QString()) const;
    /// setupChoiceOptions() as a list model.
    Q_INVOKABLE kp::BusinessOptionListModel *setupChoices(
        const QString &language = QString()) const;
    /// The translated message of the business-name rule; empty when the name is valid.
    Q_INVOKABLE QString validateBusinessName(const QString &name) const;
    /// The same, and the account-less default name is refused (the name prompt).
    Q_INVOKABLE QString validatePromptedName(const QString &name) const;
    /// The sector key a stored type stands for, "other" when none matches.
    Q_INVOKABLE QString sectorKeyOf(const QString &businessType) const;
};

} // namespace kp
