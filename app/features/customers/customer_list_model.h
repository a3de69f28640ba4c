#pragma once

// The customers a screen lists, a page of 20 at a time, with the texts each row shows: the
// status mark, the amount and its caption, and the date the customer was added. Holders that
// list customers derive from it (CustomerNotifier) or hand it a fetch (the list screen).
//
//   model.setFetch([](int offset, int limit) { return directory->page(queryAt(offset, limit)); });
//   model.refresh();

#include "database/rows/customer.h"
#include "ui/paged_list_model.h"

#include <functional>

namespace kp {

/// One customer as QML reads it when a single row crosses over (the quick-action sheet).
struct CustomerRow
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString phone MEMBER phone)
    Q_PROPERTY(double balance MEMBER balance)
    Q_PROPERTY(int balanceSign MEMBER balanceSign)
    Q_PROPERTY(QString initials MEMBER initials)
    QML_VALUE_TYPE(customerRow)

public:
    QString id;
    QString name;
    QString phone;
    double balance = 0;
    /// +1 owes, 0 settled, -1 in credit.
    int balanceSign = 0;
    QString initials;

    static CustomerRow of(const db::Customer &customer);
};

// moc records a base class by its spelling and cannot see through a template, so it is shown
// the QObject class PagedRows derives from (PagedRows adds no meta-object of its own): the QML
// tools then see the inherited list properties (count, hasMore, errorText).
#ifdef Q_MOC_RUN
class CustomerListModel : public kp::PagedListModel
#else
class CustomerListModel : public PagedRows<db::Customer>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a customer holder")

public:
    enum Role {
        IdRole = Qt::UserRole + 1, ///< the customer's id
        NameRole, ///< display name
        PhoneRole, ///< phone, "" when none
        BalanceRole, ///< the balance as stored
        BalanceSignRole, ///< +1 owes, 0 settled, -1 in credit (balanceSign)
        CustomerTypeRole, ///< "individual" or "corporate"
        IsFavoriteRole, ///< marked as favourite
        InitialsRole, ///< badge letters, "?" for an empty name
        StatusMarkRole, ///< "BORÇLU", "ALACAKLI" or "BAKİYE YOK"
        AmountTextRole, ///< the balance's size in money, ₺0,00 when settled
        AmountCaptionRole, ///< "Borç", "Alacak", or "" when settled
        CreatedTextRole, ///< the day the customer was added ("05 Mar 2024")
        DebtTextRole, ///< "Borç: ₺12,50" (the picker's line)
    };
    Q_ENUM(Role)

    using Fetch = std::function<QCoro::Task<Result<QList<db::Customer>>>(int offset, int limit)>;
    using MoneyFormat = std::function<QString(double)>;

    explicit CustomerListModel(QObject *parent = nullptr);
    ~CustomerListModel() override;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Where pages come from, when a holder does not override fetchRows.
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }
    /// How amounts are written (default: lira).
    void setMoneyFormat(MoneyFormat format) { m_money = std::move(format); }

    /// The customer of a row for QML; an empty row when out of range.
    Q_INVOKABLE kp::CustomerRow at(int row) const;

    /// The whole list again from these rows (a search that answers every match at once).
    void showRows(QList<db::Customer> rows);
    /// Puts a changed customer in place; false when it is not loaded.
    bool updateCustomer(const db::Customer &customer);

protected:
    QCoro::Task<Result<QList<db::Customer>>> fetchRows(int offset, int limit) override;

private:
    QString money(double amount) const;

    Fetch m_fetch;
    MoneyFormat m_money;
};

} // namespace kp
