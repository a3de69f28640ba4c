#pragma once

// The spoken cash sales of a day, waiting to be saved: each queued sale keeps the lines that
// were recognised and the transcript; one run saves them all as cash sales ("NAK"), matching
// each spoken product to the catalogue so stock goes out for the products the shop knows, and
// names the spoken products it does not know.
//
//   queue.add(lines, transcript);
//   const VoiceCashSaveReport report = co_await queue.saveAll(business, user, catalogue, write);
//   // report.saved sales are off the queue; report.failure says why the run stopped, if it did
//
// Each sale is taken off the queue as soon as it is written, and is written under its queue id,
// so a run that stops part-way and a later run never write a sale twice.

#include "core/result.h"
#include "features/ledger/ledger_writer.h"
#include "features/smart_entry/voice_parse_result.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class Clock;
class IdSource;

/// "cash" and "card" stay as they are; anything else (none, "Cash", "nakit") is "cash".
QString normalizePaymentMethod(const std::optional<QString> &method);

/// One spoken sale waiting in the queue.
struct PendingVoiceSale
{
    QString id;
    QList<VoiceParsedItem> items;
    /// Σ quantity × unit price of the items, as the writer will write them.
    double total = 0;
    QString transcript;
    QDateTime createdAt;
};

/// A product of the shop's catalogue, as the matching needs it.
struct CatalogueProduct
{
    QString id;
    QString name;
    QString unit;
};

/// What a save run did.
struct VoiceCashSaveReport
{
    int saved = 0;
    double savedTotal = 0;
    /// Spoken products not found in the catalogue, each name once, in the order first met.
    QStringList unmatchedNames;
    /// Why the run stopped before the end; the sales after it stay queued.
    std::optional<AppException> failure;
};

class VoiceCashSaleQueue
{
public:
    using Writer = std::function<QCoro::Task<Result<QString>>(CashSaleInput)>;

    explicit VoiceCashSaleQueue(Clock *clock = nullptr, IdSource *ids = nullptr);

    /// Queues the lines (a copy) with the transcript; nothing for no lines.
    std::optional<PendingVoiceSale> add(
        const QList<VoiceParsedItem> &items, const QString &transcript);
    /// Takes the sale off the queue; false when it is not queued (or a save run holds it).
    bool remove(const QString &id);
    const QList<PendingVoiceSale> &sales() const { return m_sales; }
    bool isSaving() const { return m_saving; }

    /// Saves every queued sale in order with the writer (the cash sale writer); stops at the
    /// first failure. A second run while one runs saves nothing.
    QCoro::Task<VoiceCashSaveReport> saveAll(
        QString businessId, QString userId, QList<CatalogueProduct> catalogue, Writer write);

    /// The cash sale written for a queued sale: matched lines under the product's name and unit,
    /// unmatched ones under the spoken name, "adet" and no product; spoken prices throughout.
    static CashSaleInput saleInputFor(const PendingVoiceSale &sale, const QString &businessId,
        const QString &userId, const QList<CatalogueProduct> &catalogue, QStringList *unmatched);

private:
    Clock *m_clock;
    IdSource *m_ids;
    QList<PendingVoiceSale> m_sales;
    bool m_saving = false;
};

} // namespace kp
