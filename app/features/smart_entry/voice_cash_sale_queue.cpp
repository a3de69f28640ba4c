/*
 * Keeps spoken sales in memory and turns each into a cash sale only when it is written. add fixes
 * the id and the total, saleInputFor matches the lines to the catalogue, and saveAll writes from
 * the front, one sale at a time. m_saving ties them together: while a run is suspended in the
 * writer, neither a second run nor a removal may touch the queue, though new sales can still be
 * added.
 */
#include "features/smart_entry/voice_cash_sale_queue.h"

#include "core/clock.h"
#include "core/money.h"
#include "core/priced_parts.h"
#include "core/translation_service.h"
#include "features/smart_entry/spoken_name_matcher.h"

namespace kp {

QString normalizePaymentMethod(const std::optional<QString> &method)
{
    // One rule for every writer: the ledger's own.
    return LedgerWriter::normalizePaymentMethod(method.value_or(QString()));
}

VoiceCashSaleQueue::VoiceCashSaleQueue(Clock *clock, IdSource *ids)
    : m_clock(clock ? clock : &Clock::system())
    , m_ids(ids ? ids : &IdSource::system())
{ }

std::optional<PendingVoiceSale> VoiceCashSaleQueue::add(
    const QList<VoiceParsedItem> &items, const QString &transcript)
{
    if (items.isEmpty())
        return std::nullopt;
    PendingVoiceSale sale;
    // The id is made once, here, and later becomes the saleId, so a sale tried again after a
    // failure is written under the same id.
    sale.id = m_ids->newId();
    sale.items = items;
    // What the writer writes: each line's total as said when the price only rounds it, else
    // the kuruş-rounded quantity × price, never a total read with the line that differs more.
    for (const VoiceParsedItem &item : items)
        sale.total += item.writtenTotal();
    sale.total = roundToKurus(sale.total);
    sale.transcript = transcript;
    sale.createdAt = m_clock->now().toLocalTime();
    m_sales.append(sale);
    return sale;
}

bool VoiceCashSaleQueue::remove(const QString &id)
{
    // A run removes the first sale after its write returns. If that sale were taken off in the
    // meantime, removeFirst() would drop the next one, unwritten.
    if (m_saving)
        return false;
    for (qsizetype i = 0; i < m_sales.size(); ++i)
        if (m_sales[i].id == id) {
            m_sales.removeAt(i);
            return true;
        }
    return false;
}

CashSaleInput VoiceCashSaleQueue::saleInputFor(const PendingVoiceSale &sale,
    const QString &businessId, const QString &userId, const QList<CatalogueProduct> &catalogue,
    QStringList *unmatched)
{
    CashSaleInput input;
    input.businessId = businessId;
    input.userId = userId;
    input.paymentMethod = normalizePaymentMethod(QStringLiteral("cash"));
    input.saleId = sale.id;
    input.note = translate(QStringLiteral("Sesli nakit satış: {0}"), { sale.transcript });
    for (const VoiceParsedItem &item : sale.items) {
        const auto match = matchSpokenProduct(
            item.productName, catalogue, [](const CatalogueProduct &p) { return p.name; });
        SaleLineInput line;
        if (match.chosen) {
            line.productId = match.chosen->id;
            line.productName = match.chosen->name;
            line.unit = match.chosen->unit.isEmpty() ? QStringLiteral("adet") : match.chosen->unit;
        } else {
            line.productName = item.productName;
            line.unit = QStringLiteral("adet");
            // saveAll passes the same list for every sale, so a name repeated across sales is
            // listed once too. The comparison is exact: "Süt" and "süt" are two names.
            if (unmatched && !unmatched->contains(item.productName))
                unmatched->append(item.productName);
        }
        // A stated total may be carried by several parts; each becomes its own line with the same
        // product, name and unit. Without one, a single line takes the spoken quantity and unit
        // price.
        const auto stated = item.statedTotal();
        const QList<PricedPart> parts = stated
            ? partsCarryingTotal(item.quantity, *stated)
            : QList<PricedPart> { { item.quantity, item.unitPrice } };
        for (const PricedPart &part : parts) {
            line.quantity = part.quantity;
            line.unitPrice = part.unitPrice;
            input.lines.append(line);
        }
    }
    return input;
}

QCoro::Task<VoiceCashSaveReport> VoiceCashSaleQueue::saveAll(
    QString businessId, QString userId, QList<CatalogueProduct> catalogue, Writer write)
{
    VoiceCashSaveReport report;
    if (m_saving)
        co_return report;
    m_saving = true;
    while (!m_sales.isEmpty()) {
        // A copy, because add may append during the wait below and move the list's storage, which
        // would leave a reference dangling.
        const PendingVoiceSale sale = m_sales.first();
        const CashSaleInput input
            = saleInputFor(sale, businessId, userId, catalogue, &report.unmatchedNames);
        auto written = write(input);
        const Result<QString> r = co_await written;
        // The failed sale stays first, so the next run begins with it. Names it added to
        // unmatchedNames remain in the report.
        if (r.isFailure()) {
            report.failure = r.failure();
            break;
        }
        // Off the queue at once: a later run never writes this sale again.
        m_sales.removeFirst();
        ++report.saved;
        report.savedTotal = roundToKurus(report.savedTotal + sale.total);
    }
    m_saving = false;
    co_return report;
}

} // namespace kp
