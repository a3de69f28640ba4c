#pragma once

// How one ledger row (a sales row) is shown in the transaction card and the compact tile:
// its kind and colour, its status badge and its signed amount.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// "cancelled" (wins over the kind), "credit", or "other" (payments, cash sales).
QString ledgerRowKind(const QString &saleType, const QString &status);

/// The label of a sale type, case aside: "Veresiye", "Ödeme", "Nakit Satış", "Satış"; any
/// other value as stored.
QString transactionKindLabel(const QString &saleType);

/// The status badge of a ledger row.
struct LedgerStatusBadge
{
    Q_GADGET
    QML_VALUE_TYPE(ledgerStatusBadge)
    /// "Bekliyor", "Tamamlandı", "İptal", or the status itself.
    Q_PROPERTY(QString text MEMBER text)
    /// "warning", "success", "danger" or "neutral": the colour role the view draws it in.
    Q_PROPERTY(QString tone MEMBER tone)
public:
    QString text;
    QString tone;

    bool operator==(const LedgerStatusBadge &other) const = default;
};

/// The badge of a status: "pending" a warning, "completed" a success, "cancelled" a danger,
/// any other the status itself, neutral.
LedgerStatusBadge ledgerStatusBadge(const QString &status);

/// "+" and the money for a credit, "-" and the money for every other kind.
QString signedLedgerAmount(const QString &saleType, double totalAmount, const QString &currency);

/// QML face of the row rules; a row's fields are the roles of SaleListModel (saleType, status,
/// totalAmount, saleDate). The texts are in the current language; `language` is the language of
/// the binding that shows them (Tr.language), so the binding follows a switch.
class LedgerRowViews : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString kind(const QString &saleType, const QString &status) const;
    Q_INVOKABLE QString kindLabel(const QString &saleType, const QString &language = {}) const;
    Q_INVOKABLE kp::LedgerStatusBadge statusBadge(
        const QString &status, const QString &language = {}) const;
    Q_INVOKABLE QString signedAmount(const QString &saleType, double totalAmount,
        const QString &currency, const QString &language = {}) const;
    /// The card's chip: "Veresiye" for a credit, "Ödeme" for every other kind.
    Q_INVOKABLE QString chipLabel(const QString &saleType, const QString &language = {}) const;
    /// "dd.MM.yyyy HH:mm" (withTime) or "dd.MM.yyyy" of the sale date in local time; empty for
    /// none.
    Q_INVOKABLE QString dateText(const QDateTime &saleDate, bool withTime) const;
};

} // namespace kp
