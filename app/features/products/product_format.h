#pragma once

// The texts that the product views show for numbers and units, reachable from QML as the
// singleton ProductFormat. Money and quantities are the app's shared formats (formatMoney,
// formatQuantity), which follow the current language.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace kp {

class ProductFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ProductFormat(QObject *parent = nullptr);

    /// The amount in the currency ("TRY" when empty; an unknown currency shows as lira).
    Q_INVOKABLE QString money(double amount, const QString &currency = QStringLiteral("TRY")) const;
    /// A whole quantity without decimals, else up to three decimals without trailing zeros.
    Q_INVOKABLE QString quantity(double value) const;
    /// The unit word translated and in capitals ("ADET", "KG").
    Q_INVOKABLE QString unitLabel(const QString &unit) const;
    /// "En az 2 karakter girin" for a category name that is too short, else "".
    Q_INVOKABLE QString categoryNameError(const QString &name) const;
};

} // namespace kp
