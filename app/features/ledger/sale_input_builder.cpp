/*
 * Builds the ledger's sale and payment inputs from the parties given once at construction and the
 * values passed per call. The static helpers prepare the note and the product-free line that
 * callers then hand to the builders.
 */
#include "features/ledger/sale_input_builder.h"

#include "core/translation_service.h"

#include <algorithm>

namespace kp {

SaleInputBuilder::SaleInputBuilder(SaleParties parties)
    : m_parties(std::move(parties))
{ }

std::optional<QString> SaleInputBuilder::note(const QString &typed, const QString &fallback)
{
    const QString trimmed = typed.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    // Only the typed text is trimmed; the fallback is returned as given.
    if (!fallback.isEmpty())
        return fallback;
    return std::nullopt;
}

// The quantity is 1 and the unit price is the whole amount, so the line's total is the amount
// rounded to the kuruş.
SaleLineInput SaleInputBuilder::freeCreditLine(double amount)
{
    return { std::nullopt, translate(QStringLiteral("Veresiye")), 1, amount, std::nullopt };
}

QStringList SaleInputBuilder::freeCreditLineNames()
{
    const QString key = QStringLiteral("Veresiye");
    // The key itself is the first name; the English text joins it only when the lookup gives one
    // that differs, so the list has no duplicates.
    QStringList names { key };
    const QString english = TranslationService::instance().lookupText(key, QStringLiteral("en"));
    if (!english.isEmpty() && !names.contains(english))
        names << english;
    return names;
}

CreditSaleInput SaleInputBuilder::creditSale(
    QVector<SaleLineInput> lines, std::optional<QString> note) const
{
    CreditSaleInput input;
    input.businessId = m_parties.businessId;
    input.customerId = m_parties.customerId;
    input.userId = m_parties.userId;
    // This must look at the lines before they are moved into the input below, or it would find
    // none.
    input.trackStock = std::any_of(lines.cbegin(), lines.cend(),
        [](const SaleLineInput &line) { return line.productId.has_value(); });
    input.lines = std::move(lines);
    input.note = std::move(note);
    return input;
}

PaymentInput SaleInputBuilder::payment(
    double amount, QString method, std::optional<QString> note) const
{
    PaymentInput input;
    input.businessId = m_parties.businessId;
    input.customerId = m_parties.customerId;
    input.userId = m_parties.userId;
    input.amount = amount;
    input.paymentMethod = std::move(method);
    input.note = std::move(note);
    return input;
}

} // namespace kp
