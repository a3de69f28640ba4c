#pragma once

// The one place a screen's entries become the ledger's write inputs: the full credit form and
// quick entry both hand their customer, lines, note and amount here, so a credit sale or a
// payment carries the same fields whichever screen wrote it.
//
//   const SaleInputBuilder build({ businessId, customerId, userId });
//   CreditSaleInput sale = build.creditSale(lines, SaleInputBuilder::note(typedNote));

#include "features/ledger/ledger_writer.h"

#include <QString>
#include <QVector>

#include <optional>

namespace kp {

/// Who writes an entry and for whom.
struct SaleParties
{
    QString businessId;
    QString customerId;
    /// The writing user; GuestModeService::guestUserId for the account-less user.
    QString userId;
};

class SaleInputBuilder
{
public:
    explicit SaleInputBuilder(SaleParties parties);

    /// The note as stored: the typed text trimmed, else `fallback`; none when both are empty
    /// (a blank note is never stored as an empty text).
    static std::optional<QString> note(const QString &typed, const QString &fallback = {});

    /// The line of a credit written without products: one "Veresiye" line of the amount. It
    /// has no product, so it moves no stock.
    static SaleLineInput freeCreditLine(double amount);
    /// The names such a line is stored under: "Veresiye" in each language the program writes
    /// (the name is translated when the line is written). A line without a product under one
    /// of them is no goods.
    static QStringList freeCreditLineNames();

    /// A credit sale of the lines. Stock is tracked only when a line names a product: a sale
    /// of free lines alone has no stock to move.
    CreditSaleInput creditSale(QVector<SaleLineInput> lines, std::optional<QString> note) const;

    /// A payment of the amount by the method ("cash" or "card").
    PaymentInput payment(double amount, QString method, std::optional<QString> note) const;

private:
    SaleParties m_parties;
};

} // namespace kp
