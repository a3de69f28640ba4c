/*
 * Pins the form in which local rows go up to the server and the way server values come back down,
 * using the filled sample rows as input. A row passes from sampleRow through pushRowOrdered, where
 * key order and number spelling count, or pushRow, where only looked-up values count.
 * localValueFromServer, readServerTime and matchRowById are then tested on the return path.
 * Expected time texts are written for a process at UTC+3 and fail under another offset. The last
 * test checks the table lists that the earlier loops walk, so a table missing there would also be
 * missing from those loops.
 */
#include "sync/server_row_format.h"

#include "sample_rows.h"
#include "support/qstring_printing.h"
#include "sync/synced_tables.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::sync;
using kp::test::sampleBaseTime;
using kp::test::sampleRecord;
using kp::test::sampleRow;

namespace {

// Differs from the sample rows' own value, which is the text "business_id", so an assertion shows
// which of the two sources a key was filled from.
const QString runBusiness = QStringLiteral("run-business");

QString goldenDir()
{
    // KP_SOURCE_DIR must be a string literal macro, since it is joined to the adjacent literal at
    // compile time. The path therefore does not depend on the directory the tests start in.
    return QStringLiteral(KP_SOURCE_DIR "/tests/sync_format/golden");
}

// The ordered object is compared as text because a QJsonObject sorts its keys and would hide a
// change of order.
QString text(const db::OrderedJsonObject &o)
{
    return o.toJsonText();
}

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

} // namespace

// The server form of one sample row per table, byte for byte. The files were checked by hand
// against the key order the backend's tables expect. To refresh them after a deliberate change
// of the form, run this test once with KP_WRITE_GOLDEN=1 in the environment, then read the diff
// of tests/sync_format/golden/ before committing it.
TEST(ServerRowFormat, EveryUploadedTableMapsToItsGoldenForm)
{
    // Only the presence of the variable counts, so setting it to 0 also switches to writing.
    const bool write = qEnvironmentVariableIsSet("KP_WRITE_GOLDEN");
    QStringList mapped;
    // The empty type_identity argument carries only a type, from which the lambda deduces R. The
    // body runs once per record type.
    kp::test::forEachUploadedRecordType([&]<typename R>(std::type_identity<R>) {
        const QString table = QString::fromLatin1(R::tableName);
        mapped << table;
        // The final newline is part of the comparison, so a golden file saved without one fails.
        const QByteArray actual
            = text(pushRowOrdered(table, sampleRow<R>(), { runBusiness, true })).toUtf8() + '\n';
        QFile file(goldenDir() + QLatin1Char('/') + table + QStringLiteral(".json"));
        // Write mode compares no contents, but `mapped` is already filled, so the table list is
        // still checked after the loop.
        if (write) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << table;
            file.write(actual);
            return;
        }
        // A fatal assertion inside the lambda leaves only that call. The remaining tables are
        // still compared after one file turns out to be missing.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no golden file for " << table;
        EXPECT_EQ(QString::fromUtf8(actual), QString::fromUtf8(file.readAll())) << table;
    });
    // Sorting both lists makes this a check of membership, not order. It fails when a record type
    // is added without an upload entry, or the reverse, and when either list names a table twice.
    QStringList expected = uploadTableOrder();
    expected.sort();
    mapped.sort();
    EXPECT_EQ(mapped, expected);
}

TEST(ServerRowFormat, KeysOfTheFormAreTheKeysItListsAndNeverTheBookkeepingColumns)
{
    kp::test::forEachUploadedRecordType([&]<typename R>(std::type_identity<R>) {
        const QString table = QString::fromLatin1(R::tableName);
        // QStringList equality includes order, so serverKeys must list the keys in the sequence
        // the form emits them. The sample fills every column except deleted_at, so keys that are
        // sent only when set appear here too.
        EXPECT_EQ(pushRowOrdered(table, sampleRow<R>()).keys(), serverKeys(table)) << table;
        for (const char *bookkeeping :
            { "version", "server_updated_at", "last_synced_at", "needs_sync" }) {
            EXPECT_FALSE(serverKeys(table).contains(QLatin1String(bookkeeping))) << table;
        }
    });
}

// The backend must hold a column for every key the upload sends, or its upsert fails.
TEST(ServerRowFormat, EveryKeyIsAColumnOfTheBackendTable)
{
    QFile sql(QStringLiteral(KP_SOURCE_DIR "/server/sql/002_tables.sql"));
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
    const QString source = QString::fromUtf8(sql.readAll());
    for (const QString &table : uploadTableOrder()) {
        // The lazy group stops at the first line that begins with ");", and the dot option lets it
        // run across line breaks. The SQL must spell the statement exactly as "CREATE TABLE name
        // (" with single spaces, or nothing matches.
        const QRegularExpression tableRe(
            QStringLiteral("CREATE TABLE %1 \\((.*?)\\n\\);").arg(table),
            QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = tableRe.match(source);
        // Here the assertion is in the test body itself, so one unmatched table ends the whole
        // test.
        ASSERT_TRUE(m.hasMatch()) << table;
        QStringList columns;
        // The first word of each line counts as a column name, so every column needs its own line.
        // Constraint or comment lines add words that do no harm, because the check runs one way:
        // each key must be found, while extra entries are ignored.
        for (const QString &line : m.captured(1).split(QLatin1Char('\n'))) {
            const QString first = line.trimmed().section(QLatin1Char(' '), 0, 0);
            if (!first.isEmpty())
                columns << first;
        }
        for (const QString &key : serverKeys(table))
            EXPECT_TRUE(columns.contains(key)) << table << "." << key;
    }
}

TEST(ServerRowFormat, DeletedAtIsAlwaysPresentNullWhileLiveAndTheUtcInstantOnceDeleted)
{
    // The sample leaves deleted_at null, so this record is live as it stands, and the copy differs
    // from it only in the deletion time.
    db::Sale live = sampleRecord<db::Sale>();
    db::Sale deleted = live;
    deleted.deletedAt = local(2025, 2, 1, 10, 30);

    const db::OrderedJsonObject liveForm
        = pushRowOrdered(QStringLiteral("sales"), db::rowColumns(live, false));
    // Presence is asserted separately from null, so that a key left out cannot pass for a key sent
    // as null.
    ASSERT_TRUE(liveForm.contains(QStringLiteral("deleted_at")));
    EXPECT_TRUE(liveForm.value(QStringLiteral("deleted_at")).isNull());
    EXPECT_EQ(liveForm.keys().last(), QStringLiteral("deleted_at"));

    const db::OrderedJsonObject deletedForm
        = pushRowOrdered(QStringLiteral("sales"), db::rowColumns(deleted, false));
    // 10:30 local minus three hours gives 07:30 UTC, with the milliseconds written even when they
    // are zero.
    EXPECT_EQ(deletedForm.value(QStringLiteral("deleted_at")).toString(),
        QStringLiteral("2025-02-01T07:30:00.000Z"));
}

TEST(ServerRowFormat, AnAssigneeIsSentOnlyWhenSetAndThenLast)
{
    db::Customer withOne = sampleRecord<db::Customer>();
    withOne.assignedUserId = QStringLiteral("staff-7");
    // Copying first keeps every other column equal, so the difference between the two forms comes
    // from the assignee alone.
    db::Customer without = withOne;
    without.assignedUserId.reset();

    const QStringList withKeys
        = pushRowOrdered(QStringLiteral("customers"), db::rowColumns(withOne, false)).keys();
    EXPECT_EQ(withKeys.last(), QStringLiteral("assigned_user_id"));
    // Places deleted_at directly before the assignee: the optional key is appended after the fixed
    // ones and does not push into their order.
    EXPECT_EQ(withKeys.at(withKeys.size() - 2), QStringLiteral("deleted_at"));
    EXPECT_EQ(pushRow(QStringLiteral("customers"), db::rowColumns(withOne, false))
                  .value(QStringLiteral("assigned_user_id")),
        QJsonValue(QStringLiteral("staff-7")));

    const db::OrderedJsonObject withoutForm
        = pushRowOrdered(QStringLiteral("customers"), db::rowColumns(without, false));
    // An unset assignee leaves the key out altogether, unlike deleted_at, which goes up as null.
    EXPECT_FALSE(withoutForm.contains(QStringLiteral("assigned_user_id")));
    EXPECT_EQ(withoutForm.keys().last(), QStringLiteral("deleted_at"));
}

// At UTC+3 a visit at 09:00 local goes out as the shop's wall clock, its stamps as UTC.
TEST(ServerRowFormat, VisitDateIsLocalWallClockWhileTheStampsOfTheSameRowAreUtc)
{
    // Stops early under another offset, where the fixed UTC texts below would fail for a reason
    // unrelated to the mapping.
    ASSERT_EQ(QDateTime::currentDateTime().offsetFromUtc(), 3 * 3600) << "the tests run at UTC+3";
    db::RouteVisit visit = sampleRecord<db::RouteVisit>();
    visit.visitDate = local(2025, 1, 31, 9, 0);
    visit.updatedAt = local(2025, 1, 31, 9, 0);
    // Half past midnight is chosen so that the conversion also changes the date: 00:30 on the 31st
    // minus three hours is 21:30 on the 30th.
    visit.createdAt = local(2025, 1, 31, 0, 30);
    const db::OrderedJsonObject form
        = pushRowOrdered(QStringLiteral("route_visits"), db::rowColumns(visit, false));
    // The wall clock text has no trailing Z. With one, the same digits would name an instant three
    // hours later than the visit.
    EXPECT_EQ(form.value(QStringLiteral("visit_date")).toString(),
        QStringLiteral("2025-01-31T09:00:00.000"));
    EXPECT_EQ(form.value(QStringLiteral("updated_at")).toString(),
        QStringLiteral("2025-01-31T06:00:00.000Z"));
    EXPECT_EQ(form.value(QStringLiteral("created_at")).toString(),
        QStringLiteral("2025-01-30T21:30:00.000Z"));
}

TEST(ServerRowFormat, BooleansIntegersAndRealsKeepTheirJsonKinds)
{
    db::Note note = sampleRecord<db::Note>();
    note.isPinned = true;
    note.isActive = false;
    db::Category category = sampleRecord<db::Category>();
    category.sortOrder = 3;
    db::Product product = sampleRecord<db::Product>();
    product.unitsPerBox = 24;
    product.salePrice = 12.0;
    // Cleared explicitly because the sample gives this column a number, and the null case needs it
    // empty.
    product.discountPrice.reset();

    struct Case
    {
        const char *table;
        db::ColumnValues row;
        // Matched as a substring of the JSON text, so the spelling is tested and not just the
        // value: 12.0 must not shrink to 12. The closing comma ends the number, so "3," cannot
        // match the start of 30.
        const char *expectedFragment;
    };
    const Case cases[] = {
        { "notes", db::rowColumns(note, false), "\"is_pinned\":true,\"is_active\":false," },
        { "categories", db::rowColumns(category, false), "\"sort_order\":3," },
        { "products", db::rowColumns(product, false), "\"units_per_box\":24," },
        { "products", db::rowColumns(product, false), "\"sale_price\":12.0," },
        { "products", db::rowColumns(product, false), "\"discount_price\":null," },
    };
    for (const Case &c : cases) {
        const QString json = text(pushRowOrdered(QLatin1String(c.table), c.row));
        EXPECT_TRUE(json.contains(QLatin1String(c.expectedFragment)))
            << c.table << " " << c.expectedFragment << " in " << json;
    }
}

TEST(ServerRowFormat, OcrCorrectionsHaveTenKeysWithTheirStampsInUtc)
{
    db::OcrCorrection row = sampleRecord<db::OcrCorrection>();
    row.updatedAt = local(2025, 3, 1, 12, 0, 5);
    row.createdAt = local(2025, 2, 28, 23, 59, 59);
    // Set so that the exact key list below also proves that a deletion time adds no key for this
    // table, even when the row is deleted.
    row.deletedAt = local(2025, 3, 2, 0, 0);
    const db::OrderedJsonObject form
        = pushRowOrdered(QStringLiteral("ocr_corrections"), db::rowColumns(row, false));
    EXPECT_EQ(form.keys(),
        QStringList({ "id", "user_id", "business_id", "ocr_text", "ai_parsed", "user_corrected",
            "product_category", "usage_count", "updated_at", "created_at" }));
    EXPECT_EQ(form.value(QStringLiteral("updated_at")).toString(),
        QStringLiteral("2025-03-01T09:00:05.000Z"));
    EXPECT_EQ(form.value(QStringLiteral("created_at")).toString(),
        QStringLiteral("2025-02-28T20:59:59.000Z"));
}

TEST(ServerRowFormat, PurchasePriceAndTheRunBusinessFollowTheOptions)
{
    struct Case
    {
        const char *table;
        PushOptions options;
        const char *key;
        QJsonValue expected; // Undefined: the key is missing
    };
    // The 8.0 is the sample value of purchase_price: it stands at position 8 of its catalogue, and
    // even positions give the bare number. Moving a product column in front of it changes this
    // expectation.
    const Case cases[] = {
        { "products", { {}, true }, "purchase_price", QJsonValue(8.0) },
        { "products", { {}, false }, "purchase_price", QJsonValue(QJsonValue::Undefined) },
        { "sale_items", { runBusiness, true }, "business_id", QJsonValue(runBusiness) },
        { "payments", { runBusiness, true }, "business_id", QJsonValue(runBusiness) },
        // Without a run business the row's own id goes up.
        { "sale_items", { {}, true }, "business_id", QJsonValue(QStringLiteral("business_id")) },
        // Only sale_items and payments take the run's business.
        { "sales", { runBusiness, true }, "business_id",
            QJsonValue(QStringLiteral("business_id")) },
    };
    for (const Case &c : cases) {
        const QString table = QLatin1String(c.table);
        db::ColumnValues row;
        // Turns a table name known only at run time into a record type by visiting them all. Only
        // the matching type fills the row; with an unknown name it would stay empty.
        kp::test::forEachUploadedRecordType([&]<typename R>(std::type_identity<R>) {
            if (table == QLatin1String(R::tableName))
                row = sampleRow<R>();
        });
        const QJsonObject form = pushRow(table, row, c.options);
        // QJsonObject::value gives Undefined for an absent key, which is how the case without the
        // purchase price tells a left-out key from a null one.
        EXPECT_EQ(form.value(QLatin1String(c.key)), c.expected) << c.table << "." << c.key;
        // serverKeys takes no options, so it still lists purchase_price when the options drop it.
        // It names the keys a form may hold, not those of one particular push.
        EXPECT_EQ(serverKeys(table).contains(QLatin1String(c.key)), true);
    }
}

TEST(ServerRowFormat, ATableThatIsNotUploadedHasNoForm)
{
    // "Sales" shows that the lookup is case-sensitive, and the empty name must behave like any
    // other unknown one.
    for (const char *table :
        { "business_members", "action_queue", "sync_conflicts", "Sales", "" }) {
        EXPECT_TRUE(serverKeys(QLatin1String(table)).isEmpty()) << table;
        // A filled sales row is passed in, so the empty result can only come from the table name
        // and not from missing data.
        EXPECT_EQ(pushRowOrdered(QLatin1String(table), sampleRow<db::Sale>()).size(), 0) << table;
        EXPECT_EQ(uploadedTableInfo(QLatin1String(table)), nullptr) << table;
    }
}

TEST(ServerTime, UpwardTextIsUtcWithMilliseconds)
{
    EXPECT_EQ(
        toServerTime(local(2025, 1, 31, 12, 15, 2)), QStringLiteral("2025-01-31T09:15:02.000Z"));
    // 45 milliseconds must be padded to "045". Written as ".45" they would read as 450.
    EXPECT_EQ(toServerTime(QDateTime(QDate(2025, 1, 31), QTime(9, 15, 2, 45), QTimeZone::utc())),
        QStringLiteral("2025-01-31T09:15:02.045Z"));
    // The same local moment is given to both functions: in UTC it falls in the previous year, at
    // 22:00 on 31 December, while the wall clock form keeps 1 January 01:00.
    EXPECT_EQ(toServerTime(local(2025, 1, 1, 1, 0)), QStringLiteral("2024-12-31T22:00:00.000Z"));
    EXPECT_EQ(
        toServerLocalTime(local(2025, 1, 1, 1, 0)), QStringLiteral("2025-01-01T01:00:00.000"));
}

TEST(ServerTime, UpwardTextMatchesTheIsoPatternAcrossDaysAndYears)
{
    // Around the epoch (negative milliseconds too), leap days, the ends of a day and of a year,
    // and the far years a typed date may hold.
    const QList<qint64> instants { 0, -1, -86'400'000, -86'400'001, 1, 86'399'999, 951'782'400'000,
        1'709'251'199'999, 1'735'689'599'999, 1'735'689'600'000, -62'135'596'800'000,
        253'402'300'799'999, 4'102'444'800'123 };
    // Among the values, -86'400'001 is one millisecond before 1969-12-31 and must give
    // 23:59:59.999 on the 30th, which catches division that rounds towards zero. The largest is
    // the last millisecond of 9999.
    for (const qint64 ms : instants) {
        SCOPED_TRACE(ms);
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
        const QString expected = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'"));
        EXPECT_EQ(toServerTime(utc), expected);
        // The local form must give the same text as the UTC one. At UTC+3 the last instant of 9999
        // already lies in year 10000 locally, so the year has to be taken after the conversion.
        EXPECT_EQ(toServerTime(utc.toLocalTime()), expected);
    }
    // A literal checked apart from the loop, whose expectations all come from QDateTime's own
    // formatter.
    EXPECT_EQ(toServerTime(QDateTime::fromMSecsSinceEpoch(-1, QTimeZone::utc())),
        QStringLiteral("1969-12-31T23:59:59.999Z"));
    // An invalid time has to match what QDateTime itself prints for one, which is an empty string.
    EXPECT_EQ(toServerTime(QDateTime()),
        QDateTime().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'")));
}

TEST(ServerTime, ReadingALooseValue)
{
    const QDateTime instant = QDateTime(QDate(2025, 1, 31), QTime(9, 15, 2), QTimeZone::utc());
    // The server text below has six fraction digits, .123456, and the expected value keeps the
    // first three.
    const QDateTime withMs = instant.addMSecs(123);
    struct Case
    {
        const char *what;
        QJsonValue value;
        std::optional<QDateTime> expected;
    };
    // Several cases name one instant: 12:15:02 at +03:00, or with no zone in this process, is
    // 09:15:02 UTC. The limit is judged in UTC, so 9999-12-31 23:30 at -01:00 is refused because
    // it becomes 00:30 in year 10000. 253402300800000 is the first millisecond past that limit.
    const Case cases[] = {
        { "null", QJsonValue(QJsonValue::Null), std::nullopt },
        { "missing", QJsonValue(QJsonValue::Undefined), std::nullopt },
        { "boolean", QJsonValue(true), std::nullopt },
        { "not a date", QJsonValue(QStringLiteral("yarın")), std::nullopt },
        { "empty text", QJsonValue(QString()), std::nullopt },
        { "month 13", QJsonValue(QStringLiteral("2025-13-01T00:00:00Z")), std::nullopt },
        { "Z", QJsonValue(QStringLiteral("2025-01-31T09:15:02.000Z")), instant },
        { "offset", QJsonValue(QStringLiteral("2025-01-31T12:15:02+03:00")), instant },
        { "server microseconds", QJsonValue(QStringLiteral("2025-01-31T09:15:02.123456+00:00")),
            withMs },
        { "no designator is local", QJsonValue(QStringLiteral("2025-01-31T12:15:02")), instant },
        { "offset without a colon", QJsonValue(QStringLiteral("2025-01-31T12:15:02+0300")),
            instant },
        { "a blank for the T", QJsonValue(QStringLiteral("2025-01-31 09:15:02Z")), instant },
        { "an offset no zone has", QJsonValue(QStringLiteral("2025-01-31T09:15:02+15:00")),
            std::nullopt },
        { "integer milliseconds", QJsonValue(qint64(instant.toMSecsSinceEpoch())), instant },
        { "epoch", QJsonValue(0), QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()) },
        { "fractional number", QJsonValue(1.5), std::nullopt },
        { "number beyond any date", QJsonValue(1e300), std::nullopt },
        { "object", QJsonValue(QJsonObject()), std::nullopt },
        // Past the year 9999 in UTC no server time text holds it: it would go back as another.
        { "the last moment of 9999", QJsonValue(QStringLiteral("9999-12-31T23:59:59.999Z")),
            QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc()) },
        { "9999 with an offset that reaches 10000",
            QJsonValue(QStringLiteral("9999-12-31T23:30:00-01:00")), std::nullopt },
        { "milliseconds in the year 10000", QJsonValue(qint64(253402300800000)), std::nullopt },
    };
    for (const Case &c : cases) {
        const std::optional<QDateTime> read = readServerTime(c.value);
        // Fatal, because the lines below dereference both optionals once a value was read.
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.what;
        if (read) {
            EXPECT_EQ(read->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch()) << c.what;
            // What is read goes back as the text of the same instant.
            EXPECT_EQ(readServerTime(QJsonValue(toServerTime(*read)))->toMSecsSinceEpoch(),
                read->toMSecsSinceEpoch())
                << c.what;
        }
    }
}

TEST(ServerTime, AnIntegerGivesALocalTimeAndATimeIsReturnedUnchanged)
{
    // 2025-01-01T00:00:00Z
    const std::optional<QDateTime> fromMs = readServerTime(QJsonValue(qint64(1735689600000)));
    ASSERT_TRUE(fromMs);
    // The integer names a UTC instant, yet the result is expressed in local time: midnight UTC
    // shows as 03:00.
    EXPECT_EQ(fromMs->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(fromMs->toString(Qt::ISODate), QStringLiteral("2025-01-01T03:00:00"));

    const QDateTime utc = QDateTime(QDate(2025, 5, 1), QTime(8, 0), QTimeZone::utc());
    const std::optional<QDateTime> same = readServerTime(QVariant(utc));
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, utc);
    // Checked separately because QDateTime equality compares instants and would accept a result
    // converted to local time.
    EXPECT_EQ(same->timeSpec(), utc.timeSpec());
    EXPECT_FALSE(readServerTime(QVariant(QDateTime())));
    EXPECT_FALSE(readServerTime(QVariant(true)));
    // Zero is a real time, the epoch, and must not be taken for a missing value.
    EXPECT_EQ(readServerTime(QVariant(qint64(0)))->toMSecsSinceEpoch(), 0);
}

TEST(ServerValues, AServerValueBecomesThePlainValueOfTheLocalColumn)
{
    const db::TableInfo &visits = db::RouteVisit::table();
    const db::TableInfo &products = db::Product::table();
    // The column lookups are dereferenced at once, so every name used here must exist in its
    // table's catalogue.
    const db::ColumnDef &name = *products.column("name");
    const db::ColumnDef &unitsPerBox = *products.column("units_per_box");
    const db::ColumnDef &price = *products.column("sale_price");
    const db::ColumnDef &active = *products.column("is_active");
    const db::ColumnDef &updatedAt = *visits.column("updated_at");
    const db::ColumnDef &visitDate = *visits.column("visit_date");
    const QDateTime nineLocal = local(2025, 1, 31, 9, 0);

    struct Case
    {
        const char *what;
        const db::ColumnDef &column;
        QJsonValue value;
        bool ok;
        QVariant expected;
    };
    // JSON has one number type, so 24.0 fits an integer column while 2.5 does not, and 1e19
    // exceeds the signed 64-bit maximum of about 9.22e18. The stamp 06:00Z becomes 09:00 local,
    // but a visit date keeps its written 09:00 even when +00:00 follows it. Null succeeds with an
    // empty value, so `ok` is what separates it from a refusal.
    const Case cases[] = {
        { "text", name, QJsonValue(QStringLiteral("Çay")), true, QStringLiteral("Çay") },
        { "null", name, QJsonValue(QJsonValue::Null), true, QVariant() },
        { "number in text", name, QJsonValue(5), false, QVariant() },
        { "integer", unitsPerBox, QJsonValue(24), true, qint64(24) },
        { "whole real as integer", unitsPerBox, QJsonValue(24.0), true, qint64(24) },
        { "fraction in integer", unitsPerBox, QJsonValue(2.5), false, QVariant() },
        { "beyond 64 bits", unitsPerBox, QJsonValue(1e19), false, QVariant() },
        { "real", price, QJsonValue(12.5), true, 12.5 },
        { "integer as real", price, QJsonValue(12), true, 12.0 },
        { "text in real", price, QJsonValue(QStringLiteral("12")), false, QVariant() },
        { "boolean", active, QJsonValue(false), true, false },
        { "1 in boolean", active, QJsonValue(1), false, QVariant() },
        { "UTC stamp", updatedAt, QJsonValue(QStringLiteral("2025-01-31T06:00:00.000Z")), true,
            nineLocal },
        { "bad stamp", updatedAt, QJsonValue(QStringLiteral("dün")), false, QVariant() },
        { "visit date as sent", visitDate, QJsonValue(QStringLiteral("2025-01-31T09:00:00.000")),
            true, nineLocal },
        { "visit date with a zone added", visitDate,
            QJsonValue(QStringLiteral("2025-01-31T09:00:00+00:00")), true, nineLocal },
    };
    for (const Case &c : cases) {
        // Starts as the opposite of the expected result, so a call that never writes the flag
        // fails in both directions.
        bool ok = !c.ok;
        const QVariant value = localValueFromServer(c.column, c.value, &ok);
        EXPECT_EQ(ok, c.ok) << c.what;
        // Times are compared by instant, which leaves open the zone in which the returned value is
        // expressed.
        if (c.expected.metaType().id() == QMetaType::QDateTime) {
            ASSERT_EQ(value.metaType().id(), QMetaType::QDateTime) << c.what;
            EXPECT_EQ(
                value.toDateTime().toMSecsSinceEpoch(), c.expected.toDateTime().toMSecsSinceEpoch())
                << c.what;
        } else {
            EXPECT_EQ(value, c.expected) << c.what;
            // QVariant equality converts between number types, so qint64 24 and double 24.0 would
            // pass as equal. The type has to be compared on its own.
            EXPECT_EQ(value.metaType(), c.expected.metaType()) << c.what;
        }
    }
}

// What the upload sends comes back as the same local values.
TEST(ServerValues, EveryColumnOfTheServerFormReadsBackAsTheStoredValue)
{
    kp::test::forEachUploadedRecordType([&]<typename R>(std::type_identity<R>) {
        const QString table = QString::fromLatin1(R::tableName);
        const db::ColumnValues row = sampleRow<R>();
        const QJsonObject form = pushRow(table, row);
        // Only keys that were sent are walked; local columns left out of the form are not covered
        // here.
        for (const QString &key : form.keys()) {
            const db::ColumnDef *column = R::table().column(key);
            // Every server key must also be a local column name, since the key itself is used to
            // look up both the column and the stored value.
            ASSERT_NE(column, nullptr) << table << "." << key;
            bool ok = false;
            const QVariant back = localValueFromServer(*column, form.value(key), &ok);
            EXPECT_TRUE(ok) << table << "." << key;
            // toBinding puts the value read back into the form used for binding, so both sides are
            // compared in one representation.
            EXPECT_EQ(db::toBinding(column->kind, back), row.find(key)->binding())
                << table << "." << key;
        }
    });
}

TEST(ServerValues, ARowMatchesByItsIdTextOnly)
{
    struct Case
    {
        const char *what;
        QJsonObject row;
        std::optional<QString> expected;
    };
    // Only a non-empty string identifies a row. The number 7 is not turned into "7", and an empty
    // id counts as none, so it cannot match a row.
    const Case cases[] = {
        { "id text", QJsonObject { { "id", "c-1" }, { "name", "Ayşe" } }, QStringLiteral("c-1") },
        { "no id", QJsonObject { { "name", "Ayşe" } }, std::nullopt },
        { "null id", QJsonObject { { "id", QJsonValue::Null } }, std::nullopt },
        { "number id", QJsonObject { { "id", 7 } }, std::nullopt },
        { "empty id", QJsonObject { { "id", "" } }, std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(matchRowById(c.row), c.expected) << c.what;
}

TEST(SyncedTables, TheThreeOrdersWalkTheSame22Tables)
{
    // Local copies, because they are sorted below. The position checks must come before the sort,
    // which destroys the order they test.
    QStringList upload = uploadTableOrder();
    QStringList unsynced = unsyncedCountOrder();
    QStringList backup = backupCountOrder();
    EXPECT_EQ(upload.size(), 22);
    EXPECT_EQ(upload.first(), QStringLiteral("businesses"));
    // The index counts from zero, so this is the twelfth table to be uploaded.
    EXPECT_EQ(upload.indexOf(QStringLiteral("route_visits")), 11);
    EXPECT_EQ(unsynced.at(4), QStringLiteral("suppliers"));
    EXPECT_EQ(backup.last(), QStringLiteral("ocr_corrections"));
    upload.sort();
    unsynced.sort();
    backup.sort();
    EXPECT_EQ(upload, unsynced);
    EXPECT_EQ(upload, backup);
    // removeDuplicates returns how many entries it removed. As the sorted lists were just compared
    // with this one, zero here means that the other two hold no duplicates either.
    EXPECT_EQ(upload.removeDuplicates(), 0);
    EXPECT_TRUE(isUploadedTable(QStringLiteral("sale_items")));
    EXPECT_FALSE(isUploadedTable(QStringLiteral("business_members")));
    EXPECT_FALSE(isUploadedTable(QStringLiteral("SALES")));
}
