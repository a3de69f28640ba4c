#pragma once

// The draft of a simplified e-Arşiv sales invoice ("5000/30000") built from one dealer order, and
// the JSON document the tax portal's draft-creation command takes. Pure computation over the rows
// the e-Arşiv screen hands in; only vatRateByProduct reads the database.

#include "database/database_handle.h"
#include "database/rows/ordered_json.h"
#include "database/rows/records.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

/// One dealer order handed to the e-Arşiv screen: the order, its items in order, its dealer.
struct EArsivOrderEntry
{
    db::Order order;
    QVector<db::OrderItem> items;
    std::optional<db::Customer> customer;
};

/// The five buyer fields of the screen's single-order form, as typed.
struct EArsivBuyerForm
{
    QString taxNumber;
    QString title;
    QString taxOffice;
    QString address;
    QString city;
};

/// The tax number sent for a buyer who gave none: the end consumer.
inline constexpr auto kEndConsumerTaxId = "11111111111";

struct EArsivBuyer
{
    QString taxId; ///< 10 digits (company), 11 digits (person) or the end-consumer number
    QString title;
    QString firstNames; ///< all words of the title but the last
    QString surname; ///< the last word of the title
    QString taxOffice;
    QString address;
    QString district; ///< always empty
    QString city;
    QString phone;
};

struct EArsivLine
{
    QString name;
    double quantity = 0;
    QString unitCode;
    double unitPriceNet = 0; ///< 4 decimals, without VAT
    double price = 0; ///< quantity x net unit price, 2 decimals
    double discount = 0; ///< the line's share of the order discount without VAT, 2 decimals
    double amount = 0; ///< price - discount: the taxable amount, 2 decimals
    double vatRate = 0; ///< percent
    double vat = 0; ///< 2 decimals
};

struct EArsivDraft
{
    QString uuid;
    QDateTime issuedAt;
    EArsivBuyer buyer;
    QVector<EArsivLine> lines;
    QString note;
    QString orderNumber;
};

/// Order item id to VAT percent.
using VatRateMap = QHash<QString, double>;

/// x with `decimals` fixed decimals, as text with a point and no grouping. The rounding is decided
/// on the double's exact stored value and an exact half goes away from zero: 0.125 gives "0.13",
/// while 1.005 (stored as 1.00499999…) gives "1.00". A zero result carries no minus sign.
QString fixedN(double x, int decimals);
/// fixedN read back as a number.
double roundN(double x, int decimals);

/// The UN/ECE Recommendation 20 code of a unit text; "C62" (piece) for anything unknown.
QString eArsivUnitCode(const QString &unit);
/// True for exactly 10 or exactly 11 ASCII digits and nothing else.
bool isValidTaxId(const QString &taxId);

/// The buyer from the single-order form when given, else from the dealer's customer row.
EArsivBuyer buildEArsivBuyer(
    const EArsivOrderEntry &entry, const std::optional<EArsivBuyerForm> &form = std::nullopt);

/// The draft of an order. `uuid` is the order's kept invoice UUID; when empty a new version-4 UUID
/// is made and stored into it, so repeated builds of one order carry one UUID. `issuedAt` is the
/// time of this build.
EArsivDraft buildEArsivDraft(const EArsivOrderEntry &entry, const VatRateMap &rates,
    std::optional<QString> &uuid, bool pricesIncludeVat, const EArsivBuyer &buyer,
    const QDateTime &issuedAt);

/// The draft's problems in order, as Turkish texts; empty when the draft may be sent.
QStringList validateInvoiceDraft(const EArsivDraft &draft);

/// The draft's totals as the invoice states them, each rounded to the kuruş.
struct EArsivTotals
{
    double taxable = 0; ///< "matrah": the lines' amounts after discount
    double price = 0; ///< the lines' prices before discount
    double discount = 0;
    double vat = 0;
    double payable = 0; ///< taxable + VAT
};
EArsivTotals eArsivDraftTotals(const EArsivDraft &draft);

db::OrderedJsonObject eArsivLineJson(const EArsivLine &line);
db::OrderedJsonObject eArsivDraftJson(const EArsivDraft &draft);

/// The rate a product's `tax_rate` is invoiced at: 0 and 18 become 20, 8 becomes 10, none is 20.
double invoiceVatRate(std::optional<double> productTaxRate);

/// Fills each entry's VAT rate map (index-aligned with `entries`) from the products, reading each
/// product once through `taxRateOf` (none: no such product). Items without a product get 20.
QVector<VatRateMap> vatRatesByProduct(const QVector<EArsivOrderEntry> &entries,
    const std::function<std::optional<double>(const QString &productId)> &taxRateOf);

/// vatRatesByProduct over the `products` table (any business, deleted or not), on the database
/// thread.
QCoro::Task<Result<QVector<VatRateMap>>> vatRateByProduct(
    const db::DatabaseHandle &database, QVector<EArsivOrderEntry> entries);

} // namespace kp
