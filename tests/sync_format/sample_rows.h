#pragma once

// Sample rows of the 22 uploaded tables for the server-form tests: every column filled from
// its catalogue position, so a key's value shows where the column stands in the catalogue:
//   text      the column name ("name", "business_id")
//   integer   the position
//   real      the position, + 0.25 at odd positions (whole reals show as 12.0)
//   boolean   true at even positions
//   time      2025-01-31 09:00 local + position minutes
//   deleted_at stays null (a live row).
// The test process runs at UTC+3 (zone_of_tests.cpp), so local and UTC times differ.

#include "database/record_statements.h"
#include "database/rows/records.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <tuple>
#include <type_traits>

namespace kp::test {

using UploadedRecordTypes = std::tuple<db::Business, db::Category, db::Product, db::Customer,
    db::Sale, db::SaleItem, db::Order, db::OrderItem, db::Reminder, db::VanDay, db::VanMovement,
    db::RouteVisit, db::Credit, db::Payment, db::StockMovement, db::Note, db::Supplier, db::Invoice,
    db::OcrCorrection, db::SupplierPayment, db::DailyIncome, db::Expense>;

/// Calls f(std::type_identity<R>{}) for the row record of each uploaded table.
template <typename F> void forEachUploadedRecordType(F &&f)
{
    std::apply(
        [&](const auto &...records) {
            (f(std::type_identity<std::decay_t<decltype(records)>> {}), ...);
        },
        UploadedRecordTypes {});
}

inline QDateTime sampleBaseTime()
{
    return QDateTime(QDate(2025, 1, 31), QTime(9, 0), Qt::LocalTime);
}

/// The stored value of the sample row at catalogue position `i`.
inline QVariant sampleStoredValue(const db::ColumnDef &c, int i)
{
    if (QLatin1String(c.name) == QLatin1String("deleted_at"))
        return {};
    switch (c.kind) {
    case db::ColumnKind::Text:
        return QString::fromLatin1(c.name);
    case db::ColumnKind::Integer:
        return qint64(i);
    case db::ColumnKind::Real:
        return i % 2 ? i + 0.25 : double(i);
    case db::ColumnKind::Boolean:
        return qint64(i % 2 == 0 ? 1 : 0);
    case db::ColumnKind::DateTime:
        return qint64(sampleBaseTime().toSecsSinceEpoch() + 60 * i);
    }
    return {};
}

template <typename R> R sampleRecord()
{
    R r;
    int i = 0;
    R::forEachColumn(r, [&](const db::ColumnDef &c, auto &field) {
        db::readField(field, sampleStoredValue(c, i++), c, R::tableName);
    });
    return r;
}

template <typename R> db::ColumnValues sampleRow()
{
    return db::rowColumns(sampleRecord<R>(), false);
}

} // namespace kp::test
