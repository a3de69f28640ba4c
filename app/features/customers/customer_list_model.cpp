/*
 * Turns stored customers into the values and ready texts a list row shows. PagedRows holds the
 * rows and gets its pages through fetchRows; data works out a text from the stored row when a view
 * asks, so no derived text has to be kept up to date. Mark, caption and amount follow one balance
 * sign, which keeps them from contradicting each other.
 */
#include "features/customers/customer_list_model.h"

#include "core/money.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/customers/balance_line_text.h"
#include "features/customers/customer_maps.h"

#include <QLocale>

#include <cmath>

namespace kp {

namespace {

QString statusMark(int sign)
{
    if (sign > 0)
        return translate(QStringLiteral("BORÇLU"));
    return sign < 0 ? QStringLiteral("ALACAKLI") : translate(QStringLiteral("BAKİYE YOK"));
}

QString amountCaption(int sign)
{
    if (sign > 0)
        return translate(QStringLiteral("Borç"));
    return sign < 0 ? translate(QStringLiteral("Alacak")) : QString();
}

QString createdText(const QDateTime &createdAt)
{
    const QLocale locale(TranslationService::instance().currentLanguage() == QLatin1String("tr")
            ? QStringLiteral("tr_TR")
            : QStringLiteral("en_US"));
    // The day is taken after the move to local time: a customer added at 22:30 UTC on 4 March
    // reads as 5 March in a zone three hours ahead.
    return locale.toString(createdAt.toLocalTime().date(), QStringLiteral("dd MMM yyyy"));
}

} // namespace

CustomerRow CustomerRow::of(const db::Customer &customer)
{
    return CustomerRow { customer.id, customer.name, customer.phone.value_or(QString()),
        customer.balance, kp::balanceSign(customer.balance), customerInitials(customer.name) };
}

CustomerListModel::CustomerListModel(QObject *parent)
    : PagedRows<db::Customer>(parent)
{ }

CustomerListModel::~CustomerListModel() = default;

QString CustomerListModel::money(double amount) const
{
    return m_money ? m_money(amount) : formatMoney(amount);
}

QVariant CustomerListModel::data(const QModelIndex &index, int role) const
{
    const db::Customer *customer = rowAt(index.row());
    if (!index.isValid() || !customer)
        return {};
    // A crumb below half a kuruş (a balance written before amounts were rounded) reads as
    // settled: never "BORÇLU ₺0,00".
    const int sign = balanceSign(customer->balance);
    switch (Role(role)) {
    case IdRole:
        return customer->id;
    case NameRole:
        return customer->name;
    case PhoneRole:
        return customer->phone.value_or(QString());
    case BalanceRole:
        return customer->balance;
    case BalanceSignRole:
        return sign;
    case CustomerTypeRole:
        return customer->customerType;
    case IsFavoriteRole:
        return customer->isFavorite;
    case InitialsRole:
        return customerInitials(customer->name);
    case StatusMarkRole:
        return statusMark(sign);
    case AmountTextRole:
        // The caption tells the direction, so the size drops its minus: -12.5 gives 12.5 under
        // "Alacak". At sign 0 a leftover crumb is replaced by a plain zero.
        return money(sign == 0 ? 0.0 : std::abs(customer->balance));
    case AmountCaptionRole:
        return amountCaption(sign);
    case CreatedTextRole:
        return createdText(customer->createdAt);
    case DebtTextRole:
        return balanceLineText(
            QStringLiteral("Borç: {0}"), customer->balance, QStringLiteral("TRY"));
    }
    return {};
}

QHash<int, QByteArray> CustomerListModel::roleNames() const
{
    return { { IdRole, "id" }, { NameRole, "name" }, { PhoneRole, "phone" },
        { BalanceRole, "balance" }, { BalanceSignRole, "balanceSign" },
        { CustomerTypeRole, "customerType" }, { IsFavoriteRole, "isFavorite" },
        { InitialsRole, "initials" }, { StatusMarkRole, "statusMark" },
        { AmountTextRole, "amountText" }, { AmountCaptionRole, "amountCaption" },
        { CreatedTextRole, "createdText" }, { DebtTextRole, "debtText" } };
}

CustomerRow CustomerListModel::at(int row) const
{
    const db::Customer *customer = rowAt(row);
    return customer ? CustomerRow::of(*customer) : CustomerRow {};
}

// These rows are the complete answer, so hasMore is cleared and scrolling to the end asks for no
// further page.
void CustomerListModel::showRows(QList<db::Customer> rows)
{
    setRows(std::move(rows));
    setHasMore(false);
    setState(Loaded);
}

// The row is found by id and replaced where it stands; a changed name or balance does not move it
// to its sorted place.
bool CustomerListModel::updateCustomer(const db::Customer &customer)
{
    const int index = indexOfId(customer.id);
    if (index < 0)
        return false;
    replaceRow(index, customer);
    return true;
}

// Without a fetch the load fails, so a holder that forgot setFetch does not look like a business
// with no customers.
QCoro::Task<Result<QList<db::Customer>>> CustomerListModel::fetchRows(int offset, int limit)
{
    if (!m_fetch)
        co_return Failure(AppFailure(QStringLiteral("no customer source")));
    auto request = m_fetch(offset, limit);
    co_return co_await request;
}

} // namespace kp
