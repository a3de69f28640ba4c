#pragma once

// One sale as a screen shows it (the sale a detail screen holds): the fields of a `sales` row a
// view reads, with absent values as empty texts.

#include "database/rows/sale.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kp {

struct SaleView
{
    Q_GADGET
    QML_VALUE_TYPE(saleView)
    /// The sale's id; empty for "no sale".
    Q_PROPERTY(QString id MEMBER id)
    /// The customer's id; empty for a sale without customer.
    Q_PROPERTY(QString customerId MEMBER customerId)
    /// "VRS-…", "ODM-…", "NAK-…".
    Q_PROPERTY(QString saleNumber MEMBER saleNumber)
    /// "credit", "payment", "cash", …
    Q_PROPERTY(QString saleType MEMBER saleType)
    /// "cash" or "card".
    Q_PROPERTY(QString paymentMethod MEMBER paymentMethod)
    /// The sale's amount, rounded to the kuruş.
    Q_PROPERTY(double totalAmount MEMBER totalAmount)
    /// The part paid.
    Q_PROPERTY(double paidAmount MEMBER paidAmount)
    /// The note; empty without one.
    Q_PROPERTY(QString notes MEMBER notes)
    /// When the sale happened.
    Q_PROPERTY(QDateTime saleDate MEMBER saleDate)
    /// "pending", "completed", "cancelled", …
    Q_PROPERTY(QString status MEMBER status)

public:
    QString id;
    QString customerId;
    QString saleNumber;
    QString saleType;
    QString paymentMethod;
    double totalAmount = 0;
    double paidAmount = 0;
    QString notes;
    QDateTime saleDate;
    QString status;

    static SaleView of(const db::Sale &sale);
    bool operator==(const SaleView &other) const = default;
};

} // namespace kp
