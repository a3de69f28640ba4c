#include "open_fixture.h"

#include "database/encrypted_ledger_opener.h"
#include "database/ledger_repair.h"
#include "database/migrations/schema_migrator.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sqlite3.h>

using namespace kp;
using namespace kp::db;
using namespace kp::test;

// A damaged page of an index loses nothing: every row is in its table. Such a ledger is
// rebuilt from its tables and opens, with the user told and the damaged files kept as found;
// damage inside a table is refused as before, with the files untouched. A ledger too large
// for the opening to read whole is read through after the opening, and damage found there
// is handled the same way.

namespace {

constexpr int pageBytes = 4096;

/// What a ledger holds, read the way screens read it (through the indexes) and whole.
struct Contents
{
    int customers = 0;
    int notes = 0;
    QString firstByName;
    int gramMatches = 0;
    qint64 sequence = 0;
    int userVersion = 0;
    bool triggerFires = false;
    QString verdict;
    bool operator==(const Contents &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Contents &c)
{
    return out << c.customers << '/' << c.notes << '/' << c.firstByName.toStdString() << '/'
               << c.gramMatches << '/' << c.sequence << '/' << c.userVersion << '/'
               << c.triggerFires << '/' << c.verdict.toStdString();
}

class LedgerRepairTest : public ::testing::Test
{
protected:
    OpenFixture f;
    QString key;
    /// Pages [first, last] of the file that the last phase wrote: the index built last, or
    /// the notes table filled before it.
    int indexFirst = 0, indexLast = 0, notesFirst = 0, notesLast = 0;

    void SetUp() override
    {
        // The gate makes the encrypted ledger and its key; the content is written after.
        auto gate = f.makeGate();
        ASSERT_TRUE(drive(gate->open(), f.clock).isSuccess());
        gate->closeDatabase();
        gate.reset();
        waitUntilClosed();
        key = *f.storedKey();

        phase([](SqliteConnection &c) {
            c.exec(QStringLiteral(
                "CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL);"
                "CREATE TABLE note_log (n INTEGER NOT NULL);"
                "CREATE TRIGGER note_logged AFTER INSERT ON notes BEGIN "
                "  INSERT INTO note_log (n) VALUES (NEW.id); END;"
                "CREATE INDEX idx_customers_unnamed ON customers (id) WHERE name = '';"
                "CREATE VIRTUAL TABLE customer_grams USING fts4(name, content=\"customers\");"
                "PRAGMA user_version = 31;"));
            inTransaction(c, [&] {
                for (int i = 0; i < 3000; ++i)
                    c.execute(QStringLiteral("INSERT INTO customers VALUES (?, ?)"),
                        { QStringLiteral("c%1").arg(i, 5, 10, QLatin1Char('0')),
                            QStringLiteral("Müşteri %1 Yılmaz").arg(2999 - i) });
                c.exec(QStringLiteral("INSERT INTO customer_grams (docid, name) "
                                      "SELECT rowid, name FROM customers"));
            });
            c.exec(QStringLiteral("ANALYZE"));
        });
        notesFirst = pages() + 1;
        phase([](SqliteConnection &c) {
            inTransaction(c, [&] {
                for (int i = 0; i < 1500; ++i)
                    c.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"),
                        { QStringLiteral("not %1 ").arg(i).repeated(30) });
            });
        });
        notesLast = pages();
        indexFirst = notesLast + 1;
        phase([](SqliteConnection &c) {
            c.exec(QStringLiteral("CREATE INDEX idx_customers_name ON customers (name)"));
        });
        indexLast = pages();
        ASSERT_GT(notesLast - notesFirst, 20);
        ASSERT_GT(indexLast - indexFirst, 20);
    }

    void waitUntilClosed()
    {
        const QDeadlineTimer deadline(30000);
        while (QFileInfo::exists(f.ledger() + QStringLiteral("-wal")) && !deadline.hasExpired())
            QTest::qWait(5);
    }

    /// Writes through a connection of its own, closed after, so the file holds everything.
    template <typename Fn> void phase(Fn fn)
    {
        {
            SqliteConnection c(f.ledger());
            EncryptedLedgerOpener::applyKey(c, key);
            fn(c);
        }
        waitUntilClosed();
        ASSERT_FALSE(QFileInfo::exists(f.ledger() + QStringLiteral("-wal")));
    }

    int pages() const { return int(QFileInfo(f.ledger()).size() / pageBytes); }

    /// Flips 16 bytes in the middle of the page (1-based, as SQLite counts).
    void damagePage(int page)
    {
        QByteArray bytes = fileBytes(f.ledger());
        const qsizetype at = qsizetype(page - 1) * pageBytes + pageBytes / 2;
        for (qsizetype i = at; i < at + 16; ++i)
            bytes[i] = char(~bytes[i]);
        writeBytes(f.ledger(), bytes);
    }

    static Contents contentsOf(SqliteConnection &c)
    {
        Contents out;
        out.customers = c.scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt();
        out.notes = c.scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt();
        out.firstByName = c.scalar(QStringLiteral("SELECT name FROM customers INDEXED BY "
                                                  "idx_customers_name ORDER BY name LIMIT 1"))
                              .toString();
        // The full-text index names rows by their row ids: they must have stayed the same.
        out.gramMatches = c.scalar(QStringLiteral("SELECT count(*) FROM customer_grams JOIN "
                                                  "customers ON customers.rowid = "
                                                  "customer_grams.docid WHERE customer_grams "
                                                  "MATCH '2999' AND customers.name LIKE '%2999%'"))
                              .toInt();
        out.sequence = c.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = "
                                               "'notes'"))
                           .toLongLong();
        out.userVersion = c.scalar(QStringLiteral("PRAGMA user_version")).toInt();
        out.verdict = c.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
        return out;
    }

    Contents readLedger()
    {
        auto c = EncryptedLedgerOpener::openKeyed(f.ledger(), key, true);
        return contentsOf(*c);
    }

    /// The notices of the opened ledger once one has come and the ledger is open again (or
    /// `failed`, when given, is set); statements handed over then wait for the reopening.
    QStringList noticesOnceOpen(DbOpenGate &gate, const bool *failed = nullptr)
    {
        QStringList notices;
        const QDeadlineTimer deadline(60000);
        do {
            QTest::qWait(20);
            notices << gate.takeNotices();
        } while (!deadline.hasExpired() && !(failed && *failed)
            && (gate.isMending() || !gate.hasDatabase() || notices.isEmpty()));
        return notices;
    }

    /// A gate that takes the ledger for one too large to read whole at the opening: its
    /// opening check reads nothing, and the thorough check reads it after.
    DbOpenGate::Environment largeLedgerGate()
    {
        DbOpenGate::Environment env { f.location, f.vault, f.store, &f.clock, {}, true,
            [](SqliteConnection &) {} };
        env.thoroughCheckAbove = 0;
        return env;
    }

    QStringList kept() const
    {
        return QFileInfo(f.ledger())
            .absoluteDir()
            .entryList({ QStringLiteral("*.hasarli-*"), QStringLiteral("*.yeniden-kuruluyor*") },
                QDir::Files);
    }
};

} // namespace

TEST_F(LedgerRepairTest, TheWalkReadsEveryTreeAndNamesTheDamagedOne)
{
    {
        auto reader = EncryptedLedgerOpener::openKeyed(f.ledger(), key, true);
        EXPECT_NO_THROW(LedgerRepair::walkEveryTree(*reader));
        // The walk of an index goes through the index itself, not its table.
        const QString plan = reader
                                 ->query(QStringLiteral("EXPLAIN QUERY PLAN SELECT sum(1) FROM "
                                                        "customers INDEXED BY idx_customers_name"))
                                 .first()
                                 .values()
                                 .last()
                                 .toString();
        EXPECT_TRUE(plan.contains(QLatin1String("COVERING INDEX idx_customers_name")))
            << plan.toStdString();
    }
    const QByteArray sound = fileBytes(f.ledger());
    struct Case
    {
        const char *name;
        int page;
        const char *named;
    };
    const Case cases[] = {
        { "an index page", (indexFirst + indexLast) / 2, "dizin idx_customers_name" },
        { "a table page", (notesFirst + notesLast) / 2, "tablo notes" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(f.ledger(), sound);
        damagePage(c.page);
        auto reader = EncryptedLedgerOpener::openKeyed(f.ledger(), key, true);
        try {
            LedgerRepair::walkEveryTree(*reader);
            ADD_FAILURE() << "the damage was not found";
        } catch (const DbError &e) {
            EXPECT_EQ(e.code(), SQLITE_CORRUPT);
            EXPECT_TRUE(e.message().contains(QLatin1String(c.named))) << e.what();
        }
    }
}

TEST_F(LedgerRepairTest, ADamagedIndexIsRebuiltFromItsTablesAtTheOpeningAndNothingIsLost)
{
    const Contents before = readLedger();
    ASSERT_EQ(before.customers, 3000);
    ASSERT_EQ(before.gramMatches, 1);
    ASSERT_EQ(before.verdict, QStringLiteral("ok"));
    damagePage((indexFirst + indexLast) / 2);
    const QByteArray damaged = fileBytes(f.ledger());

    for (const bool beside : { false, true }) {
        SCOPED_TRACE(beside ? "checked beside the opening" : "checked before the opening");
        for (const QString &old : kept())
            QFile::remove(QFileInfo(f.ledger()).absoluteDir().filePath(old));
        writeBytes(f.ledger(), damaged);

        // No schema step: the ledger's own schema and version are what must come back.
        auto gate = beside ? f.makeGateCheckingBeside({}) : f.makeGate({});
        ASSERT_TRUE(drive(gate->open(), f.clock).isSuccess());
        // Checked beside, the opening answers first and the damage is mended after it.
        const QStringList notices = noticesOnceOpen(*gate);
        ASSERT_EQ(notices.size(), 1) << notices.join('|').toStdString();
        EXPECT_TRUE(notices.first().startsWith(QStringLiteral("Defterde bozuk bir dizin")));
        const Contents after
            = gate->database().runSync([](SqliteConnection &c) { return contentsOf(c); });
        EXPECT_EQ(after, before);
        // The trigger is back and fires; the schema's statistics came along.
        gate->database().runSync([](SqliteConnection &c) {
            c.execute(QStringLiteral("INSERT INTO notes (body) VALUES ('yeni')"));
            EXPECT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM note_log")).toInt(), 1501);
            EXPECT_GT(c.scalar(QStringLiteral("SELECT count(*) FROM sqlite_stat1")).toInt(), 0);
        });
        gate->closeDatabase();
        gate.reset();
        waitUntilClosed();

        const QStringList files = kept();
        ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
        const QString copy = QFileInfo(f.ledger()).absoluteDir().filePath(files.first());
        EXPECT_TRUE(notices.first().contains(copy));
        EXPECT_EQ(fileBytes(copy), damaged) << "the damaged ledger is kept as found";
    }
}

TEST_F(LedgerRepairTest, ADamagedTableIsRefusedAndItsFilesStayAsFound)
{
    damagePage((notesFirst + notesLast) / 2);
    const QByteArray damaged = fileBytes(f.ledger());
    auto gate = f.makeGate({});
    EXPECT_TRUE(drive(gate->open(), f.clock).isFailure());
    EXPECT_EQ(gate->lastFailureKind(), DefterHatasi::dosyaBozuk);
    EXPECT_TRUE(gate->takeNotices().isEmpty());
    gate.reset();
    EXPECT_EQ(fileBytes(f.ledger()), damaged);
    EXPECT_TRUE(kept().isEmpty()) << kept().join(' ').toStdString();

    const LedgerRepair::Outcome outcome = LedgerRepair::rebuildFromTables(f.ledger(), key);
    EXPECT_FALSE(outcome.rebuilt);
    EXPECT_TRUE(outcome.error.contains(QLatin1String("tablo notes")))
        << outcome.error.toStdString();
    EXPECT_EQ(fileBytes(f.ledger()), damaged);
    EXPECT_TRUE(kept().isEmpty());
}

// A large ledger's opening reads only part of it in its time; the thorough check after the
// home reads the rest. (Any ledger is large here, and the opening's own check is one that
// reads nothing, as the opening of a large ledger may.)
TEST_F(LedgerRepairTest, DamageFoundByTheThoroughCheckAfterTheOpeningIsRebuiltAndTheLedgerReopens)
{
    const Contents before = readLedger();
    damagePage((indexFirst + indexLast) / 2);
    DbOpenGate gate(largeLedgerGate());
    bool failedLate = false;
    gate.setLateFailureListener([&] { failedLate = true; });
    ASSERT_TRUE(drive(gate.open(), f.clock).isSuccess());
    EXPECT_TRUE(gate.takeNotices().isEmpty());

    drive(gate.checkThoroughly(), f.clock);
    const QStringList notices = noticesOnceOpen(gate, &failedLate);
    EXPECT_FALSE(failedLate);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().startsWith(QStringLiteral("Defterde bozuk bir dizin")));
    ASSERT_TRUE(gate.hasDatabase()) << "the ledger opened again under the gate";
    EXPECT_EQ(gate.database().runSync([](SqliteConnection &c) { return contentsOf(c); }), before);
}

TEST_F(LedgerRepairTest, ASoundLedgerIsReadThroughAfterTheOpeningAndSaysSoOnce)
{
    DbOpenGate gate(largeLedgerGate());
    ASSERT_TRUE(drive(gate.open(), f.clock).isSuccess());
    int passed = 0;
    drive(gate.checkThoroughly([&] { ++passed; }), f.clock);
    const QDeadlineTimer deadline(60000);
    while (passed == 0 && !deadline.hasExpired())
        QTest::qWait(5);
    EXPECT_EQ(passed, 1);
    drive(gate.checkThoroughly([&] { ++passed; }), f.clock); // once per opened ledger
    QTest::qWait(50);
    EXPECT_EQ(passed, 1);
    EXPECT_TRUE(gate.takeNotices().isEmpty());
    EXPECT_TRUE(kept().isEmpty());
}

TEST_F(LedgerRepairTest, AThoroughCheckStillReadingIsCutShortByTheClosingAndFindsNothing)
{
    {
        DbOpenGate gate(largeLedgerGate());
        bool failedLate = false;
        gate.setLateFailureListener([&] { failedLate = true; });
        ASSERT_TRUE(drive(gate.open(), f.clock).isSuccess());
        drive(gate.checkThoroughly(), f.clock);
        gate.closeDatabase(); // the ledger closes while the check may still read
        QCoreApplication::processEvents();
        EXPECT_FALSE(failedLate);
        EXPECT_TRUE(gate.takeNotices().isEmpty());
    }
    waitUntilClosed();
    EXPECT_EQ(readLedger().verdict, QStringLiteral("ok"));
    EXPECT_TRUE(kept().isEmpty());
}

// The program's own schema (its full-text index over the search keys, its triggers that call
// the program's functions, partial and expression indexes) comes through a rebuild whole: the
// same schema, the same rows, and the program opens it without a schema step to run.
TEST(LedgerRepair, TheProgramsOwnLedgerIsRebuiltWithTheSameSchemaAndRows)
{
    OpenFixture f;
    auto gate = f.makeGate([](SqliteConnection &c) { migrateToCurrent(c); });
    ASSERT_TRUE(drive(gate->open(), f.clock).isSuccess());
    gate->database().runSync([](SqliteConnection &c) {
        c.execute(QStringLiteral(
            "INSERT INTO businesses (id, user_id, name) VALUES ('b1', 'u1', 'Toptan')"));
        for (int i = 0; i < 50; ++i)
            c.execute(QStringLiteral("INSERT INTO customers (id, business_id, user_id, name, "
                                     "phone) VALUES (?, 'b1', 'u1', ?, ?)"),
                { QStringLiteral("c%1").arg(i), QStringLiteral("Şükrü Öztürk %1").arg(i),
                    QStringLiteral("0532%1").arg(i, 7, 10, QLatin1Char('0')) });
    });
    gate->closeDatabase();
    gate.reset();
    const QDeadlineTimer closed(30000);
    while (QFileInfo::exists(f.ledger() + QStringLiteral("-wal")) && !closed.hasExpired())
        QTest::qWait(5);
    const QString key = *f.storedKey();
    const auto describe = [&] {
        auto c = EncryptedLedgerOpener::openKeyed(f.ledger(), key, true);
        QStringList out;
        for (const Row &row : c->query(
                 QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name")))
            out << row.at(0).toString() + QLatin1Char(' ') + row.at(1).toString() + QLatin1Char(' ')
                    + row.at(2).toString();
        for (const QString &table : { QStringLiteral("customers"),
                 QStringLiteral("customer_search_keys"), QStringLiteral("businesses") }) {
            QStringList columns;
            for (const Row &column : c->query(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
                columns << QStringLiteral("quote(%1)").arg(column.value("name").toString());
            out << table + QStringLiteral(": ")
                    + c->scalar(QStringLiteral("SELECT group_concat(x, ',') FROM (SELECT rowid "
                                               "|| '=' || %1 AS x FROM %2 ORDER BY rowid)")
                                    .arg(columns.join(QStringLiteral(" || '|' || ")), table))
                          .toString();
        }
        // The full-text index answers through the keys' row ids.
        const QString word = c->scalar(QStringLiteral("SELECT text_key FROM "
                                                      "customer_search_keys LIMIT 1"))
                                 .toString()
                                 .section(QLatin1Char(' '), 0, 0);
        out << QStringLiteral("%1 → %2").arg(word,
            c->scalar(QStringLiteral("SELECT count(*) FROM customer_search_grams WHERE "
                                     "customer_search_grams MATCH ?"),
                 { word })
                .toString());
        out << c->scalar(QStringLiteral("PRAGMA user_version")).toString();
        return out;
    };
    const QStringList before = describe();

    const LedgerRepair::Outcome outcome = LedgerRepair::rebuildFromTables(f.ledger(), key);
    ASSERT_TRUE(outcome.rebuilt) << outcome.error.toStdString();
    EXPECT_EQ(describe(), before);

    auto again = f.makeGate([](SqliteConnection &c) {
        EXPECT_EQ(migrateToCurrent(c).path, QStringLiteral("none")) << "nothing to migrate";
    });
    EXPECT_TRUE(drive(again->open(), f.clock).isSuccess());
}
