#pragma once

// QML face of the formatting helpers and the text fields' input formatters.
//
//   Label { text: Formatting.money(row.amount, "TRY", Tr.language) }
//   TextField { onTextEdited: Formatting.applyTo(this, "money") }
//
// A helper whose text depends on the language takes the language a binding shows it in
// (Tr.language), so the binding is evaluated again when the language switches.

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace kp {

class Formatting : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    /// The amount with its currency, in the app's number format; `language` is the language of
    /// the binding that shows it.
    Q_INVOKABLE QString money(double amount, const QString &currency = QStringLiteral("TRY"),
        const QString &language = {}) const;
    Q_INVOKABLE QString number(double x) const;
    Q_INVOKABLE QString quantity(double x) const;
    Q_INVOKABLE QString amountPlain(double amount) const;
    /// The typed amount as a number, or null when it does not read.
    Q_INVOKABLE QVariant parseAmount(const QString &text) const;
    /// The refusal a money field shows next to itself (translated), or "" when the text reads;
    /// `language` is the language of the binding that shows it.
    Q_INVOKABLE QString moneyError(const QString &text, const QString &language = {}) const;
    Q_INVOKABLE QString initialOf(
        const QString &text, const QString &fallback = QStringLiteral("?")) const;
    /// "0532 123 45 67", or an empty text for no acceptable mobile number.
    Q_INVOKABLE QString phoneForDisplay(const QString &phone) const;

    /// Runs the named input formatter ("phone", "money", "upperCase") on a text field after an
    /// edit: sets its text and cursor when they change.
    Q_INVOKABLE void applyTo(QObject *textField, const QString &formatter) const;
};

} // namespace kp
