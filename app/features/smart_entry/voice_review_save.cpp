/*
 * Checks a reviewed voice entry, totals it and hands it to a writer as one credit sale or one
 * order. Both save methods wrap their own mapping of the entry in guarded(), which lets one write
 * run at a time and passes in the save id. That id outlives a failed attempt, so a retry writes
 * under the same one. The totals and the written lines both start from the stated total when a
 * line has one, which keeps the amount shown and the amount written together.
 */
#include "features/smart_entry/voice_review_save.h"

#include "core/clock.h"
#include "core/money.h"
#include "core/translation_service.h"

#include <QPointer>

namespace kp {

double VoiceReviewLine::total() const
{
    // For "3 ekmek 10 lira" this is 10, where 3 × 3.33 would give 9.99.
    return statedTotal ? roundToKurus(*statedTotal) : lineAmount(quantity, unitPrice);
}

QList<PricedPart> VoiceReviewLine::parts() const
{
    if (!statedTotal)
        return { { quantity, unitPrice } };
    // One line can become several parts here, because a single quantity and unit price cannot
    // always reach the stated total to the kuruş.
    return partsCarryingTotal(quantity, *statedTotal);
}

VoiceReviewSave::VoiceReviewSave(IdSource *ids, QObject *parent)
    : QObject(parent)
    , m_ids(ids ? ids : &IdSource::system())
{ }

std::optional<QString> VoiceReviewSave::entryProblem(
    bool hasCustomer, const QList<VoiceReviewLine> &lines)
{
    if (!hasCustomer)
        return translate(QStringLiteral("Lütfen bir müşteri seçin"));
    if (lines.isEmpty())
        return translate(QStringLiteral("En az 1 ürün olmalı"));
    // Lines are checked in order and each one fully before the next, so the message belongs to the
    // first faulty line.
    for (const VoiceReviewLine &line : lines) {
        if (line.name.trimmed().isEmpty())
            return translate(QStringLiteral("Ürün adı boş olamaz"));
        // Written as a negated comparison so that NaN is refused too; quantity <= 0 would let it
        // through.
        if (!(line.quantity > 0))
            return translate(QStringLiteral("Miktar 0'dan büyük olmalı"));
        if (!(line.unitPrice > 0))
            return translate(QStringLiteral("Fiyat 0'dan büyük olmalı"));
    }
    return std::nullopt;
}

double VoiceReviewSave::linesTotal(const QList<VoiceReviewLine> &lines)
{
    double sum = 0;
    // Lines are rounded before they are added, as they are written: two lines of 0.4 × 0.36 count
    // 0.14 each and give 0.28, not the 0.29 of the rounded raw sum.
    for (const VoiceReviewLine &line : lines)
        sum += line.total();
    return roundToKurus(sum);
}

bool VoiceReviewSave::needsLargeAmountConfirmation(const QList<VoiceReviewLine> &lines)
{
    // Both limits are exclusive: a total of exactly 1,000,000 or a quantity of exactly 100,000
    // passes without a question.
    if (linesTotal(lines) > maxPlainTotal)
        return true;
    for (const VoiceReviewLine &line : lines)
        if (line.quantity > maxPlainQuantity)
            return true;
    return false;
}

QString VoiceReviewSave::noteFor(const QString &transcript)
{
    return translate(
        QStringLiteral("Ses kaydı ile eklendi\n\nOrijinal kayıt: {0}"), { transcript });
}

QString VoiceReviewSave::takeSaveId()
{
    // An id set through setSaveId() or made by an earlier attempt is reused; a new one here would
    // turn a retry into a second entry.
    if (!m_saveId)
        m_saveId = m_ids->newId();
    return *m_saveId;
}

void VoiceReviewSave::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

// Takes the write as a value, so the closure lives in this coroutine's frame for as long as the
// task it started still reads its captures.
template <typename Write> QCoro::Task<Result<QString>> VoiceReviewSave::guarded(Write write)
{
    if (m_saving)
        co_return Failure(AppFailure(
            translate(QStringLiteral("Kaydediliyor...")), QStringLiteral("save_running")));
    setSaving(true);
    QPointer<VoiceReviewSave> self(this);
    auto task = write(takeSaveId());
    Result<QString> r = co_await task;
    // The write's result goes back to the caller even when this object was destroyed meanwhile;
    // only the flag is skipped then.
    if (self)
        setSaving(false);
    co_return r;
}

QCoro::Task<Result<QString>> VoiceReviewSave::saveCredit(VoiceReviewEntry entry, CreditWriter write)
{
    auto run = guarded([entry = std::move(entry), write = std::move(write)](
                           QString id) -> QCoro::Task<Result<QString>> {
        CreditSaleInput input;
        input.businessId = entry.businessId;
        input.customerId = entry.customerId;
        input.userId = entry.userId;
        input.saleId = id;
        input.note = noteFor(entry.transcript);
        input.trackStock = true;
        // A line with a stated total may add several input lines, all with the same product, name
        // and unit.
        for (const VoiceReviewLine &line : entry.lines)
            for (const PricedPart &part : line.parts())
                input.lines.append(
                    { line.productId, line.name, part.quantity, part.unitPrice, line.unit });
        auto written = write(std::move(input));
        co_return co_await written;
    });
    co_return co_await run;
}

QCoro::Task<Result<QString>> VoiceReviewSave::saveOrder(VoiceReviewEntry entry, OrderWriter write)
{
    auto run = guarded([entry = std::move(entry), write = std::move(write)](
                           QString id) -> QCoro::Task<Result<QString>> {
        NewOrder order;
        order.businessId = entry.businessId;
        order.customerId = entry.customerId;
        order.userId = entry.userId;
        order.id = id;
        order.notes = noteFor(entry.transcript);
        // An order item needs a unit, so a line without one is written as "adet"; the credit sale
        // passes the missing unit on.
        for (const VoiceReviewLine &line : entry.lines)
            for (const PricedPart &part : line.parts())
                order.items.append({ line.productId, line.name, part.quantity, part.unitPrice,
                    line.unit.value_or(QStringLiteral("adet")) });
        auto written = write(std::move(order));
        co_return co_await written;
    });
    co_return co_await run;
}

} // namespace kp
