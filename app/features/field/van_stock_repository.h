#pragma once

// The van of a field member: a van day opened in the morning, goods loaded into it, sold from
// it, given back by dealers, and counted in the evening when the day closes. The stock is
// summed from the day's movements on every read (VanStockWriter); this repository runs each
// operation as one transaction of the database thread and answers a Result, never throwing.
//
//   auto opened = co_await repository.openVanDay(businessId, userId);
//   auto loaded = co_await repository.loadVan(businessId, lines, userId);
//   auto closed = co_await repository.closeVanDay(businessId, counts, userId);
//
// The user is the member whose van it is: the signed-in user, or the business's own user when
// nobody is signed in. An order delivery and a cash sale deduct inside their own transaction
// through van_sale_deduction.h; deductForSale here is the same rule as a transaction of its own.

#include "core/clock.h"
#include "core/result.h"
#include "features/field/van_sale_deduction.h"
#include "features/field/van_stock_lines.h"
#include "features/field/van_stock_writer.h"

#include "database/database_handle.h"
#include "database/rows/records.h"

#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kp {

class VanStockRepository
{
public:
    explicit VanStockRepository(db::DatabaseHandle database = {}, Clock &clock = Clock::system(),
        IdSource &ids = IdSource::system());

    /// The process-wide repository.
    static std::shared_ptr<VanStockRepository> instance();
    /// Replaces the process-wide repository (tests); none makes the next instance() anew.
    static void setInstance(std::shared_ptr<VanStockRepository> repository);

    /// The newest open day of the business, of the user when one is given (any member's
    /// without). A failed read is logged and answered as a failure: the delivery sheet takes
    /// it as "open", so its notice about a missing van day does not show wrongly.
    QCoro::Task<Result<std::optional<db::VanDay>>> getOpenVanDay(
        QString businessId, std::optional<QString> userId);
    /// Opens a day and answers its id; "Zaten açık bir araç günü var" (van_day_already_open)
    /// while one is open, "Araç günü açılamadı: {0}" on any other failure.
    QCoro::Task<Result<QString>> openVanDay(QString businessId, QString userId);
    /// Loads goods onto the open day. "Yüklenecek kalem yok" (validation) without lines,
    /// "Önce araç gününü başlatın" (no_open_van_day) without an open day, else as
    /// writeMovement.
    QCoro::Task<Result<>> loadVan(QString businessId, QVector<VanLoadLine> lines, QString userId);
    /// Goods a dealer gives back ("Bayiden iade", into the van) or damaged goods ("Hasarlı /
    /// fire", out of it). "Açık araç günü yok" (no_open_van_day) without an open day; no lines
    /// write nothing and succeed.
    QCoro::Task<Result<>> returnOrAdjust(
        QString businessId, bool damaged, QVector<VanLoadLine> lines, QString userId);
    /// One movement row per line on the day, all or none: "Araç stoğu güncellenemedi: {0}" with
    /// the reason when any line is refused or the write fails.
    QCoro::Task<Result<>> writeMovement(db::VanDay day, QVector<VanLoadLine> lines, QString type,
        QString userId, VanMovementMark mark = {});
    /// deductForSaleIn as a transaction of its own; its failure is the deduction's.
    QCoro::Task<Result<>> deductForSale(
        QString businessId, QString orderId, QVector<VanSaleLine> lines, QString userId);
    /// deductForCashSaleIn as a transaction of its own.
    QCoro::Task<Result<>> deductForCashSale(
        QString businessId, QString saleId, QVector<SaleLineInput> lines, QString userId);

    /// The day's stock, largest remaining first; "Araç stoğu okunamadı: {0}" on failure.
    QCoro::Task<Result<QVector<VanStockLine>>> vanStock(QString vanDayId);
    /// The open day's stock, read in one go with the day; the empty list without an open day.
    QCoro::Task<Result<QVector<VanStockLine>>> vanStockOfOpenDay(
        QString businessId, QString userId);
    /// The number of lines of vanStockOfOpenDay (0 without an open day); none when it failed.
    QCoro::Task<std::optional<int>> vanLineCount(QString businessId, QString userId);
    /// Counts and closes the open day (VanStockWriter::closeDay). "Açık araç günü yok"
    /// (no_open_van_day) without an open day, "Gün kapatılamadı: {0}" on any other failure;
    /// nothing is kept of a failed close.
    QCoro::Task<Result<VanDayCloseResult>> closeVanDay(
        QString businessId, VanCounts counts, QString userId);

private:
    db::DatabaseHandle m_database;
    Clock &m_clock;
    IdSource &m_ids;
};

} // namespace kp
