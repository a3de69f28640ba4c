/*
 * Runs the van rules of VanStockWriter and the two sale deductions as database jobs and
 * transactions, and turns what they raise into a Result. A call captures its arguments by value,
 * builds a writer on the connection it is handed, awaits the outcome and then shapes the failure.
 * Van-day codes pass unchanged where vanCall keeps them, deductions keep only their message, and
 * getOpenVanDay logs and returns its failure as it is. A day must be opened before loadVan,
 * returnOrAdjust or closeVanDay can succeed.
 */
#include "features/field/van_stock_repository.h"

#include "core/log.h"
#include "core/process_wide.h"
#include "core/translation_service.h"

#include <utility>

namespace kp {

using db::SqliteConnection;

namespace {

// These two strings must equal the codes VanStockWriter raises in requireOpenDay and openDay. If
// one differs, that failure is reworded as a general write error and a screen can no longer
// recognise it.
const QString kNoOpenDay = QStringLiteral("no_open_van_day");
const QString kAlreadyOpen = QStringLiteral("van_day_already_open");

/// Failures raised on purpose with these codes reach the caller as they stand; a screen tells
/// "no van day" apart from a failed write by the code.
db::CallFailure vanCall()
{
    return { db::transactionFailure(), { kNoOpenDay, kAlreadyOpen } };
}

/// The result as it stands when it succeeded or failed with a kept code; any other failure
/// as one sentence with its reason (db::messageOnlyFailure).
template <typename T>
Result<T> answered(Result<T> result, const QString &logText, const QString &messageKey)
{
    // A failure without a code, or with another code, falls through to the rewording below, so a
    // new van code has to be added both here and in vanCall to reach the caller.
    if (result.isFailure()) {
        const auto &code = result.failure().code();
        if (code && (*code == kNoOpenDay || *code == kAlreadyOpen))
            return result;
    }
    return db::withMessageOnly(std::move(result), logText, messageKey);
}

/// A deduction logs its own failure and raises it as one sentence with the reason; it reaches
/// the caller as that sentence.
Result<> deductionAnswer(Result<> result)
{
    // The new failure is built from the text alone; a code on the old one is not passed on.
    if (result.isFailure())
        return Failure(AppFailure(db::failureText(result.failure())));
    return result;
}

} // namespace

// The clock and id source are kept as references and must outlive the repository. The repository
// must outlive its running calls, because their database lambdas capture this.
VanStockRepository::VanStockRepository(db::DatabaseHandle database, Clock &clock, IdSource &ids)
    : m_database(std::move(database))
    , m_clock(clock)
    , m_ids(ids)
{ }

std::shared_ptr<VanStockRepository> VanStockRepository::instance()
{
    return processWide<VanStockRepository>([] { return std::make_shared<VanStockRepository>(); });
}

// Callers already holding the earlier pointer keep using that repository; the new one is seen by
// later calls of instance().
void VanStockRepository::setInstance(std::shared_ptr<VanStockRepository> repository)
{
    processWideSlot<VanStockRepository>() = std::move(repository);
}

QCoro::Task<Result<std::optional<db::VanDay>>> VanStockRepository::getOpenVanDay(
    QString businessId, std::optional<QString> userId)
{
    auto task = m_database.job([this, businessId, userId](SqliteConnection &c) {
        return VanStockWriter(c, m_clock, m_ids).findOpenDay(businessId, userId);
    });
    auto result = co_await task;
    if (result.isFailure())
        logError(
            QStringLiteral("❌ Açık araç günü okunamadı: ") + db::failureText(result.failure()));
    co_return result;
}

QCoro::Task<Result<QString>> VanStockRepository::openVanDay(QString businessId, QString userId)
{
    // The check for an open day and the insert share one transaction, so a second opening cannot
    // slip in between them.
    auto task = m_database.transaction(
        [this, businessId, userId](SqliteConnection &c) {
            return VanStockWriter(c, m_clock, m_ids).openDay(businessId, userId);
        },
        vanCall());
    auto result = co_await task;
    if (result.isSuccess())
        logLine(QStringLiteral("🚚 Araç günü açıldı: ") + result.value());
    co_return answered(std::move(result), QStringLiteral("❌ Araç günü açılamadı: "),
        QStringLiteral("Araç günü açılamadı: {0}"));
}

QCoro::Task<Result<>> VanStockRepository::loadVan(
    QString businessId, QVector<VanLoadLine> lines, QString userId)
{
    // Answered before any database work, so an empty load reports the missing lines even when no
    // day is open.
    if (lines.isEmpty())
        co_return Failure(ValidationFailure(translate(QStringLiteral("Yüklenecek kalem yok"))));
    auto task = m_database.transaction(
        [this, businessId, lines, userId](SqliteConnection &c) {
            VanStockWriter writer(c, m_clock, m_ids);
            const db::VanDay day = writer.requireOpenDay(
                businessId, userId, translate(QStringLiteral("Önce araç gününü başlatın")));
            writer.writeMovement(day, lines, van_movement::load, userId);
        },
        vanCall());
    auto result = co_await task;
    co_return answered(std::move(result), QStringLiteral("❌ Araç hareketi yazılamadı: "),
        QStringLiteral("Araç stoğu güncellenemedi: {0}"));
}

QCoro::Task<Result<>> VanStockRepository::returnOrAdjust(
    QString businessId, bool damaged, QVector<VanLoadLine> lines, QString userId)
{
    auto task = m_database.transaction(
        [this, businessId, damaged, lines, userId](SqliteConnection &c) {
            VanStockWriter writer(c, m_clock, m_ids);
            const db::VanDay day = writer.requireOpenDay(
                businessId, userId, translate(QStringLiteral("Açık araç günü yok")));
            // Callers pass positive quantities in both cases. Three damaged pieces are stored as 3
            // with the notes "Hasarlı / fire (eksi)" and sum to adjusted -3; three returned pieces
            // sum to returned +3. Neither changes the shop's stock here, since the writer does
            // that only for loads.
            if (damaged)
                writer.writeMovement(day, lines, van_movement::adjust, userId,
                    { .notes = QStringLiteral("Hasarlı / fire"), .negative = true });
            else
                writer.writeMovement(day, lines, van_movement::returned, userId,
                    { .notes = QStringLiteral("Bayiden iade") });
        },
        vanCall());
    auto result = co_await task;
    co_return answered(std::move(result), QStringLiteral("❌ Araç hareketi yazılamadı: "),
        QStringLiteral("Araç stoğu güncellenemedi: {0}"));
}

QCoro::Task<Result<>> VanStockRepository::writeMovement(
    db::VanDay day, QVector<VanLoadLine> lines, QString type, QString userId, VanMovementMark mark)
{
    // The caller supplies the day, so no open day is searched for and no van-day code has to be
    // kept.
    auto task = m_database.transaction([this, day, lines, type, userId, mark](SqliteConnection &c) {
        VanStockWriter(c, m_clock, m_ids).writeMovement(day, lines, type, userId, mark);
    });
    auto result = co_await task;
    co_return answered(std::move(result), QStringLiteral("❌ Araç hareketi yazılamadı: "),
        QStringLiteral("Araç stoğu güncellenemedi: {0}"));
}

QCoro::Task<Result<>> VanStockRepository::deductForSale(
    QString businessId, QString orderId, QVector<VanSaleLine> lines, QString userId)
{
    auto task
        = m_database.transaction([this, businessId, orderId, lines, userId](SqliteConnection &c) {
              deductForSaleIn(c, businessId, orderId, lines, userId, m_clock, m_ids);
          });
    auto result = co_await task;
    // Using answered here would log the failure a second time and wrap another sentence around the
    // deduction's own.
    co_return deductionAnswer(std::move(result));
}

QCoro::Task<Result<>> VanStockRepository::deductForCashSale(
    QString businessId, QString saleId, QVector<SaleLineInput> lines, QString userId)
{
    auto task
        = m_database.transaction([this, businessId, saleId, lines, userId](SqliteConnection &c) {
              deductForCashSaleIn(c, businessId, saleId, lines, userId, m_clock, m_ids);
          });
    auto result = co_await task;
    co_return deductionAnswer(std::move(result));
}

QCoro::Task<Result<QVector<VanStockLine>>> VanStockRepository::vanStock(QString vanDayId)
{
    auto task = m_database.job([this, vanDayId](SqliteConnection &c) {
        return VanStockWriter(c, m_clock, m_ids).stock(vanDayId);
    });
    auto result = co_await task;
    co_return answered(std::move(result), QStringLiteral("❌ Araç stoğu okunamadı: "),
        QStringLiteral("Araç stoğu okunamadı: {0}"));
}

QCoro::Task<Result<QVector<VanStockLine>>> VanStockRepository::vanStockOfOpenDay(
    QString businessId, QString userId)
{
    // The day and its movements in one transaction, so a day closed in between is not read
    // half-way.
    auto task = m_database.transaction([this, businessId, userId](SqliteConnection &c) {
        VanStockWriter writer(c, m_clock, m_ids);
        const std::optional<db::VanDay> day = writer.findOpenDay(businessId, userId);
        // No open day is a success with an empty list, which vanLineCount turns into 0, whereas
        // countVanItems answers none in the same case.
        return day ? writer.stock(day->id) : QVector<VanStockLine>();
    });
    auto result = co_await task;
    co_return answered(std::move(result), QStringLiteral("❌ Araç stoğu okunamadı: "),
        QStringLiteral("Araç stoğu okunamadı: {0}"));
}

QCoro::Task<std::optional<int>> VanStockRepository::vanLineCount(QString businessId, QString userId)
{
    auto task = vanStockOfOpenDay(std::move(businessId), std::move(userId));
    const Result<QVector<VanStockLine>> stock = co_await task;
    if (stock.isFailure())
        co_return std::nullopt;
    co_return int(stock.value().size());
}

QCoro::Task<Result<VanDayCloseResult>> VanStockRepository::closeVanDay(
    QString businessId, VanCounts counts, QString userId)
{
    auto task = m_database.transaction(
        [this, businessId, counts, userId](SqliteConnection &c) {
            // If a later line has an invalid count, the adjustments and shop returns already
            // written for earlier lines are rolled back with it.
            return VanStockWriter(c, m_clock, m_ids).closeDay(businessId, counts, userId);
        },
        vanCall());
    auto result = co_await task;
    // Logged before the result is moved into answered; the second number is how many lines
    // differed, not a quantity.
    if (result.isSuccess())
        logLine(QStringLiteral("🚚 Araç günü kapatıldı: %1 (%2 fark)")
                    .arg(result.value().vanDayId)
                    .arg(result.value().differences.size()));
    co_return answered(std::move(result), QStringLiteral("❌ Araç günü kapatılamadı: "),
        QStringLiteral("Gün kapatılamadı: {0}"));
}

} // namespace kp
