#pragma once

// The quick payment of the customer list: the amounts its buttons offer and the rule that
// checks a typed amount against the customer's debt. A customer without debt (a balance that
// balanceSign reads as settled or in credit) may still pay: any positive amount is taken and
// recorded as an advance.

#include "core/change_signals.h"
#include "features/customers/quick_payment_choice.h"
#include "features/customers/quick_payment_choice_list_model.h"

#include <QObject>
#include <QString>
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kp {

/// A quarter, half and all of a debt, each rounded to the kuruş and named exactly ("1/4 (50 ₺)",
/// "Yarısı (100 ₺)", "Tamamı (200 ₺)"; "Tamamı (1.200,75 ₺)"); none without debt.
QVector<QuickPaymentChoice> quickPaymentChoices(double balance);

/// The message for a typed amount ("Tutar girin", "Geçerli bir tutar girin", "Borçtan fazla
/// olamaz", the money limit's message), or empty when the amount may be taken.
QString quickPaymentAmountError(const QString &text, double balance);

/// The typed amount rounded to the kuruş when it may be taken, else none.
std::optional<double> quickPaymentAmount(const QString &text, double balance);

/// The quick payment dialog of one customer.
class QuickPaymentForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The customer's balance as the list row holds it.
    Q_PROPERTY(double balance READ balance WRITE setBalance NOTIFY balanceChanged)
    /// The quick buttons; empty without debt.
    Q_PROPERTY(kp::QuickPaymentChoiceListModel *choices READ choices CONSTANT)
    /// The payment will be recorded as an advance (the customer owes nothing).
    Q_PROPERTY(bool advance READ advance NOTIFY advanceChanged)

public:
    explicit QuickPaymentForm(QObject *parent = nullptr);
    double balance() const { return m_balance; }
    void setBalance(double balance);
    QuickPaymentChoiceListModel *choices() { return &m_choices; }
    bool advance() const;

    /// The amount rule's message for the text, empty when valid.
    Q_INVOKABLE QString errorFor(const QString &text) const;
    /// The amount to take, or null when the text is not valid.
    Q_INVOKABLE QVariant amountOf(const QString &text) const;

Q_SIGNALS:
    void balanceChanged();
    void advanceChanged();

private:
    double m_balance = 0;
    QuickPaymentChoiceListModel m_choices;
    ChangeSignals m_signals { this };
};

} // namespace kp
