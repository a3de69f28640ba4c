// The schema against the app's column catalogue, the change stamps under concurrent writers,
// the migrations' version rules, the team procedures and the token rules.

#include "backend_fixture.h"

#include "database/schema_catalogue.h"
#include "migrations.h"
#include "rest_query.h"
#include "tokens.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <thread>

using namespace kpb;
using namespace kpb::test;

namespace {

// serverTypes holds the type names that fit the column, spelled as PostgreSQL's format_type writes
// them; matching one of them is enough.
struct AppColumn
{
    QString table;
    QString column;
    QStringList serverTypes;
};

// Turns one catalogue entry into an AppColumn initialiser, with the closing comma that joins it to
// the next. It reads a variable named currentTable from the place of use and passes the type's
// name as text; req, field and def are ignored.
#define KP_APP_COLUMN(req, type, field, name, def)                                                 \
    { currentTable, QStringLiteral(name), typesOf(#type) },

// Letters N are removed first, so TextN and Text give the same list. Whether a column may be null
// is therefore not checked here.
QStringList typesOf(const char *kind)
{
    const QString k = QString::fromLatin1(kind).remove(QLatin1Char('N'));
    if (k == QStringLiteral("Text"))
        return { QStringLiteral("text") };
    if (k == QStringLiteral("Real"))
        return { QStringLiteral("numeric"), QStringLiteral("double precision") };
    if (k == QStringLiteral("Int"))
        return { QStringLiteral("bigint"), QStringLiteral("integer") };
    if (k == QStringLiteral("Bool"))
        return { QStringLiteral("boolean") };
    // Kinds not named above are taken as timestamps. A new kind in the catalogue needs its own
    // branch, or its columns are compared with the wrong types.
    return { QStringLiteral("timestamp with time zone"),
        QStringLiteral("timestamp without time zone") };
}

// Every column of every table the app uploads or downloads, as the app's catalogue lists them.
QList<AppColumn> syncedAppColumns()
{
    QList<AppColumn> out;
    // The column macro refers to this name, so it has to be declared here and set before each
    // table's list is built.
    QString currentTable;
// COLUMNS is itself a macro that applies its argument to each column of the table, so the list
// comes straight from the catalogue. NAME must be a string literal, as QStringLiteral needs one.
#define KP_SYNCED(NAME, COLUMNS)                                                                   \
    currentTable = QStringLiteral(NAME);                                                           \
    out += QList<AppColumn> { COLUMNS(KP_APP_COLUMN) };
    // The tables are listed by hand: a newly synced table is not compared with the server until it
    // gets a line here.
    KP_SYNCED(KP_BUSINESSES_NAME, KP_BUSINESSES_COLUMNS)
    KP_SYNCED(KP_BUSINESS_MEMBERS_NAME, KP_BUSINESS_MEMBERS_COLUMNS)
    KP_SYNCED(KP_CATEGORIES_NAME, KP_CATEGORIES_COLUMNS)
    KP_SYNCED(KP_PRODUCTS_NAME, KP_PRODUCTS_COLUMNS)
    KP_SYNCED(KP_CUSTOMERS_NAME, KP_CUSTOMERS_COLUMNS)
    KP_SYNCED(KP_SALES_NAME, KP_SALES_COLUMNS)
    KP_SYNCED(KP_SALE_ITEMS_NAME, KP_SALE_ITEMS_COLUMNS)
    KP_SYNCED(KP_ORDERS_NAME, KP_ORDERS_COLUMNS)
    KP_SYNCED(KP_ORDER_ITEMS_NAME, KP_ORDER_ITEMS_COLUMNS)
    KP_SYNCED(KP_REMINDERS_NAME, KP_REMINDERS_COLUMNS)
    KP_SYNCED(KP_VAN_DAYS_NAME, KP_VAN_DAYS_COLUMNS)
    KP_SYNCED(KP_VAN_MOVEMENTS_NAME, KP_VAN_MOVEMENTS_COLUMNS)
    KP_SYNCED(KP_CREDITS_NAME, KP_CREDITS_COLUMNS)
    KP_SYNCED(KP_PAYMENTS_NAME, KP_PAYMENTS_COLUMNS)
    KP_SYNCED(KP_SUPPLIERS_NAME, KP_SUPPLIERS_COLUMNS)
    KP_SYNCED(KP_INVOICES_NAME, KP_INVOICES_COLUMNS)
    KP_SYNCED(KP_STOCK_MOVEMENTS_NAME, KP_STOCK_MOVEMENTS_COLUMNS)
    KP_SYNCED(KP_NOTES_NAME, KP_NOTES_COLUMNS)
    KP_SYNCED(KP_OCR_CORRECTIONS_NAME, KP_OCR_CORRECTIONS_COLUMNS)
    KP_SYNCED(KP_ROUTE_VISITS_NAME, KP_ROUTE_VISITS_COLUMNS)
    KP_SYNCED(KP_SUPPLIER_PAYMENTS_NAME, KP_SUPPLIER_PAYMENTS_COLUMNS)
    KP_SYNCED(KP_DAILY_INCOMES_NAME, KP_DAILY_INCOMES_COLUMNS)
    KP_SYNCED(KP_EXPENSES_NAME, KP_EXPENSES_COLUMNS)
#undef KP_SYNCED
    return out;
}

} // namespace

TEST_F(BackendTest, EverySyncedColumnOfTheAppExistsOnTheServerWithAFittingType)
{
    // The device's own bookkeeping columns never travel.
    const QStringList localOnly { "version", "last_synced_at", "needs_sync" };
    // format_type gives the full type name including any modifier. A column declared as
    // numeric(12,2) would come back with its precision and not match plain numeric.
    auto columns = db().exec(
        "SELECT table_name, column_name,"
        "       format_type(a.atttypid, a.atttypmod)"
        "  FROM information_schema.columns c"
        "  JOIN pg_attribute a ON a.attrelid = ('public.' || quote_ident(c.table_name))::regclass"
        "   AND a.attname = c.column_name"
        " WHERE c.table_schema = 'public'");
    ASSERT_TRUE(columns);
    // Keyed by "table.column", with the type as the value, so one lookup answers both whether the
    // column exists and what type it has.
    QHash<QString, QString> server;
    for (int i = 0; i < columns->rows(); ++i)
        server.insert(
            columns->text(i, 0) + QLatin1Char('.') + columns->text(i, 1), columns->text(i, 2));
    const QList<AppColumn> app = syncedAppColumns();
    // Guards against an empty pass: if the macros produced few or no columns, the loops below
    // would succeed without checking much.
    ASSERT_GT(app.size(), 300);
    int checked = 0;
    for (const AppColumn &c : app) {
        if (localOnly.contains(c.column))
            continue;
        const QString key = c.table + QLatin1Char('.') + c.column;
        // A missing column stops the test at once, while an unfitting type is reported and the
        // loop goes on, so one run shows the type mismatches together.
        ASSERT_TRUE(server.contains(key)) << qPrintable(key) << " is missing on the server";
        EXPECT_TRUE(c.serverTypes.contains(server.value(key)))
            << qPrintable(key) << " is " << qPrintable(server.value(key));
        ++checked;
    }
    // Lower than the bound above because the local columns are skipped and not counted.
    EXPECT_GT(checked, 250);
    // Every table the download pages carries the server's stamp.
    for (const AppColumn &c : app)
        EXPECT_TRUE(server.contains(c.table + QStringLiteral(".server_updated_at")))
            << qPrintable(c.table);
    // These tables are not in the synced list, so the loops above do not reach them. Here just the
    // presence of the columns is checked, not their types.
    for (const char *t : { "product_costs.purchase_price", "cash_handovers.for_date",
             "member_locations.recorded_at", "user_settings.selected_business_id",
             "user_settings.home_features", "profiles.display_name", "business_invites.expires_at",
             "team_join_requests.dogrulama_kodu", "uygulama_ayarlari.deger" })
        EXPECT_TRUE(server.contains(QString::fromLatin1(t))) << t;
}

TEST_F(BackendTest, StampsOfEightConcurrentWritersAreDistinctAndIncreaseInCommitOrder)
{
    seedShop("B", "owner", "staff");
    // Eight writers with 10000 rows each make 80000 stamps, written in 100 transactions of 100
    // rows per writer.
    constexpr int writers = 8;
    constexpr int perWriter = 10000;
    constexpr int perTransaction = 100;
    // Both vectors get their full size before a thread starts, and each thread touches just the
    // slot of its own number. That is why no lock is needed and the outer vectors do not move.
    std::vector<std::vector<QString>> stamps(writers);
    std::vector<QString> failures(writers);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        // w is captured by value because the loop changes it while threads are already running.
        // The rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, w] {
            QString error;
            // Each thread opens its own connection, since one connection runs one statement at a
            // time and sharing it would remove the concurrency under test. Errors are kept as text
            // and asserted on the main thread.
            auto c = PgConnection::open(SharedCluster::instance().conninfo(m_database), &error);
            if (!c) {
                failures[w] = error;
                return;
            }
            // generate_series includes both ends, hence the minus one: the first round writes 0 to
            // 99, the second 100 to 199. The ids read like "0-0", the writer's number and then the
            // row's.
            for (int start = 0; start < perWriter; start += perTransaction) {
                PgError e;
                // Each transaction returns its stamps; they must continue the writer's sequence.
                auto r = c->exec("INSERT INTO notes (id, user_id, business_id, title)"
                                 " SELECT $1 || '-' || n, 'owner', 'B', 'not'"
                                 "   FROM generate_series($2::int, $3::int) n"
                                 " RETURNING to_char(server_updated_at AT TIME ZONE 'UTC',"
                                 "                   'YYYY-MM-DD\"T\"HH24:MI:SS.US')",
                    { QByteArray::number(w), QByteArray::number(start),
                        QByteArray::number(start + perTransaction - 1) },
                    &e);
                if (!r) {
                    failures[w] = e.message;
                    return;
                }
                std::vector<QString> batch;
                for (int i = 0; i < r->rows(); ++i)
                    batch.push_back(r->text(i, 0));
                // The order of RETURNING rows is not promised, so a batch is sorted within itself.
                // Batches are appended in commit order and not sorted against each other; sorting
                // the whole list would hide a later transaction that got an earlier stamp.
                std::sort(batch.begin(), batch.end());
                stamps[w].insert(stamps[w].end(), batch.begin(), batch.end());
            }
        });
    }
    // The results may be read only after the join; before it the threads could still be writing to
    // them.
    for (auto &t : threads)
        t.join();
    for (int w = 0; w < writers; ++w) {
        ASSERT_TRUE(failures[w].isEmpty()) << qPrintable(failures[w]);
        ASSERT_EQ(stamps[w].size(), size_t(perWriter));
        // Strictly less, so two equal stamps fail as well as a step backwards. Across the border
        // of two batches this compares the last stamp of one transaction with the first of the
        // next.
        for (size_t i = 1; i < stamps[w].size(); ++i)
            ASSERT_LT(stamps[w][i - 1], stamps[w][i]) << "writer " << w << " at " << i;
    }
    // The loop above looks at one writer at a time; this count also finds a stamp shared by two
    // writers.
    auto distinct = db().exec("SELECT count(*), count(DISTINCT server_updated_at) FROM notes");
    ASSERT_TRUE(distinct);
    EXPECT_EQ(distinct->text(0, 0).toInt(), writers * perWriter);
    EXPECT_EQ(distinct->text(0, 1).toInt(), writers * perWriter);

    // An update restamps later than every stamp before it.
    auto updated
        = db().exec("UPDATE notes SET title = 'yeni' WHERE id = '0-0'"
                    " RETURNING server_updated_at > (SELECT max(server_updated_at) FROM notes"
                    "                                 WHERE id <> '0-0')");
    ASSERT_TRUE(updated);
    // The comparison leaves the updated row out of the maximum, so its new stamp is measured
    // against the other 79999. PostgreSQL writes true as the text "t".
    EXPECT_EQ(updated->text(0, 0), QStringLiteral("t"));
}

TEST_F(BackendTest, MigrationsUpgradeAnOlderDatabaseAndRefuseANewerOne)
{
    QList<Migration> all = builtInMigrations();
    // The steps below replace and remove entries counted from the end of the list, so it must not
    // be too short.
    ASSERT_GE(all.size(), 5);
    EXPECT_EQ(all.first().version, 1);

    // Up to date: nothing to do.
    QString error;
    EXPECT_TRUE(migrate(db(), &error)) << qPrintable(error);

    // A newer schema than this program knows is refused with a clear message.
    ASSERT_TRUE(
        db().run("INSERT INTO kp_meta.schema_versions (version, name) VALUES (999, 'future')"));
    EXPECT_FALSE(migrate(db(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("newer"))) << qPrintable(error);
    // The invented version has to go, or the later upgrades in this test would be refused as well.
    ASSERT_TRUE(db().run("DELETE FROM kp_meta.schema_versions WHERE version = 999"));

    // An older database gets the files it lacks, in order, once.
    QList<Migration> extended = all;
    extended.append({ all.last().version + 1, "test_addition",
        "CREATE TABLE kp.migration_probe (id integer); INSERT INTO kp.migration_probe VALUES "
        "(1);" });
    // The second call finds the number recorded and must skip the file: running its SQL again
    // would fail, because the table already exists.
    EXPECT_TRUE(migrate(db(), &error, extended)) << qPrintable(error);
    EXPECT_TRUE(migrate(db(), &error, extended)) << qPrintable(error);
    auto probe = db().exec("SELECT count(*) FROM kp.migration_probe");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->text(0, 0), QStringLiteral("1"));

    // A file numbered below the highest one applied, which the database lacks (it joined the
    // program later), is applied too, once.
    Migration late { all[all.size() - 2].version, "late", {} };
    // Removing the record of the last built-in migration but one leaves a gap below the highest
    // number. To the migrator the database now looks as if it had not received that file, though
    // its tables are still there.
    ASSERT_TRUE(db().exec("DELETE FROM kp_meta.schema_versions WHERE version = $1",
        { QByteArray::number(late.version) }));
    late.sql = "CREATE TABLE kp.late_probe (id integer); INSERT INTO kp.late_probe VALUES (1);";
    QList<Migration> withLate = extended;
    // With n built-in files the extended list has n + 1 entries, so index n + 1 - 3 is n - 2, the
    // place of the file whose record was removed. It is replaced and not added, so no number
    // occurs twice.
    withLate[withLate.size() - 3] = late;
    EXPECT_TRUE(migrate(db(), &error, withLate)) << qPrintable(error);
    EXPECT_TRUE(migrate(db(), &error, withLate)) << qPrintable(error);
    auto lateProbe = db().exec("SELECT count(*) FROM kp.late_probe");
    ASSERT_TRUE(lateProbe) << "a file below the highest number applied was skipped";
    EXPECT_EQ(lateProbe->text(0, 0), QStringLiteral("1"));
}

// A migration's number names one file for good. Every landed gateway recorded these numbers
// under these names, and starts unchanged; a number reused for another file, whether the
// database recorded it under its old name or two files of the program share it, stops the
// start with both names and applies nothing, where it used to leave one file never applied.
TEST_F(BackendTest, AMigrationNumberReusedForAnotherFileStopsTheStart)
{
    // Numbers have gaps, but a recorded pair of number and name must stay as it is: databases in
    // use hold these exact pairs. New files go after the last entry.
    const QStringList landed { "001_foundation", "002_tables", "003_access", "004_triggers",
        "005_procedures", "006_read_masks", "007_latest_write", "010_auth", "020_realtime",
        "021_storage", "027_team", "028_edit_versions", "029_api_fidelity", "030_security",
        "031_stamp_sequence", "032_sales_by_customer", "033_join_request_phone",
        "034_handover_decisions", "040_derived_stock", "042_price_masks", "045_server_versions",
        "046_figures_keep_version", "047_deleted_parents", "048_superseded_edits",
        "050_realtime_groups", "051_unseen_sales", "052_deleted_products",
        "053_bring_back_after_edits", "054_deletion_keeps_edits",
        "055_kept_columns_and_deleting_device", "056_deletion_merge" };
    const auto recorded = db().exec("SELECT lpad(version::text, 3, '0') || '_' || name FROM "
                                    "kp_meta.schema_versions ORDER BY version");
    ASSERT_TRUE(recorded);
    QStringList applied;
    for (int i = 0; i < recorded->rows(); ++i)
        applied << recorded->text(i, 0);
    // Just the beginning is compared, so newer migrations may follow. As the rows are sorted by
    // version, a new file numbered inside this range would shift the list and fail here.
    EXPECT_EQ(applied.mid(0, landed.size()), landed);
    QString error;
    EXPECT_TRUE(migrate(db(), &error)) << qPrintable(error);

    const QList<Migration> all = builtInMigrations();
    // The probe comes last in both bad lists. Its table would exist if the migrator had run files
    // before, or in spite of, finding the clash.
    const Migration probe { all.last().version + 1, "probe",
        "CREATE TABLE kp.reuse_probe (id integer);" };
    QList<Migration> renamed = all;
    // Just the name changes; the number stays the one the database has recorded under the old
    // name.
    renamed[renamed.size() - 2].name = "renamed_file";
    QList<Migration> shared = all;
    // Inserting before the last entry puts the second file right behind the one whose number it
    // shares, so the list stays in ascending order.
    shared.insert(shared.size() - 1, { all[all.size() - 2].version, "second_file", "SELECT 1" });
    struct Case
    {
        const char *name;
        QList<Migration> migrations;
        QString names;
    };
    // The number is padded to three digits in the file names but not after the word "migration".
    // For a version 55 the text ends with "migration 55 is 055_renamed_file". Each arg call fills
    // every place with its number, so %1 is set twice at once.
    const Case cases[] {
        { "the database applied the number under another name", renamed + QList { probe },
            QStringLiteral("%1_%2, but this gateway's migration %3 is %1_renamed_file")
                .arg(all[all.size() - 2].version, 3, 10, QLatin1Char('0'))
                .arg(all[all.size() - 2].name)
                .arg(all[all.size() - 2].version) },
        { "two files of the program share a number", shared + QList { probe },
            QStringLiteral("%1_%2 and %1_second_file")
                .arg(all[all.size() - 2].version, 3, 10, QLatin1Char('0'))
                .arg(all[all.size() - 2].name) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the message checked below cannot be left over from the case before.
        error.clear();
        EXPECT_FALSE(migrate(db(), &error, c.migrations));
        EXPECT_TRUE(error.contains(c.names)) << qPrintable(error);
        // to_regclass gives null for a table that does not exist instead of raising an error, so
        // "t" means that the probe was not created.
        const auto made = db().exec("SELECT to_regclass('kp.reuse_probe') IS NULL");
        ASSERT_TRUE(made);
        EXPECT_EQ(made->text(0, 0), QStringLiteral("t")) << "a migration ran after the refusal";
    }
    // The refusal held no lock: the program's own files still start.
    EXPECT_TRUE(migrate(db(), &error)) << qPrintable(error);
}

// Every sale written rebuilds its customer's balance from the customer's sales: that read
// must go by an index, or each write reads the whole ledger's sales.
TEST_F(BackendTest, ACustomersBalanceRebuildReadsOnlyThatCustomersSales)
{
    // The setting does not forbid a sequential scan; it makes the planner rate one as very costly.
    // On a small table the planner could prefer that scan even with a good index, so a scan that
    // still appears here means no index fits the query.
    ASSERT_TRUE(db().run("SET enable_seqscan = off"));
    auto plan = db().exec("EXPLAIN SELECT round(coalesce(sum(s.total_amount), 0), 2) FROM "
                          "public.sales s WHERE s.customer_id = 'c1' AND s.deleted_at IS NULL "
                          "AND s.status <> 'cancelled'");
    // Reset before the plan is asserted, so a failing check does not leave the fixture's
    // connection with the changed setting.
    ASSERT_TRUE(db().run("RESET enable_seqscan"));
    ASSERT_TRUE(plan);
    QString text;
    // EXPLAIN returns one row per line of the plan, so the lines are joined before the search. The
    // index name appears in a plain index scan and in a bitmap scan alike, so either form passes.
    for (int i = 0; i < plan->rows(); ++i)
        text += plan->text(i, 0) + QLatin1Char('\n');
    EXPECT_FALSE(text.contains(QStringLiteral("Seq Scan"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("sales_customer_id_idx"))) << qPrintable(text);
}

TEST_F(BackendTest, AJoinByCodeWaitsForTheOwnersApprovalThenAdmits)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    const QByteArray joiner = tokenFor("joiner");

    const Response invite = call("POST", "/rest/v1/business_invites",
        R"({"business_id":"B","code":"ABCD2345","role":"staff","created_by":"owner"})", owner,
        { { "Prefer", "return=representation" } });
    ASSERT_EQ(invite.status, 201) << invite.body.constData();
    // The request sent no expiry, so the server filled it in.
    EXPECT_FALSE(invite.rows()[0].toObject().value("expires_at").toString().isEmpty());
    // Staff may not make invitations; a duplicate code is a conflict.
    EXPECT_EQ(call("POST", "/rest/v1/business_invites",
                  R"({"business_id":"B","code":"ZZZZ2345","role":"staff","created_by":"staff"})",
                  tokenFor("staff"))
                  .status,
        403);
    // The first invitation already holds this code. The owner is allowed to invite, so the clash
    // of codes is what remains to refuse it.
    EXPECT_EQ(
        call("POST", "/rest/v1/business_invites",
            R"({"business_id":"B","code":"ABCD2345","role":"staff","created_by":"owner"})", owner)
            .code(),
        QStringLiteral("23505"));

    // A wrong code is reported in the hata field of the answer's body, so a caller has to read the
    // body to learn the outcome.
    EXPECT_EQ(call("POST", "/rest/v1/rpc/ekip_davet_talep_et", R"({"p_kod":"NOPE0000"})", joiner)
                  .json.object()
                  .value("hata")
                  .toString(),
        QStringLiteral("kod_gecersiz"));
    // The code is sent in lower case with spaces around it and still finds ABCD2345: the procedure
    // trims and upper-cases what was typed.
    const Response asked
        = call("POST", "/rest/v1/rpc/ekip_davet_talep_et", R"({"p_kod":" abcd2345 "})", joiner);
    ASSERT_EQ(asked.status, 200) << asked.body.constData();
    EXPECT_EQ(asked.json.object().value("hata").toString(), QStringLiteral("onay_bekliyor"));
    // The asker gets a six-character code, and the owner's list of requests must show the same
    // one, so the two can be matched before a decision.
    const QString code = asked.json.object().value("dogrulama_kodu").toString();
    EXPECT_EQ(code.size(), 6);

    // Here staff are refused with status 403, whereas the decision procedure below reports the
    // refusal in the body's hata field.
    EXPECT_EQ(call("POST", "/rest/v1/rpc/ekip_katilim_talepleri", R"({"p_business_id":"B"})",
                  tokenFor("staff"))
                  .status,
        403);
    const Response pending
        = call("POST", "/rest/v1/rpc/ekip_katilim_talepleri", R"({"p_business_id":"B"})", owner);
    ASSERT_EQ(pending.status, 200) << pending.body.constData();
    ASSERT_EQ(pending.json.array().size(), 1);
    const QJsonObject request = pending.json.array()[0].toObject();
    EXPECT_EQ(request.value("dogrulama_kodu").toString(), code);

    const QString decision = QStringLiteral(R"({"p_request_id":"%1","p_onay":true})")
                                 .arg(request.value("id").toString());
    EXPECT_EQ(call("POST", "/rest/v1/rpc/ekip_katilim_karar", decision.toUtf8(), tokenFor("staff"))
                  .json.object()
                  .value("hata")
                  .toString(),
        QStringLiteral("yetkisiz"));
    // Asking, and the refused decision by staff, must not have opened anything: the joiner still
    // reads no row of the business.
    EXPECT_TRUE(get("/rest/v1/customers?business_id=eq.B", joiner).rows().isEmpty());
    EXPECT_TRUE(call("POST", "/rest/v1/rpc/ekip_katilim_karar", decision.toUtf8(), owner)
                    .json.object()
                    .value("ok")
                    .toBool());
    // The joiner reads its own membership, which shows that the approval took effect for the token
    // it already had. The role is the one named in the invitation.
    const Response membership
        = get("/rest/v1/business_members?business_id=eq.B&user_id=eq.joiner", joiner);
    ASSERT_EQ(membership.rows().size(), 1) << membership.body.constData();
    EXPECT_EQ(membership.rows()[0].toObject().value("role").toString(), QStringLiteral("staff"));
}

TEST(BackendTokens, SignedTokensVerifyAndAnyChangeOrExpiryIsRefused)
{
    const TokenKeys keys(QByteArray(48, 'k'));
    // The second argument of verify is the current time, so the expiry can be tested to the second
    // without waiting: with exp 2000 the token holds at 1999 and has expired at 2000.
    const QByteArray token
        = keys.sign(QJsonObject { { "sub", "u1" }, { "role", "authenticated" }, { "exp", 2000 } });
    EXPECT_EQ(keys.verify(token, 1999).check, TokenKeys::Check::ok);
    EXPECT_EQ(keys.verify(token, 1999).claims.value("sub").toString(), QStringLiteral("u1"));
    EXPECT_EQ(keys.verify(token, 2000).check, TokenKeys::Check::expired);
    // The time is 1, long before the expiry, so the differing key is the reason for the refusal.
    EXPECT_EQ(
        TokenKeys(QByteArray(48, 'x')).verify(token, 1).check, TokenKeys::Check::badSignature);
    QList<QByteArray> parts = token.split('.');
    // A token is header, payload and signature joined by dots. The payload is swapped for another
    // subject while the old signature stays. It is encoded as base64url without padding, the form
    // a token requires, so the refusal is for the signature and not for the format.
    parts[1] = QJsonDocument(QJsonObject { { "sub", "admin" }, { "role", "authenticated" } })
                   .toJson(QJsonDocument::Compact)
                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    EXPECT_EQ(keys.verify(parts.join('.'), 1).check, TokenKeys::Check::badSignature);
    EXPECT_EQ(keys.verify("not-a-token", 1).check, TokenKeys::Check::malformed);
    // The anonymous key depends on the secret; the next test uses this to compare two secrets
    // without reading them.
    EXPECT_NE(keys.anonKey(), TokenKeys(QByteArray(48, 'x')).anonKey());
}

TEST(BackendTokens, TheSecretFileIsMadeOnceAndReadableOnlyByItsOwner)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("jwt_secret");
    QString error;
    const auto first = TokenKeys::loadOrCreate(path, &error);
    ASSERT_TRUE(first) << qPrintable(error);
    struct stat st
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file-type bits and keeps the permissions: 0600 is read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file now exists, so it has to be read and not replaced: a new secret would make tokens
    // signed before a restart invalid.
    const auto again = TokenKeys::loadOrCreate(path, &error);
    ASSERT_TRUE(again);
    EXPECT_EQ(first->anonKey(), again->anonKey());
    const auto other = TokenKeys::loadOrCreate(dir.filePath("other"), &error);
    ASSERT_TRUE(other);
    // Two new files must hold different secrets; a built-in default would give equal keys here.
    EXPECT_NE(first->anonKey(), other->anonKey());
}

TEST(BackendQuery, LogicTreesSplitOnlyOutsideQuotesAndParentheses)
{
    // Of the commas in the text just two separate parts. The others stand inside parentheses or
    // quotes, and the escaped quote in q\"uote does not end its string, so the comma after it
    // still belongs to the value.
    EXPECT_EQ(splitTopLevel(R"(a.eq.1,and(b.eq."x,y",c.gt.2),d.eq."q\"uote,")"),
        (QStringList { "a.eq.1", R"(and(b.eq."x,y",c.gt.2))", R"(d.eq."q\"uote,")" }));
    ApiError error;
    const auto q = parseRestQuery(
        { { "or",
              R"((server_updated_at.gt."2025-01-01T00:00:00.000Z",and(server_updated_at.eq."2025-01-01T00:00:00.000Z",id.gt."a,b")))" },
            { "order", "server_updated_at.asc.nullslast,id.desc" }, { "limit", "250" } },
        &error);
    ASSERT_TRUE(q) << qPrintable(error.message);
    ASSERT_EQ(q->filters.size(), 1);
    // The outer parentheses become one anyOf node with two children: the later stamp, and the pair
    // of equal stamp and greater id. The second part of that pair has the value a,b, with its
    // quotes removed and its comma kept.
    const Condition &tree = q->filters[0];
    EXPECT_EQ(tree.kind, Condition::Kind::anyOf);
    ASSERT_EQ(tree.children.size(), 2);
    EXPECT_EQ(tree.children[1].children[1].value, QStringLiteral("a,b"));
    // The value is optional, so an explicit nullslast, stored as false, differs from an order that
    // says nothing about nulls.
    EXPECT_EQ(q->order[0].nullsFirst, std::optional<bool>(false));
    EXPECT_FALSE(q->order[1].ascending);
    EXPECT_EQ(q->limit, 250);
    // Each pair is parsed alone, so each must fail by itself: a negative limit, an or list without
    // parentheses, one with two openings and one closing, an unknown operator, an unknown
    // direction, and an is test on an unknown word.
    for (const auto &bad : QList<QPair<QString, QString>> { { "limit", "-1" }, { "or", "a.eq.1" },
             { "or", "(a.eq.1,and(b.eq.2)" }, { "name", "near.1" }, { "order", "id.sideways" },
             { "id", "is.maybe" } })
        EXPECT_FALSE(parseRestQuery({ bad }, &error)) << qPrintable(bad.first + "=" + bad.second);
}

TEST_F(BackendTest, AnOrdinaryDatabaseRoleCanHostTheSchemaAndItsRules)
{
    // A shop's own PostgreSQL: the gateway's role may create roles but is no superuser.
    const QString database = m_database + QStringLiteral("_own");
    // Roles belong to the whole PostgreSQL cluster and outlive a database, so the role may already
    // exist. CREATE ROLE has no form that skips an existing one, hence the check in a block.
    ASSERT_TRUE(
        db().run("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'shop') THEN"
                 " CREATE ROLE shop LOGIN CREATEROLE; END IF; END $$"));
    ASSERT_TRUE(db().run("CREATE DATABASE " + quoteIdent(database) + " OWNER shop"));
    // The added user makes the session log in as the ordinary role instead of the one the fixture
    // uses.
    const QString conninfo
        = SharedCluster::instance().conninfo(database) + QStringLiteral(" user='shop'");
    {
        QString error;
        auto own = PgConnection::open(conninfo, &error);
        ASSERT_TRUE(own) << qPrintable(error);
        ASSERT_TRUE(migrate(*own, &error)) << qPrintable(error);
        // Confirms that the session really is an ordinary one. A superuser bypasses row-level
        // security, so the checks below would then say little about the rules.
        auto super = own->exec("SELECT rolsuper FROM pg_roles WHERE rolname = current_user");
        ASSERT_TRUE(super);
        EXPECT_EQ(super->text(0, 0), QStringLiteral("f"));
    }
    Gateway::Config config;
    config.conninfo = conninfo;
    config.secret = QByteArray(48, 's');
    config.workers = 2;
    {
        Gateway gateway(config);
        QString error;
        ASSERT_TRUE(gateway.start(&error)) << qPrintable(error);
        // This gateway got its own secret above, so the tokens are signed with its keys.
        auto token = [&](const char *user) {
            return gateway.keys().sign(
                QJsonObject { { "sub", user }, { "role", "authenticated" } });
        };
        const QByteArray business = R"({"id":"B","user_id":"owner","name":"Dükkan"})";
        EXPECT_EQ(
            call("POST", "/rest/v1/businesses", business, token("owner"), {}, &gateway).status,
            201);
        const QByteArray item = R"({"id":"c","user_id":"owner","business_id":"B","name":"Ali"})";
        EXPECT_EQ(
            call("POST", "/rest/v1/customers", item, token("owner"), {}, &gateway).status, 201);
        EXPECT_EQ(
            call("GET", "/rest/v1/customers", {}, token("owner"), {}, &gateway).rows().size(), 1);
        // Row-level security does not bind a table's owner by default, and here the gateway's role
        // owns the database. The empty list shows that the rules still hold for its callers.
        EXPECT_TRUE(call("GET", "/rest/v1/customers", {}, token("stranger"), {}, &gateway)
                        .rows()
                        .isEmpty());
        // The id is already taken, yet the answer is 403 and not 409: the row rule is checked
        // before the key, so a stranger does not learn that the id exists.
        EXPECT_EQ(
            call("POST", "/rest/v1/customers", item, token("stranger"), {}, &gateway).status, 403);
    }
    // PostgreSQL refuses to drop a database that has open sessions. The inner blocks have closed
    // the connection and the gateway by now.
    SharedCluster::instance().dropDatabase(database);
}

TEST_F(BackendTest, ClientReportProceduresKeepWhatTheyAreGivenAndNeedASession)
{
    seedShop("B", "owner", "staff");
    const QByteArray user = tokenFor("owner");
    // table is where the procedure keeps its record, and answer is the exact JSON it returns,
    // which may be a bare true or null.
    struct Case
    {
        const char *name;
        QByteArray params;
        const char *table;
        QByteArray answer;
    };
    const QList<Case> cases {
        { "hata_kaydet", R"({"p_kayitlar":[{"hata":"x"},{"hata":"y"}]})", "kp.error_reports",
            "true" },
        { "platform_kaydet", R"({"p_platform":"windows","p_surum":"1.39.8+139"})",
            "kp.platform_records", "null" },
        { "push_token_kaydet", R"({"p_token":"tok","p_platform":"android"})", "kp.push_tokens",
            "null" },
        { "geri_bildirim_gonder",
            R"({"p_tur":"oneri","p_metin":"  Güzel  ","p_donus":true,"p_business_id":"B","p_surum":"1.39.8+139","p_platform":"windows"})",
            "kp.feedback", R"({"ok":true})" },
        { "hesap_silme_nedeni_kaydet",
            R"({"p_neden":"baska_uygulama","p_aciklama":null,"p_surum":"1.39.8+139"})",
            "kp.account_deletion_reasons", "null" },
    };
    for (const Case &c : cases) {
        const QString path = QStringLiteral("/rest/v1/rpc/") + c.name;
        const Response anonymous = call("POST", path, c.params, {});
        EXPECT_EQ(anonymous.status, 401) << c.name << anonymous.body.constData();
        const Response r = call("POST", path, c.params, user);
        ASSERT_EQ(r.status, 200) << c.name << r.body.constData();
        // The brackets turn a bare true or null into an array, a form QJsonDocument accepts as a
        // whole document. Comparing parsed documents also ignores differences in spacing.
        EXPECT_EQ(QJsonDocument::fromJson("[" + r.body + "]"),
            QJsonDocument::fromJson("[" + c.answer + "]"))
            << c.name << r.body.constData();
        // The parameters name no user, so a row under "owner" shows that the procedure took the
        // caller from the token. At least one row is asked for, as a call may carry several
        // entries.
        auto count
            = db().exec("SELECT count(*) FROM " + QByteArray(c.table) + " WHERE user_id = 'owner'");
        ASSERT_TRUE(count);
        EXPECT_GE(count->text(0, 0).toInt(), 1) << c.name;
    }
    auto feedback = db().exec("SELECT message, contact_back FROM kp.feedback");
    ASSERT_TRUE(feedback);
    // The text was sent with two spaces on either side and is stored trimmed.
    EXPECT_EQ(feedback->text(0, 0), QStringLiteral("Güzel"));
    // Text of nothing but spaces is turned down through the ok field. The default of true makes an
    // answer without that field fail the check too.
    EXPECT_EQ(
        call("POST", "/rest/v1/rpc/geri_bildirim_gonder",
            R"({"p_tur":"oneri","p_metin":"   ","p_donus":false,"p_business_id":null,"p_surum":"1","p_platform":"windows"})",
            user)
            .json.object()
            .value("ok")
            .toBool(true),
        false);
}

TEST_F(BackendTest, FieldPositionsShowTheLatestPerMemberToManagersAndOwnRowsToStaff)
{
    seedShop("B", "owner", "staff");
    seed("business_members",
        { row({ { "business_id", "B" }, { "user_id", "rider" }, { "role", "staff" } }) });
    for (const char *user : { "staff", "rider" }) {
        // Each user sends latitude 41 and then 42 in separate requests, so the second position is
        // the later one and 42 marks it.
        for (int i = 0; i < 2; ++i) {
            const QByteArray body = QStringLiteral(
                R"({"business_id":"B","user_id":"%1","latitude":%2,"longitude":29.0,"accuracy_m":5})")
                                        .arg(QString::fromLatin1(user))
                                        .arg(41.0 + i)
                                        .toUtf8();
            ASSERT_EQ(call("POST", "/rest/v1/member_locations", body, tokenFor(user)).status, 201)
                << user;
        }
    }
    // Nobody records a position in someone else's name.
    EXPECT_EQ(call("POST", "/rest/v1/member_locations",
                  R"({"business_id":"B","user_id":"rider","latitude":1,"longitude":1})",
                  tokenFor("staff"))
                  .status,
        403);
    const Response owner = call(
        "POST", "/rest/v1/rpc/saha_son_konumlar", R"({"p_business_id":"B"})", tokenFor("owner"));
    ASSERT_EQ(owner.status, 200) << owner.body.constData();
    // Four positions are stored, but the owner gets two, one per member, and both must show the
    // later latitude of 42.
    ASSERT_EQ(owner.json.array().size(), 2);
    for (const QJsonValue &v : owner.json.array()) {
        EXPECT_EQ(v.toObject().value("latitude").toDouble(), 42.0);
        EXPECT_FALSE(v.toObject().value("recorded_at").toString().isEmpty());
    }
    const Response staff = call(
        "POST", "/rest/v1/rpc/saha_son_konumlar", R"({"p_business_id":"B"})", tokenFor("staff"));
    // The rider has positions in the same business, so a single row here means that staff are held
    // to their own.
    ASSERT_EQ(staff.json.array().size(), 1);
    EXPECT_EQ(
        staff.json.array()[0].toObject().value("user_id").toString(), QStringLiteral("staff"));
}
