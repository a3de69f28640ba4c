#include "features/customers/quick_payment_rules.h"

#include "core/language_change.h"

#include "core/money.h"
#include "core/money_input_rules.h"
#include "core/number_format.h"
#include "core/translation_service.h"

#include <cmath>

namespace kp {

namespace {

QuickPaymentChoice choice(const QString &word, double share)
{
    // The caption shows exactly the amount the button writes, rounded to the kuruş like every
    // written amount: a button that says 1201 and writes 1200,75 is a wrong amount on a button
    // that takes money. The "₺" stays whatever the currency.
    const double amount = roundToKurus(share);
    const QString label
        = word + QStringLiteral(" (") + formatAmountPlain(amount) + QStringLiteral(" ₺)");
    return { label, moneyFieldText(amount), amount };
}

bool owes(double balance)
{
    return balanceSign(balance) > 0;
}

} // namespace

QVector<QuickPaymentChoice> quickPaymentChoices(double balance)
{
    if (!owes(balance))
        return {};
    return { choice(QStringLiteral("1/4"), balance / 4),
        choice(translate(QStringLiteral("Yarısı")), balance / 2),
        choice(translate(QStringLiteral("Tamamı")), balance) };
}

QString quickPaymentAmountError(const QString &text, double balance)
{
    if (text.trimmed().isEmpty())
        return translate(QStringLiteral("Tutar girin"));
    if (const QString refused = moneyInputError(text); !refused.isEmpty())
        return refused;
    const auto amount = readMoneyInput(text);
    if (amount && !isMoneyWithinLimit(*amount))
        return moneyLimitError();
    if (!amount || !(*amount > 0) || toCents(*amount) <= 0)
        return translate(QStringLiteral("Geçerli bir tutar girin"));
    if (owes(balance) && toCents(*amount) > toCents(balance))
        return translate(QStringLiteral("Borçtan fazla olamaz"));
    return {};
}

std::optional<double> quickPaymentAmount(const QString &text, double balance)
{
    if (!quickPaymentAmountError(text, balance).isEmpty())
        return std::nullopt;
    return roundToKurus(*readMoneyInput(text));
}

QuickPaymentForm::QuickPaymentForm(QObject *parent)
    : QObject(parent)
{
    followLanguage(this);
    m_signals.track();
}

bool QuickPaymentForm::advance() const
{
    return !owes(m_balance);
}

void QuickPaymentForm::setBalance(double balance)
{
    if (balance == m_balance)
        return;
    m_balance = balance;
    // The buttons are rebuilt only when they change, so a view keeps its buttons (and focus)
    // while the debt moves within the same kuruş.
    QVector<QuickPaymentChoice> choices = quickPaymentChoices(balance);
    if (choices != m_choices.rows())
        m_choices.setRows(std::move(choices));
    m_signals.publish();
}

QString QuickPaymentForm::errorFor(const QString &text) const
{
    return quickPaymentAmountError(text, m_balance);
}

QVariant QuickPaymentForm::amountOf(const QString &text) const
{
    const auto amount = quickPaymentAmount(text, m_balance);
    return amount ? QVariant(*amount) : QVariant();
}

} // namespace kp
