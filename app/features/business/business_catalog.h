#pragma once

// The fixed lists and rules of the business forms, for QML: sectors, currencies, modes, the
// set-up choices and the business-name rule. Labels come translated into the current language.

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kp {

class BusinessCatalog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit BusinessCatalog(QObject *parent = nullptr);

    /// The 19 sectors in table order: {key, label}.
    Q_INVOKABLE QVariantList sectors() const;
    /// {code, label} for "TRY", "USD", "EUR".
    Q_INVOKABLE QVariantList currencies() const;
    /// The two modes: {key, title, shortLabel, description, features}.
    Q_INVOKABLE QVariantList modes() const;
    /// The two set-up answers: {key, title, subtitle}.
    Q_INVOKABLE QVariantList setupChoices() const;
    /// The translated message of the business-name rule; empty when the name is valid.
    Q_INVOKABLE QString validateBusinessName(const QString &name) const;
    /// The same, and the account-less default name is refused (the name prompt).
    Q_INVOKABLE QString validatePromptedName(const QString &name) const;
    /// The sector key a stored type stands for, "other" when none matches.
    Q_INVOKABLE QString sectorKeyOf(const QString &businessType) const;
};

} // namespace kp
