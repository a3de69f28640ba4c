#pragma once

// How a sale or an order of one customer reads on the customer's page and in its history: the
// amount or number as the title; the date (dd.MM.yyyy, local) and the document number,
// payment method or order status as the second line; "İptal edildi" for a cancelled sale.

#include "features/customers/customer_entry_list_model.h"
#include "features/customers/whatsapp_messages.h"

#include "database/rows/order.h"
#include "database/rows/sale.h"

namespace kp {

/// A credit sale: the document number, or "İptal edildi"; a payment: "Kredi kartı" for a card
/// payment, "Nakit" for any other method, or "İptal edildi".
CustomerEntryRow saleEntry(const db::Sale &sale, const MoneyFormatter &formatAmount);

/// An order: its number as the title, the date and its status label, the amount at the end.
CustomerEntryRow orderEntry(const db::Order &order, const MoneyFormatter &formatAmount);

/// The label of an order status ("draft" → "Taslak", …); an unknown status reads as a draft.
QString orderStatusLabel(const QString &status);

} // namespace kp
