#pragma once

// How one ledger row (a sales row) is shown in the transaction card and the compact tile:
// its kind and colour, its status badge and its signed amount.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// "cancelled" (wins over the kind), "credit", or "other" (payments, cash sales).
QString ledgerRowKind(const QString &saleType, const QString &status);

/// The label of a sale type, case aside: "Veresiye", "Ödeme", "Nakit Satış", "Satış"; any
/// other value as stored.
QString transactionKindLabel(const QString &saleType);

/// The status badge's text ("Bekliyor", "Tamamlandı", "İptal", or the status itself) and its
/// tone ("warning", "success", "danger", "neutral").
QVariantMap ledgerStatusBadge(const QString &status);

/// "+" and the money for a credit, "-" and the money for every other kind.
QString signedLedgerAmount(const QString &saleType, double totalAmount, const QString &currency);

/// QML face of the row rules; a row is a map with saleType, status, totalAmount, notes.
class LedgerRowViews : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString kind(const QVariantMap &sale) const;
    Q_INVOKABLE QString kindLabel(const QString &saleType) const;
    Q_INVOKABLE QVariantMap statusBadge(const QString &status) const;
    Q_INVOKABLE QString signedAmount(const QVariantMap &sale, const QString &currency) const;
    /// The card's chip: "Veresiye" for a credit, "Ödeme" for every other kind.
    Q_INVOKABLE QString chipLabel(const QVariantMap &sale) const;
    /// "dd.MM.yyyy HH:mm" (withTime) or "dd.MM.yyyy" of the row's sale date.
    Q_INVOKABLE QString dateText(const QVariantMap &sale, bool withTime) const;
};

} // namespace kp
