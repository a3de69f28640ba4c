/*
 * Stores and reads orders with their lines, and hands deliveries over to OrderDelivery. The
 * methods that reach the database build a job that captures its inputs by value, run it as a
 * transaction when it writes or as a plain job when it reads, and then turn the result into what
 * the caller sees. Refusals are thrown inside the job as coded failures, which undoes the
 * transaction; listed codes reach the caller unchanged, while other failures may be reworded.
 * Changes to an existing order go through only if its status is still the one that was read.
 * Reminders are closed within the transaction, and their notifications are cancelled after it
 * succeeds.
 */
#include "features/orders/order_repository.h"

#include "backend_client/backend_client.h"
#include "core/ledger_event_sink.h"
#include "core/log.h"
#include "core/money.h"
#include "core/process_wide.h"
#include "core/translation_service.h"
#include "features/orders/order_delivery.h"
#include "features/orders/order_reminder_service.h"

#include "database/record_statements.h"
#include "database/search_text.h"

namespace kp {

using db::SqliteConnection;

namespace {

// Jobs that throw this code must also list it, both for the database call and for passOrMessage,
// or the caller gets the general message instead.
const QString kNotFoundCode = QStringLiteral("order_not_found");

AppFailure orderNotFound()
{
    return AppFailure(translate(QStringLiteral("Sipariş bulunamadı")), kNotFoundCode);
}

// Without a session the answer is nullopt, so a delivery can also run with no signed-in user.
std::optional<QString> backendUserId()
{
    const auto session = BackendClient::instance().currentSession();
    return session ? std::optional<QString>(session->userId) : std::nullopt;
}

// Not rounded here: 2 × 12.50 and 3 × 4 give 37, and callers round once at the end, after any
// discount. No lines give 0.
double linesTotal(const QVector<OrderLineInput> &items)
{
    double sum = 0;
    for (const OrderLineInput &line : items)
        sum += line.quantity * line.unitPrice;
    return sum;
}

} // namespace

// Must run inside the caller's transaction, next to the write of the order row. It only adds
// lines; an edit has to retire the old ones first.
void OrderRepository::writeItems(SqliteConnection &c, IdSource &ids, const QString &userId,
    const QString &businessId, const QString &orderId, const QVector<OrderLineInput> &items,
    const QDateTime &now)
{
    for (const OrderLineInput &line : items) {
        // Each line gets a new id, even when an edit leaves it unchanged, and stores its own
        // rounded total. All lines share one created_at, so readers need rowid to restore the
        // typed order.
        db::insertRecord(c,
            db::OrderItemsCompanion::insert(ids.newId(), userId, businessId, orderId,
                line.productName, line.quantity, line.unitPrice,
                roundToKurus(line.quantity * line.unitPrice),
                { .productId = line.productId,
                    .unit = line.unit,
                    .needsSync = true,
                    .createdAt = now,
                    .updatedAt = now }));
    }
}

namespace {

/// The order row for a write that must see it open: raises "order_not_found" or `closedCode`
/// with the status label in `closedKey`.
db::Order requireOpenOrder(
    SqliteConnection &c, const QString &orderId, const QString &closedKey, const QString &code)
{
    const auto row = db::findRecordById<db::Order>(c, orderId);
    if (!row)
        throw orderNotFound();
    const OrderStatus status = parseOrderStatus(row->status);
    // The parsed status is used for this decision only; the returned row keeps the stored word,
    // which updateOverReadStatus compares against.
    if (!isOpenOrderStatus(status))
        throw AppFailure(translate(closedKey, { orderStatusLabel(status) }), code);
    return *row;
}

/// Writes the change only over the status that was read; in one transaction this always
/// holds, and a writer on another connection that got in between is not overwritten.
void updateOverReadStatus(SqliteConnection &c, const db::Order &read, db::OrdersCompanion change)
{
    // The version counts up from the row that was read, so 4 becomes 5. Version and sync mark are
    // set here so that no caller can forget them.
    change.version = read.version + 1;
    change.needsSync = true;
    // The comparison uses the stored status text rather than the parsed value, so a word the
    // status rule does not know still matches itself.
    const int changed = db::updateRecords(
        c, change, QStringLiteral("\"id\" = ? AND \"status\" = ?"), { read.id, read.status });
    // Zero rows means the status moved or the row is gone. Throwing also undoes what the same
    // transaction wrote before, such as the replaced lines of an edit.
    if (changed != 1) {
        throw AppFailure(translate(QStringLiteral("Sipariş başka bir işlemle değişti")),
            QStringLiteral("order_changed"));
    }
}

// Lets a failure with one of the listed codes through with its own text and code, so the caller
// can react to it. Any other failure is logged with logText and gets the general message.
template <typename T>
Result<T> passOrMessage(
    Result<T> result, const QStringList &codes, const QString &logText, const QString &messageKey)
{
    if (result.isFailure()) {
        const AppException &f = result.failure();
        for (const QString &code : codes) {
            if (f.hasCode(code))
                return result;
        }
    }
    return db::withMessageOnly(std::move(result), logText, messageKey);
}

} // namespace

// The clock and the id source are references and must outlive the repository and its running jobs,
// which hold pointers to them. The signed-in user is kept as a function, so it is looked up at
// each delivery and not fixed here.
OrderRepository::OrderRepository(db::DatabaseHandle database, Clock &clock, IdSource &ids)
    : m_database(std::move(database))
    , m_clock(clock)
    , m_ids(ids)
    , m_signedInUser(backendUserId)
{ }

std::shared_ptr<OrderRepository> OrderRepository::instance()
{
    return processWide<OrderRepository>([] { return std::make_shared<OrderRepository>(); });
}

void OrderRepository::setInstance(std::shared_ptr<OrderRepository> repository)
{
    processWideSlot<OrderRepository>() = std::move(repository);
}

// Optional: while this is null, the methods that cancel notifications use the shared
// OrderReminderService.
void OrderRepository::setReminders(std::shared_ptr<OrderReminderService> reminders)
{
    m_reminders = std::move(reminders);
}

// Works on the caller's connection, so the order and its lines are read within one job. Nullopt
// means no such order; an order without live lines comes back with an empty list.
std::optional<OrderWithItems> OrderRepository::readOrderWithItems(
    SqliteConnection &c, const QString &orderId)
{
    const auto order = db::findRecordById<db::Order>(c, orderId);
    if (!order)
        return std::nullopt;
    // Lines written together share created_at; rowid keeps them in the order they were inserted.
    return OrderWithItems { *order,
        db::selectRecords<db::OrderItem>(c,
            QStringLiteral("\"order_id\" = ? AND \"deleted_at\" IS NULL"), { orderId },
            QStringLiteral("\"created_at\" ASC, rowid ASC")) };
}

QCoro::Task<Result<QString>> OrderRepository::createOrder(NewOrder in)
{
    // Refused before the database is touched, so no order row can appear without lines.
    if (in.items.isEmpty()) {
        co_return Failure(
            ValidationFailure(translate(QStringLiteral("Siparişte en az bir kalem olmalı"))));
    }
    auto job = [in, now = m_clock.now(), ids = &m_ids](SqliteConnection &c) {
        // A retry whose first attempt did get stored ends here: the existing id is returned as a
        // success and nothing is written, even if the lines differ this time.
        if (in.id && db::findRecordById<db::Order>(c, *in.id))
            return *in.id;
        // value_or evaluates its argument first, so the id source is asked for an id even when
        // in.id is set. This matters to an id source that hands out a fixed sequence.
        const QString orderId = in.id.value_or(ids->newId());
        // The order number is the creation time in milliseconds: 5000 ms after the epoch gives
        // SIP-5000. The discount starts at zero, so the total is simply the rounded sum of the
        // lines.
        db::insertRecord(c,
            db::OrdersCompanion::insert(orderId, in.userId, in.businessId, in.customerId,
                QStringLiteral("SIP-") + QString::number(now.toMSecsSinceEpoch()),
                { .status = orderStatusText(OrderStatus::draft),
                    .deliveryDate = in.deliveryDate,
                    .discountAmount = 0.0,
                    .totalAmount = roundToKurus(linesTotal(in.items)),
                    .notes = in.notes,
                    .needsSync = true,
                    .createdAt = now,
                    .updatedAt = now }));
        writeItems(c, *ids, in.userId, in.businessId, orderId, in.items, now);
        return orderId;
    };
    auto task = m_database.transaction(std::move(job));
    auto result = co_await task;
    if (result.isFailure()) {
        co_return db::withMessageOnly(std::move(result),
            QStringLiteral("❌ Sipariş oluşturulamadı: "),
            QStringLiteral("Sipariş kaydedilemedi: {0}"));
    }
    // Also reached when a retry found its order already stored.
    logLine(QStringLiteral("✅ Sipariş oluşturuldu: ") + result.value());
    LedgerEventSink::analytics().logEventOnce(QStringLiteral("ilk_islem"));
    co_return result;
}

QCoro::Task<Result<>> OrderRepository::updateOrder(std::optional<QDateTime> deliveryDate,
    QVector<OrderLineInput> items, std::optional<QString> notes, QString orderId)
{
    if (items.isEmpty()) {
        co_return Failure(
            ValidationFailure(translate(QStringLiteral("Siparişte en az bir kalem olmalı"))));
    }
    auto job = [=, now = m_clock.now(), ids = &m_ids](SqliteConnection &c) {
        // The row read here also supplies the owner, the business and the discount, so an edit
        // cannot change them.
        const db::Order read = requireOpenOrder(
            c, orderId, QStringLiteral("{0} sipariş düzenlenemez"), QStringLiteral("order_closed"));
        // Lines of 100 with a discount of 15 leave 85. A discount of exactly 100 leaves 0 and is
        // accepted; one of 120 gives -20 and is refused below.
        const double total = linesTotal(items) - read.discountAmount;
        // A discount above the new lines would store a negative total that no delivery can
        // ever write (the delivery's discount check refuses it).
        if (total < 0) {
            throw ValidationFailure(translate(QStringLiteral("Sipariş indirimini kontrol edin")),
                QStringLiteral("invalid_discount"));
        }
        // The old lines are soft-deleted before the new ones are written. In the reverse order
        // this filter would match the new lines too and delete them.
        db::updateRecords(c,
            db::OrderItemsCompanion { .needsSync = true, .updatedAt = now, .deletedAt = now },
            QStringLiteral("\"order_id\" = ? AND \"deleted_at\" IS NULL"), { orderId });
        writeItems(c, *ids, read.userId, read.businessId, orderId, items, now);
        // Comes last, yet still guards the line changes above: if the status has moved, the throw
        // undoes them all.
        updateOverReadStatus(c, read,
            db::OrdersCompanion { .deliveryDate = deliveryDate,
                .discountAmount = read.discountAmount,
                .totalAmount = roundToKurus(total),
                .notes = notes,
                .updatedAt = now });
    };
    // One list serves both the transaction and passOrMessage, so the two cannot drift apart. A new
    // refusal thrown in the job belongs here too.
    const QStringList codes { kNotFoundCode, QStringLiteral("order_closed"),
        QStringLiteral("invalid_discount"), QStringLiteral("order_changed") };
    auto task = m_database.transaction(std::move(job), { db::transactionFailure(), codes });
    auto result = co_await task;
    co_return passOrMessage(std::move(result), codes, QStringLiteral("❌ Sipariş güncellenemedi: "),
        QStringLiteral("Sipariş güncellenemedi: {0}"));
}

QCoro::Task<Result<OrderWithItems>> OrderRepository::getOrderWithItems(QString orderId)
{
    auto job = [orderId](SqliteConnection &c) {
        auto found = readOrderWithItems(c, orderId);
        // Here a missing order is a failure with a code; findOrderWithItems reports absence as an
        // empty success instead.
        if (!found)
            throw orderNotFound();
        return *found;
    };
    auto task = m_database.job(std::move(job), { db::transactionFailure(), { kNotFoundCode } });
    auto result = co_await task;
    co_return passOrMessage(std::move(result), { kNotFoundCode },
        QStringLiteral("❌ Sipariş okunamadı: "), QStringLiteral("Sipariş yüklenemedi: {0}"));
}

QCoro::Task<Result<std::optional<OrderWithItems>>> OrderRepository::findOrderWithItems(
    QString businessId, QString customerId)
{
    auto job = [=](SqliteConnection &c) -> std::optional<OrderWithItems> {
        // The newest order counts whatever its status, delivered ones included, unless it is
        // cancelled or deleted. Rowid decides between orders created at the same moment.
        const auto rows = db::selectRecords<db::Order>(c,
            QStringLiteral("\"business_id\" = ? AND \"customer_id\" = ? AND \"deleted_at\" IS "
                           "NULL AND \"status\" != 'cancelled'"),
            { businessId, customerId }, QStringLiteral("\"created_at\" DESC, rowid DESC LIMIT 1"));
        if (rows.isEmpty())
            return std::nullopt;
        return readOrderWithItems(c, rows.first().id);
    };
    auto task = m_database.job(std::move(job));
    auto result = co_await task;
    co_return db::withMessageOnly(std::move(result), QStringLiteral("❌ Son sipariş okunamadı: "),
        QStringLiteral("Son sipariş okunamadı: {0}"));
}

QCoro::Task<Result<QVector<db::Order>>> OrderRepository::queryOrders(QString businessId,
    std::optional<QList<OrderStatus>> statuses, std::optional<QString> customerId)
{
    // Conditions and arguments grow side by side. The placeholders are positional, so each
    // argument must be appended in the same order as its question mark.
    QString where = QStringLiteral("\"business_id\" = ? AND \"deleted_at\" IS NULL");
    QVariantList args { businessId };
    if (customerId) {
        where += QStringLiteral(" AND \"customer_id\" = ?");
        args << *customerId;
    }
    // No list and an empty list mean the same: every status. An empty list would otherwise produce
    // an IN test that matches nothing.
    if (statuses && !statuses->isEmpty()) {
        QStringList marks;
        for (OrderStatus s : *statuses) {
            marks << QStringLiteral("?");
            args << orderStatusText(s);
        }
        QString test
            = QStringLiteral("\"status\" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        // A stored word the status rule does not know reads as a draft, so it is listed with
        // the drafts (and with the open orders), never left out of every list but the whole.
        if (statuses->contains(OrderStatus::draft)) {
            // The full list of known statuses is bound a second time, after the chosen ones, to
            // match the NOT IN placeholders that follow the IN placeholders.
            QStringList known;
            for (OrderStatus s : allOrderStatuses()) {
                known << QStringLiteral("?");
                args << orderStatusText(s);
            }
            // For drafts alone this gives ("status" IN (?) OR "status" NOT IN (?,…)). The outer
            // brackets are essential: AND binds tighter than OR, so without them the second half
            // would escape the business and customer conditions.
            test = QStringLiteral("(") + test + QStringLiteral(" OR \"status\" NOT IN (")
                + known.join(QLatin1Char(',')) + QStringLiteral("))");
        }
        where += QStringLiteral(" AND ") + test;
    }
    auto job = [where, args](SqliteConnection &c) {
        // SQLite sorts NULL first in ascending order, so orders without a delivery day lead the
        // list. Within one day the newest order comes first.
        return db::selectRecords<db::Order>(
            c, where, args, QStringLiteral("\"delivery_date\" ASC, \"created_at\" DESC"));
    };
    auto task = m_database.job(std::move(job));
    auto result = co_await task;
    co_return db::withMessageOnly(std::move(result), QStringLiteral("❌ Siparişler okunamadı: "),
        QStringLiteral("Siparişler yüklenemedi: {0}"));
}

QCoro::Task<Result<OrderSummary>> OrderRepository::loadOrderSummary(
    QString businessId, std::optional<QString> customerId)
{
    // Uses the list query, so the summary covers the same orders as a list of the open ones, and a
    // failure already carries that query's message.
    auto task = queryOrders(std::move(businessId), openOrderStatuses(), std::move(customerId));
    auto result = co_await task;
    if (result.isFailure())
        co_return Failure(result.failure());
    OrderSummary summary;
    for (const db::Order &order : result.value()) {
        ++summary.count;
        // Adds up the stored totals, which already have the discount taken off: orders of 100 and
        // 50.50 give a count of 2 and a total of 150.50.
        summary.total += order.totalAmount;
    }
    co_return Success(summary);
}

// Runs inside the caller's transaction and returns the notification ids to cancel once it has
// succeeded. Cancelling them here would lose notifications if the transaction were undone.
QList<qint64> OrderRepository::writeStatusChange(
    SqliteConnection &c, const QString &orderId, OrderStatus target, const QDateTime &now)
{
    const auto read = db::findRecordById<db::Order>(c, orderId);
    if (!read)
        throw orderNotFound();
    // This path writes only the status. A delivery also produces a sale, so it has to go through
    // deliverOrder.
    if (target == OrderStatus::delivered) {
        throw AppFailure(translate(QStringLiteral("Teslim için teslim akışı kullanılmalı")),
            QStringLiteral("use_deliver_flow"));
    }
    const OrderStatus current = parseOrderStatus(read->status);
    if (!canMoveTo(current, target)) {
        throw AppFailure(translate(QStringLiteral("{0} → {1} geçişi yapılamaz"),
                             { orderStatusLabel(current), orderStatusLabel(target) }),
            QStringLiteral("invalid_transition"));
    }
    updateOverReadStatus(
        c, *read, db::OrdersCompanion { .status = orderStatusText(target), .updatedAt = now });
    // Only a cancelled order gives up its reminders; other moves leave them open and return an
    // empty list.
    if (target == OrderStatus::cancelled)
        return OrderReminderService::closeOpenReminders(c, orderId, now);
    return {};
}

QCoro::Task<Result<>> OrderRepository::changeStatus(QString orderId, OrderStatus target)
{
    auto job = [orderId, target, now = m_clock.now()](
                   SqliteConnection &c) { return writeStatusChange(c, orderId, target, now); };
    const QStringList codes { kNotFoundCode, QStringLiteral("use_deliver_flow"),
        QStringLiteral("invalid_transition"), QStringLiteral("order_changed") };
    auto task = m_database.transaction(std::move(job), { db::transactionFailure(), codes });
    auto result = co_await task;
    if (result.isFailure()) {
        co_return passOrMessage(Result<>(Failure(result.failure())), codes,
            QStringLiteral("❌ Sipariş durumu değiştirilemedi: "),
            QStringLiteral("Durum güncellenemedi: {0}"));
    }
    // Reached only after the transaction succeeded, so the reminder rows are certainly closed.
    auto reminders = m_reminders ? m_reminders : OrderReminderService::instance();
    reminders->cancelNotifications(result.value());
    co_return Success();
}

QCoro::Task<std::optional<double>> OrderRepository::lastUnitPrice(
    QString businessId, QString customerId, QString productName)
{
    // Turkish capitals (Ç, Ş, İ) are folded like the customer search does; SQLite's LOWER
    // folds only A to Z and would miss "ÇAY" typed as "çay".
    const QString key = db::searchFold(productName);
    // A name that folds to nothing has no price to look up, so the query is skipped.
    if (key.isEmpty())
        co_return std::nullopt;
    auto job = [=](SqliteConnection &c) -> std::optional<double> {
        const auto rows
            = c.query(QStringLiteral(
                          "SELECT i.unit_price FROM order_items i JOIN orders o ON o.id = "
                          "i.order_id WHERE o.business_id = ? AND o.customer_id = ? AND "
                          "o.deleted_at IS NULL AND o.status != 'cancelled' AND i.deleted_at "
                          "IS NULL AND search_fold(i.product_name) = ? ORDER BY i.created_at DESC, "
                          "i.rowid DESC LIMIT 1"),
                { businessId, customerId, key });
        if (rows.isEmpty())
            return std::nullopt;
        bool ok = false;
        const double price = rows.first().at(0).toDouble(&ok);
        // Negated so that NaN is rejected along with zero and negative prices. If the newest line
        // cost 0 the answer is none; older lines are not tried.
        if (!ok || !(price > 0))
            return std::nullopt;
        return price;
    };
    auto task = m_database.job(std::move(job));
    auto result = co_await task;
    // A failed read is logged and looks like "no earlier price" to the caller, since the return
    // type carries no error.
    if (result.isFailure()) {
        logError(QStringLiteral("❌ Son fiyat okunamadı: ") + db::failureText(result.failure()));
        co_return std::nullopt;
    }
    co_return result.value();
}

QCoro::Task<Result<QHash<QString, QString>>> OrderRepository::dealerNames(
    QString businessId, QStringList customerIds)
{
    // The names are queried one id at a time, so repeats would only cost extra queries.
    customerIds.removeDuplicates();
    auto job = [businessId, customerIds](SqliteConnection &c) {
        QHash<QString, QString> names;
        for (const QString &id : customerIds) {
            const auto rows = c.query(
                QStringLiteral("SELECT name FROM customers WHERE id = ? AND business_id = ?"),
                { id, businessId });
            // An id that is unknown or belongs to another business is left out of the map, so
            // callers must expect missing keys.
            if (!rows.isEmpty())
                names.insert(id, rows.first().at(0).toString());
        }
        return names;
    };
    auto task = m_database.job(std::move(job));
    co_return co_await task;
}

QCoro::Task<Result<std::optional<db::Customer>>> OrderRepository::dealer(QString customerId)
{
    // An unknown id is a success holding nullopt. The failure is passed on without a message of
    // its own, as in the other small lookups below.
    auto job = [customerId](
                   SqliteConnection &c) { return db::findRecordById<db::Customer>(c, customerId); };
    auto task = m_database.job(std::move(job));
    co_return co_await task;
}

QCoro::Task<Result<DeliveredOrder>> OrderRepository::deliveredOrder(QString orderId)
{
    auto job = [orderId](SqliteConnection &c) {
        DeliveredOrder out;
        const auto order = db::findRecordById<db::Order>(c, orderId);
        // Both fields are needed: the sale id leads to the lines, and the delivery time to the
        // rest order. Without either one the result stays in its default state.
        if (!order || !order->saleId || !order->deliveredAt)
            return out;
        out.lines = db::selectRecords<db::SaleItem>(c,
            QStringLiteral("\"sale_id\" = ? AND \"deleted_at\" IS NULL"), { *order->saleId },
            QStringLiteral("\"created_at\" ASC, rowid ASC"));
        // If the sale row cannot be found, the lines are still returned and the total keeps its
        // default.
        if (const auto sale = db::findRecordById<db::Sale>(c, *order->saleId))
            out.total = sale->totalAmount;
        // The rest was written in the delivery's transaction, at the delivery's moment.
        const auto candidates = db::selectRecords<db::Order>(c,
            QStringLiteral("\"business_id\" = ? AND \"customer_id\" = ? AND \"deleted_at\" IS "
                           "NULL AND \"created_at\" = (SELECT \"delivered_at\" FROM \"orders\" "
                           "WHERE \"id\" = ?)"),
            { order->businessId, order->customerId, order->id },
            QStringLiteral("\"created_at\" ASC, rowid ASC"));
        for (const db::Order &candidate : candidates)
            if (isRestOrderOf(candidate, *order)) {
                // The first candidate that isRestOrderOf accepts is taken; if none is, rest stays
                // unset.
                out.rest = candidate;
                break;
            }
        return out;
    };
    auto task = m_database.job(std::move(job));
    co_return co_await task;
}

QCoro::Task<Result<std::optional<db::Business>>> OrderRepository::business(QString businessId)
{
    auto job = [businessId](
                   SqliteConnection &c) { return db::findRecordById<db::Business>(c, businessId); };
    auto task = m_database.job(std::move(job));
    co_return co_await task;
}

QCoro::Task<Result<std::optional<db::Product>>> OrderRepository::product(QString productId)
{
    auto job = [productId](
                   SqliteConnection &c) { return db::findRecordById<db::Product>(c, productId); };
    auto task = m_database.job(std::move(job));
    co_return co_await task;
}

QCoro::Task<Result<std::optional<bool>>> OrderRepository::hasOpenVanDay(
    QString businessId, QString userId)
{
    auto job = [van = m_vanStock, businessId, userId](SqliteConnection &c) -> std::optional<bool> {
        // Three answers are possible: nullopt when no van stock is attached, otherwise true or
        // false for an open van day.
        if (!van)
            return std::nullopt;
        return van->hasOpenVanDay(c, businessId, userId);
    };
    auto task = m_database.job(std::move(job));
    co_return co_await task;
}

QCoro::Task<Result<std::optional<QString>>> OrderRepository::productIdOfBarcode(
    QString businessId, QString barcode)
{
    auto job = [businessId, barcode](SqliteConnection &c) -> std::optional<QString> {
        // Limited to one business, and deleted products are skipped, so a barcode left on a
        // deleted product does not match.
        const auto rows = c.query(QStringLiteral("SELECT id FROM products WHERE business_id = ? "
                                                 "AND barcode = ? AND deleted_at IS NULL LIMIT 1"),
            { businessId, barcode });
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first().at(0).toString();
    };
    auto task = m_database.job(std::move(job));
    co_return co_await task;
}

QCoro::Task<Result<QString>> OrderRepository::deliverOrder(DeliveryRequest request)
{
    // The signed-in user is read here, before the job is handed to the database. The clock goes in
    // as a pointer rather than a fixed time, so OrderDelivery reads it itself.
    auto job = [request, clock = &m_clock, ids = &m_ids, van = m_vanStock, user = m_signedInUser()](
                   SqliteConnection &c) {
        return OrderDelivery(c, *clock, *ids, van.get(), user).deliver(request);
    };
    // The refusal codes come from the delivery code and are given to both the transaction and
    // passOrMessage, so a refusal reaches the screen with its own text.
    auto task = m_database.transaction(
        std::move(job), { db::transactionFailure(), deliveryRefusalCodes() });
    auto result = co_await task;
    if (result.isFailure()) {
        co_return passOrMessage(Result<QString>(Failure(result.failure())), deliveryRefusalCodes(),
            QStringLiteral("❌ Sipariş teslim edilemedi: "),
            QStringLiteral("Teslim kaydedilemedi: {0}"));
    }
    auto reminders = m_reminders ? m_reminders : OrderReminderService::instance();
    // The delivery closed these reminders inside its transaction; their notifications go only now
    // that the sale is stored.
    reminders->cancelNotifications(result.value().closedReminders);
    co_return Success(result.value().saleId);
}

} // namespace kp
