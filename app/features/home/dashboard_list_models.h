#pragma once

// The dashboard's short lists as QML reads them: low-stock products, recent ledger rows,
// debtors, pending tasks and checklist steps. Each row is a gadget whose properties are the
// list's roles (one role per property, named after it), so a row and its roles never drift
// apart; texts (money in the business's currency, translated titles) are made in C++ when the
// rows are set.

#include "ui/gadget_row_list_model.h"

#include <QDateTime>
#include <QMetaProperty>
#include <QString>
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include <algorithm>

namespace kp {

/// A product at or below its minimum stock.
struct DashboardStockRow
{
    Q_GADGET
    QML_VALUE_TYPE(dashboardStockRow)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(double stockQuantity MEMBER stockQuantity)
    Q_PROPERTY(double minStockLevel MEMBER minStockLevel)
    Q_PROPERTY(QString unit MEMBER unit)
    /// "3 adet" (the stock in the product's unit).
    Q_PROPERTY(QString stockText MEMBER stockText)

public:
    QString id;
    QString name;
    double stockQuantity = 0;
    double minStockLevel = 0;
    QString unit;
    QString stockText;
    bool operator==(const DashboardStockRow &) const = default;
};

/// One of the newest ledger rows.
struct DashboardSaleRow
{
    Q_GADGET
    QML_VALUE_TYPE(dashboardSaleRow)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString saleNumber MEMBER saleNumber)
    /// "credit", "payment", "cash", …
    Q_PROPERTY(QString saleType MEMBER saleType)
    /// "Veresiye", "Ödeme", "Nakit Satış", … (translated).
    Q_PROPERTY(QString typeLabel MEMBER typeLabel)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(bool cancelled MEMBER cancelled)
    Q_PROPERTY(double totalAmount MEMBER totalAmount)
    /// The amount as money in the business's currency.
    Q_PROPERTY(QString amountText MEMBER amountText)
    Q_PROPERTY(QDateTime saleDate MEMBER saleDate)
    /// Empty for a row without customer.
    Q_PROPERTY(QString customerId MEMBER customerId)
    /// The customer's name; empty without customer or when the customer is unknown.
    Q_PROPERTY(QString customerName MEMBER customerName)

public:
    QString id;
    QString saleNumber;
    QString saleType;
    QString typeLabel;
    QString status;
    bool cancelled = false;
    double totalAmount = 0;
    QString amountText;
    QDateTime saleDate;
    QString customerId;
    QString customerName;
    bool operator==(const DashboardSaleRow &) const = default;
};

/// A customer who owes the business.
struct DashboardDebtorRow
{
    Q_GADGET
    QML_VALUE_TYPE(dashboardDebtorRow)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    /// Empty without a phone.
    Q_PROPERTY(QString phone MEMBER phone)
    Q_PROPERTY(double balance MEMBER balance)
    /// The balance as money in the business's currency.
    Q_PROPERTY(QString balanceText MEMBER balanceText)
    /// The customer's part of the total receivable (0 to 1); 0 when the total is 0.
    Q_PROPERTY(double share MEMBER share)

public:
    QString id;
    QString name;
    QString phone;
    double balance = 0;
    QString balanceText;
    double share = 0;
    bool operator==(const DashboardDebtorRow &) const = default;
};

/// One pending task.
struct DashboardTaskRow
{
    Q_GADGET
    QML_VALUE_TYPE(dashboardTaskRow)
    /// The task kind's name ("kritikStok", …), for the icon.
    Q_PROPERTY(QString kind MEMBER kind)
    /// Translated, with the count.
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString route MEMBER route)

public:
    QString kind;
    QString text;
    QString route;
    bool operator==(const DashboardTaskRow &) const = default;
};

/// One step of the getting-started checklist.
struct DashboardChecklistRow
{
    Q_GADGET
    QML_VALUE_TYPE(dashboardChecklistRow)
    /// The step's name ("ilkMusteri", …).
    Q_PROPERTY(QString kind MEMBER kind)
    /// Translated.
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool done MEMBER done)
    /// False for an optional step.
    Q_PROPERTY(bool required MEMBER required)
    Q_PROPERTY(QString route MEMBER route)

public:
    QString kind;
    QString title;
    bool done = false;
    bool required = true;
    QString route;
    bool operator==(const DashboardChecklistRow &) const = default;
};

// moc is shown the QObject base the templates add nothing to, so the QML tools see the
// inherited list properties (see ui/row_list_model.h).
#ifdef Q_MOC_RUN
class DashboardStockListModel : public kp::CountedListModel
#else
class DashboardStockListModel : public GadgetRowListModel<DashboardStockRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by DashboardController")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

#ifdef Q_MOC_RUN
class DashboardSaleListModel : public kp::CountedListModel
#else
class DashboardSaleListModel : public GadgetRowListModel<DashboardSaleRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by DashboardController")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

#ifdef Q_MOC_RUN
class DashboardDebtorListModel : public kp::CountedListModel
#else
class DashboardDebtorListModel : public GadgetRowListModel<DashboardDebtorRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by DashboardController")
public:
    using GadgetRowListModel::GadgetRowListModel;

    /// Adds a page of debtors after the last row; the sheet keeps its delegates and its scroll
    /// position.
    void appendRows(QVector<DashboardDebtorRow> rows)
    {
        if (rows.isEmpty())
            return;
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
        m_rows.append(std::move(rows));
        endInsertRows();
        emit countChanged();
    }

    /// The debtors of a reload: rows that stay the same keep their delegates, changed ones are
    /// updated where they are and only the rows past the end are added or removed, so the sheet
    /// stays where it was scrolled to.
    void replaceKeepingPlace(QVector<DashboardDebtorRow> rows)
    {
        const qsizetype kept = std::min(rows.size(), m_rows.size());
        for (qsizetype i = 0; i < kept; ++i) {
            if (rows[i] == m_rows[i])
                continue;
            m_rows[i] = rows[i];
            emit dataChanged(index(int(i)), index(int(i)));
        }
        if (rows.size() > kept) {
            appendRows(rows.mid(kept));
        } else if (m_rows.size() > kept) {
            beginRemoveRows({}, int(kept), int(m_rows.size() - 1));
            m_rows.resize(kept);
            endRemoveRows();
            emit countChanged();
        }
    }
};

#ifdef Q_MOC_RUN
class DashboardTaskListModel : public kp::CountedListModel
#else
class DashboardTaskListModel : public GadgetRowListModel<DashboardTaskRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by DashboardController")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

#ifdef Q_MOC_RUN
class DashboardChecklistListModel : public kp::CountedListModel
#else
class DashboardChecklistListModel : public GadgetRowListModel<DashboardChecklistRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by DashboardController")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

} // namespace kp
