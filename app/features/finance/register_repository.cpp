/*
 * Runs the counter's reads and its sale writing as jobs on the database handle, each returning a
 * Result. Recording a sale is one transaction: the goods, the customer and the van day are checked
 * first, then LedgerWriter writes the credit or cash sale, and for a van sale the goods are
 * deducted from the van last. A failed check throws a refusal whose text names the reason. A
 * failure during the writing itself is logged and replaced by one general refusal.
 */
#include "features/finance/register_repository.h"

#include "core/log.h"
#include "core/translation_service.h"
#include "database/record_statements.h"
#include "features/finance/register_van_stock.h"
#include "features/ledger/ledger_writer.h"

namespace kp {

namespace {

// Builds the failure for the counter; the kRegisterRefused code marks its text as one to show as
// it stands.
AppFailure refusal(const QString &text)
{
    return AppFailure(text, kRegisterRefused);
}

// Runs inside the sale's transaction and throws on the first line whose product is gone, inactive
// or of another business. The message uses the name carried by the cart line, because no product
// row may be left to read it from.
void requireOnSale(db::SqliteConnection &c, const QString &businessId, const SaleLineInput &line)
{
    const QVariant live
        = c.scalar(QStringLiteral("SELECT 1 FROM products WHERE id = ? AND business_id = ? AND "
                                  "is_active = 1 AND deleted_at IS NULL"),
            { line.productId.value_or(QString()), businessId });
    if (!live.isValid())
        throw refusal(
            translate(QStringLiteral("{0} artık satışa açık değil"), { line.productName }));
}

void requireCustomerOf(db::SqliteConnection &c, const QString &businessId, const QString &customer)
{
    const QVariant live = c.scalar(QStringLiteral("SELECT 1 FROM customers WHERE id = ? "
                                                  "AND business_id = ? AND deleted_at "
                                                  "IS NULL"),
        { customer, businessId });
    if (!live.isValid())
        throw refusal(translate(QStringLiteral("Müşteri artık bu işletmede bulunmuyor")));
}

// Maps the cart onto one of two ledger inputs and returns the new sale's id. The credit branch
// carries the due date and no payment method; the cash branch carries the payment method and no
// due date.
QString writeSale(LedgerWriter &writer, const RegisterSale &sale)
{
    if (sale.isCredit) {
        CreditSaleInput in;
        in.businessId = sale.businessId;
        in.customerId = sale.customerId.value_or(QString());
        in.lines = sale.lines;
        in.userId = sale.userId;
        // Stock tracking is the inverse of fromVan in both branches: a van sale must leave the
        // shop's stock alone, since recordSale deducts the same goods from the van.
        in.trackStock = !sale.fromVan;
        if (sale.dueDate)
            in.dueDate = QDateTime(*sale.dueDate, QTime(0, 0));
        return writer.writeCreditSale(in).saleId;
    }
    CashSaleInput in;
    in.businessId = sale.businessId;
    in.customerId = sale.customerId;
    in.lines = sale.lines;
    in.paymentMethod = sale.paymentMethod;
    in.userId = sale.userId;
    in.trackStock = !sale.fromVan;
    return writer.writeCashSale(in).saleId;
}

} // namespace

RegisterRepository::RegisterRepository(db::DatabaseHandle database, Clock &clock, IdSource &ids)
    : m_database(std::move(database))
    , m_clock(clock)
    , m_ids(ids)
{ }

QCoro::Task<Result<QVector<db::Product>>> RegisterRepository::productsWithBarcode(
    QString businessId, QString code) const
{
    auto job = [businessId, code](db::SqliteConnection &c) {
        // The row limit travels inside the order text, so a barcode shared by five products still
        // yields two rows, enough to tell that it is ambiguous.
        return db::selectRecords<db::Product>(c,
            QStringLiteral("business_id = ? AND barcode = ? AND is_active = 1 AND deleted_at "
                           "IS NULL"),
            { businessId, code }, QStringLiteral("rowid LIMIT 2"));
    };
    auto task = m_database.job(std::move(job),
        { AppFailure(translate(QStringLiteral("Ürün okunamadı")),
            QStringLiteral("register_lookup_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<QString>> RegisterRepository::recordSale(RegisterSale sale) const
{
    // The job owns a copy of the sale but only points to the clock and id source, so those two
    // must outlive it.
    auto job = [sale, clock = &m_clock, ids = &m_ids](db::SqliteConnection &c) {
        for (const SaleLineInput &line : sale.lines)
            requireOnSale(c, sale.businessId, line);
        if (sale.customerId)
            requireCustomerOf(c, sale.businessId, *sale.customerId);
        // The van day is checked again here because it may have closed since the cart was started;
        // a van sale with no van stock set is refused too.
        const std::shared_ptr<RegisterVanStock> van = RegisterVanStock::instance();
        if (sale.fromVan && (!van || !van->hasOpenVanDay(c, sale.businessId, sale.userId)))
            throw refusal(translate(QStringLiteral(
                "Araç günü kapalı; satış dükkân stoğundan yapılacak, tekrar deneyin.")));
        LedgerWriter writer(c, *clock, *ids, sale.movementUserId);
        // Only the writing is wrapped. The checks above throw outside this block, so their
        // specific reasons are not replaced by the general text.
        try {
            const QString saleId = writeSale(writer, sale);
            if (sale.fromVan)
                van->deductForSale(c, sale.businessId, saleId, sale.lines, sale.userId);
            return saleId;
        } catch (...) {
            // The writer's own reason (a validation text, a stock or database error) is logged;
            // the counter shows one plain refusal.
            logLine(QStringLiteral("Kasa satışı yazılamadı: ")
                + db::errorText(std::current_exception()));
            throw refusal(translate(QStringLiteral("Satış kaydedilemedi")));
        }
    };
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(QStringLiteral("Satış kaydedilemedi")),
              QStringLiteral("register_sale_failed")),
            { kRegisterRefused } });
    co_return co_await task;
}

QCoro::Task<Result<bool>> RegisterRepository::hasOpenVanDay(
    QString businessId, QString userId) const
{
    // Without van stock the answer is false and no database job is started. Otherwise the job's
    // copy of the shared pointer keeps the object alive until it has run.
    const std::shared_ptr<RegisterVanStock> van = RegisterVanStock::instance();
    if (!van)
        co_return Success(false);
    auto job = [van, businessId, userId](
                   db::SqliteConnection &c) { return van->hasOpenVanDay(c, businessId, userId); };
    auto task = m_database.job(std::move(job),
        { AppFailure(translate(QStringLiteral("Araç günü okunamadı")),
            QStringLiteral("register_van_day_failed")) });
    co_return co_await task;
}

} // namespace kp
