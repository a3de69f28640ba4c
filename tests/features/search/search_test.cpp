// The global search over a real ledger: one table of typed queries over customers, products and
// sales (the customers exactly as the customer list finds them), the pause before a search, and
// an older search's late answer.

#include "features/ledger/ledger_fixture.h"

#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/customers/database_customer_directory.h"
#include "features/search/search_screen_state.h"
#include "ui/ledger_screen_session.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;

namespace {

// Fixture with a seeded ledger of two businesses. The provider is bound to b1, while b2 holds one
// customer, cx, whose name and phone would match the same queries, so a search that ignores the
// business shows up as an extra id in the expected lists.
class GlobalSearch : public test::LedgerFixture
{
protected:
    GlobalSearch()
    {
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        run([](SqliteConnection &c) {
            // Each row exists for a query below: c2 for the capital dotless I, c3 for a literal
            // percent sign, c4 for a literal underscore, and cx as the match in the other business
            // that must stay unseen.
            const struct
            {
                const char *id, *business, *name, *phone;
            } customers[] = { { "c1", "b1", "Şahin Yılmaz", "0532 111 22 33" },
                { "c2", "b1", "IŞIK Bakkal", nullptr }, { "c3", "b1", "%100 Market", nullptr },
                { "c4", "b1", "Ali_Veli", "0212 555 00 00" },
                { "cx", "b2", "Şahin Başka", "0532 999" } };
            for (const auto &r : customers) {
                auto row
                    = CustomersCompanion::insert(r.id, "u1", r.business, QString::fromUtf8(r.name));
                // A null phone leaves the companion's field as insert() made it, so c2 and c3 are
                // customers without a number.
                if (r.phone)
                    row.phone = QString::fromUtf8(r.phone);
                AppDatabase::insertCustomer(c, row);
            }
            const struct
            {
                const char *id, *name, *barcode;
            } products[] = { { "p1", "Şahin Çay 1 kg", "8690001000017" },
                { "p2", "Işıklı Lamba", "8690002000016" }, { "p3", "Süt", nullptr } };
            for (const auto &r : products) {
                auto row
                    = ProductsCompanion::insert(r.id, "u1", "b1", QString::fromUtf8(r.name), 10);
                if (r.barcode)
                    row.barcode = QString::fromLatin1(r.barcode);
                AppDatabase::insertProduct(c, row);
            }
            // The sales are found by number or by note: s1 matches only through its note, s2 only
            // through its number, and s3 has an empty number, which forces the fallback title.
            const struct
            {
                const char *id, *number, *type, *notes;
            } sales[] = { { "s1", "VER-1001-AB12", "credit", "Şahin'e veresiye" },
                { "s2", "NAK-2002-CD34", "cash", nullptr }, { "s3", "", "payment", "%50 peşin" } };
            for (const auto &r : sales) {
                // Latin-1 is enough here because numbers and types are plain ASCII. The notes hold
                // Turkish letters and go through fromUtf8 instead.
                auto row = SalesCompanion::insert(r.id, "u1", "b1", QString::fromLatin1(r.number),
                    QString::fromLatin1(r.type), 100);
                if (r.notes)
                    row.notes = QString::fromUtf8(r.notes);
                AppDatabase::insertSale(c, row);
            }
        });
        provider.setBusinessId(QStringLiteral("b1"));
    }

    // Reads whatever the provider holds at this moment, in its own order, so a test has to await
    // or settle the search first.
    QStringList idsOf(SearchResultType type)
    {
        QStringList out;
        for (const SearchResult &r : provider.resultsOf(type))
            out << r.id;
        return out;
    }
    /// What the customer list itself finds for the text.
    QStringList listFinds(const QString &text)
    {
        // The same text goes through the directory's paged list, limited to b1 with no type
        // filter. The limit of 20 is above the number of seeded customers, so paging cannot hide a
        // match.
        const auto page = awaitTask(directory->page({ .businessId = QStringLiteral("b1"),
            .search = text,
            .typeFilter = QString(),
            .order = CustomerOrder::nameAsc,
            .limit = 20,
            .offset = 0 }));
        QStringList out;
        for (const Customer &c : page.value())
            out << c.id;
        return out;
    }

    // Declared before the provider because members are initialised in declaration order and the
    // provider's initialiser takes this pointer.
    std::shared_ptr<DatabaseCustomerDirectory> directory
        = std::make_shared<DatabaseCustomerDirectory>(accessor(),
            std::make_shared<CustomerRepository>(accessor(), clock, ids),
            [](QString) -> QCoro::Task<int> { co_return 0; });
    SearchProvider provider { accessor(), directory };
};

} // namespace

TEST_F(GlobalSearch, TypedQueriesFindTheSameRecordsInEveryKind)
{
    // "SAHIN" has neither the cedilla nor a dotted capital and still finds "Şahin", so letters are
    // folded and not just lowercased. "%" and "_" match only rows that contain those characters;
    // as wildcards they would match nearly everything. "532" hits the middle of c1's phone, and
    // cx, with the same digits, stays out because it belongs to b2.
    const struct
    {
        const char *query;
        QStringList customers, products, sales;
    } cases[] = {
        { "şahin", { "c1" }, { "p1" }, { "s1" } },
        { "SAHIN", { "c1" }, { "p1" }, { "s1" } },
        { "ış", { "c2" }, { "p2" }, {} },
        { "%", { "c3" }, {}, { "s3" } },
        { "_", { "c4" }, {}, {} },
        { "532", { "c1" }, {}, {} },
        { "nak-2002-cd34", {}, {}, { "s2" } },
        { "8690002000016", {}, { "p2" }, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        awaitTask(provider.searchAll(QString::fromUtf8(c.query)));
        EXPECT_EQ(idsOf(SearchResultType::customer), c.customers);
        // The second check runs the customer list's own query, so a change in how either side
        // matches text fails here even if the table above is adjusted to the new result.
        EXPECT_EQ(idsOf(SearchResultType::customer), listFinds(QString::fromUtf8(c.query)))
            << "the customer list finds the same";
        EXPECT_EQ(idsOf(SearchResultType::product), c.products);
        EXPECT_EQ(idsOf(SearchResultType::transaction), c.sales);
        // The state depends on all three kinds together: one hit of any kind means loaded, and a
        // row with three empty lists would expect empty.
        const bool any = !c.customers.isEmpty() || !c.products.isEmpty() || !c.sales.isEmpty();
        EXPECT_EQ(
            provider.state(), any ? SearchProvider::State::loaded : SearchProvider::State::empty);
    }
}

TEST_F(GlobalSearch, HitsReadAsTheScreenShowsThem)
{
    // "%" matches the note of s3, whose sale number is the empty string, so the title has to be
    // built from the id.
    awaitTask(provider.searchAll(QStringLiteral("%")));
    const auto sales = provider.resultsOf(SearchResultType::transaction);
    ASSERT_EQ(sales.size(), 1);
    EXPECT_EQ(sales[0].title, QStringLiteral("Satis #s3")) << "a sale without a number";
    // Finds c2 and p2 in one search: "IŞIK Bakkal" by its capitals and "Işıklı Lamba" by its
    // beginning.
    awaitTask(provider.searchAll(QStringLiteral("ışık")));
    const auto customers = provider.resultsOf(SearchResultType::customer);
    ASSERT_EQ(customers.size(), 1);
    EXPECT_EQ(customers[0].subtitle, std::nullopt) << "neither phone nor e-mail";
    // value(0) yields a default result when the list is empty, so a missing product fails the
    // comparison instead of indexing out of range.
    EXPECT_EQ(provider.resultsOf(SearchResultType::product).value(0).subtitle,
        QStringLiteral("8690002000016"));

    // Text of blanks only counts as no query: the hits of the search before it are cleared and the
    // state is initial, not empty.
    awaitTask(provider.searchAll(QStringLiteral("   ")));
    EXPECT_EQ(provider.state(), SearchProvider::State::initial);
    EXPECT_TRUE(provider.results().isEmpty());
}

// An older search's answer that lands after a newer search started is dropped; a reset drops
// every search still running.
TEST_F(GlobalSearch, ALateAnswerIsDropped)
{
    // Every list of customer hits the provider shows from now on.
    QList<QStringList> shown;
    // Recording at every change signal also catches a stale list that appears briefly and is then
    // replaced, which a look at the final results would miss.
    QObject::connect(
        &provider, &SearchProvider::changed, [&] { shown << idsOf(SearchResultType::customer); });
    // Holding the ledger lets both searches start before either gets its answer, so the older one
    // is already outdated when its rows arrive.
    ledger.hold();
    auto older = provider.searchAll(QStringLiteral("şahin"));
    auto newer = provider.searchAll(QStringLiteral("ışık"));
    ledger.release();
    // Both tasks are awaited, the outdated one too: its task still finishes, and only its answer
    // is discarded. Checking earlier could pass simply because the answer had not landed yet.
    ASSERT_TRUE(ledger.settleUntil([&] { return older.isReady() && newer.isReady(); }));
    EXPECT_FALSE(shown.contains(QStringList { "c1" })) << "şahin's answer is never shown";
    EXPECT_EQ(idsOf(SearchResultType::customer), QStringList { "c2" });

    ledger.hold();
    auto running = provider.searchAll(QStringLiteral("şahin"));
    // The reset comes while the search is pending. Its answer must then change neither state nor
    // results, although no newer search has replaced it.
    provider.reset();
    ledger.release();
    ASSERT_TRUE(ledger.settleUntil([&] { return running.isReady(); }));
    EXPECT_EQ(provider.state(), SearchProvider::State::initial);
    EXPECT_TRUE(provider.results().isEmpty());
}

// Each of the 1001 sales has exactly one item, so the item count equals the id count: a lost chunk
// lowers it and a chunk read twice raises it.
TEST_F(GlobalSearch, SaleItemsOfManySalesAreReadInChunks)
{
    QStringList saleIds;
    run([&](SqliteConnection &c) {
        for (int i = 0; i < 1001; ++i) {
            const QString id = QStringLiteral("m%1").arg(i);
            saleIds << id;
            AppDatabase::insertSale(c, SalesCompanion::insert(id, "u1", "b1", id, "cash", 1));
            AppDatabase::insertSaleItem(c,
                SaleItemsCompanion::insert(
                    QStringLiteral("i%1").arg(i), "u1", "b1", id, "Çay", 1.0, 1.0, 1.0));
        }
    });
    const auto items = run(
        [&](SqliteConnection &c) { return SearchQueries::fetchSaleItemsForSales(c, saleIds); });
    EXPECT_EQ(items.size(), 1001);
    // An empty id list has to give an empty result, not every item and not a malformed query.
    EXPECT_TRUE(run([](SqliteConnection &c) {
        return SearchQueries::fetchSaleItemsForSales(c, {});
    }).isEmpty());
}

// Three keys within the pause start one search, with all three letters; a blank field goes
// back to the start at once; leaving within the pause searches nothing.
TEST_F(GlobalSearch, TheScreenWaitsForAPauseInTyping)
{
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    LedgerScreenSession session { nullptr };
    session.setBusinessId(QStringLiteral("b1"));
    // The session gets the fixture's clock, so the pause runs only when the test advances it.
    session.setClock(&clock);
    session.setDatabase(&ledger.database());
    SearchScreenState screen;
    screen.setSession(&session);
    screen.setProvider(&provider);
    screen.open();
    // Taken after open(), so that only searches caused by typing are counted.
    const quint64 before = provider.generation();
    // The keys fall at 0, 100 and 200 and the loop ends at 300. By then the first key is 300 old
    // but the last only 100, so the pause has to restart with each key; the further 200 brings the
    // last key to 300 and the search starts.
    for (const char *typed : { "ş", "şa", "şah" }) {
        screen.setText(QString::fromUtf8(typed));
        clock.advance(100);
    }
    EXPECT_EQ(provider.generation(), before) << "no search while typing";
    clock.advance(200);
    EXPECT_EQ(provider.generation(), before + 1) << "one search after the pause";
    EXPECT_EQ(provider.query(), QStringLiteral("şah"));
    // The timer started this search, so there is no task to await and the test settles on the
    // provider's state instead.
    ASSERT_TRUE(
        ledger.settleUntil([&] { return provider.state() == SearchProvider::State::loaded; }));
    EXPECT_EQ(screen.chipTexts().value(2), QStringLiteral("Müşteriler (1)"));

    screen.setText(QString());
    EXPECT_EQ(provider.state(), SearchProvider::State::initial) << "a blank field at once";

    {
        // The inner block destroys this screen before the clock moves, so its pending pause must
        // end with it. The provider outlives it and would show a late search as a higher
        // generation.
        SearchScreenState leaving;
        leaving.setSession(&session);
        leaving.setProvider(&provider);
        leaving.setText(QStringLiteral("çay"));
    }
    const quint64 afterLeaving = provider.generation();
    clock.advance(1000);
    EXPECT_EQ(provider.generation(), afterLeaving) << "the screen closed within the pause";
}

// Six customer hits: the group shows five and "Tümünü Göster", which chooses the kind and shows
// all six; a hit opens its record.
TEST_F(GlobalSearch, AGroupShowsFiveHitsAndLeadsToAll)
{
    // Together with c1 these five make six matching customers, one more than a group shows.
    run([](SqliteConnection &c) {
        for (int i = 1; i <= 5; ++i)
            AppDatabase::insertCustomer(c,
                CustomersCompanion::insert(QStringLiteral("k%1").arg(i), "u1", "b1",
                    QStringLiteral("Şahin Kardeşler %1").arg(i)));
    });
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    LedgerScreenSession session { nullptr };
    session.setBusinessId(QStringLiteral("b1"));
    session.setClock(&clock);
    SearchScreenState screen;
    screen.setSession(&session);
    screen.setProvider(&provider);
    awaitTask(provider.searchAll(QStringLiteral("şahin")));
    // Looks up the role number by its name and reads the rows anew on each call, so the same
    // helper serves before and after the chip is chosen.
    const auto kinds = [&] {
        QStringList out;
        for (int i = 0; i < screen.rows()->rowCount(); ++i) {
            const QModelIndex at = screen.rows()->index(i);
            out << at.data(screen.rows()->roleNames().key("kind")).toString();
        }
        return out;
    };
    EXPECT_EQ(kinds(),
        QStringList({ "header", "hit", "header", "hit", "hit", "hit", "hit", "hit", "more",
            "header", "hit" }))
        << "products, customers (5 of 6), sales";
    // Chip 2 is the customers' chip. With one kind chosen, the headers and the "more" row
    // disappear and the sixth hit is listed.
    screen.chooseChip(2);
    EXPECT_EQ(screen.chosenChip(), 2);
    EXPECT_EQ(kinds(), QStringList(6, QStringLiteral("hit")));

    QSignalSpy opened(&screen, &SearchScreenState::navigate);
    screen.openHit(int(SearchResultType::customer), QStringLiteral("c1"));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().value(0).toString(), QStringLiteral("/customers/detail"));
    EXPECT_EQ(opened.first().value(1).toString(), QStringLiteral("c1"));
}

TEST_F(GlobalSearch, ASaleSearchReadsTheNewestWindowInItsOrderAndStopsAtTheLimit)
{
    // More sales than the window, many of one date (ties), some deleted, matches on both sides
    // of the window's edge: the walk that stops at the limit must give what testing the whole
    // window and sorting its matches gives.
    const int sales = SearchQueries::kSaleWindow + 60;
    run([&](SqliteConnection &c) {
        // One transaction around all the inserts: otherwise SQLite would commit each row on its
        // own, which is very slow for this many.
        inTransaction(c, [&] {
            for (int i = 0; i < sales; ++i) {
                auto row = SalesCompanion::insert(QStringLiteral("w%1").arg(i), "u1", "b1",
                    QStringLiteral("NAK-%1").arg(i), QStringLiteral("cash"), 10);
                // Integer division gives four sales the same minute: w8 to w11 share one date, and
                // only the rowid decides that w11 comes first. A higher number is never older.
                row.saleDate = QDateTime::fromSecsSinceEpoch(1'700'000'000 + (i / 4) * 60);
                // The first 40 are the oldest sales and fall outside the window, so their notes
                // must not be found. The multiples of seven spread matches over the rest.
                if (i % 7 == 0 || i < 40)
                    row.notes = QStringLiteral("Şahin'e teslim %1").arg(i);
                AppDatabase::insertSale(c, row);
            }
            // Each of these numbers is a multiple of seven (9996 is 7 times 1428), so such a sale
            // would match "şahin" by its note if deleted rows were not left out.
            c.execute(QStringLiteral("UPDATE sales SET deleted_at = 1 WHERE id IN ('w10003', "
                                     "'w9996', 'w7')"));
        });
    });
    for (const char *typed : { "şahin", "AH", "nak-1", "teslim 3", "zzqx" }) {
        // A limit of 1 stops the walk at the first match, 30 stops it within the window, and 2000
        // lets rare texts run out of matches first.
        for (const int limit : { 1, 30, 2000 }) {
            SCOPED_TRACE(std::string(typed) + " limit " + std::to_string(limit));
            const QString text = QString::fromUtf8(typed);
            const QString glob = SearchQueries::containsGlob(text);
            const auto [found, expected] = run([&](SqliteConnection &c) {
                QStringList got;
                for (const Sale &s : SearchQueries::searchSales(c, "b1", text, limit))
                    got << s.id;
                // A whole sale number first, then every sale of the window tested and its
                // matches sorted newest first, up to the limit.
                QStringList all;
                // The typed text and its capitals are compared with the whole number and without
                // the window. "nak-1" becomes "NAK-1" and finds w1, one of the oldest sales, which
                // then stands ahead of every newer partial match.
                for (const Row &r :
                    c.query(QStringLiteral("SELECT id FROM sales WHERE business_id = 'b1' AND "
                                           "deleted_at IS NULL AND sale_number IN (?, ?) ORDER BY "
                                           "sale_date DESC"),
                        { text, text.toUpper() }))
                    all << r.value(QStringLiteral("id")).toString();
                // The inner query cuts the window before any text is tested. Testing first and
                // cutting afterwards would let matches older than the window in.
                for (const Row &r :
                    c.query(QStringLiteral("SELECT id FROM sales WHERE rowid IN (SELECT rowid FROM "
                                           "sales WHERE business_id = 'b1' AND deleted_at IS NULL "
                                           "ORDER BY sale_date DESC, rowid DESC LIMIT ?) AND "
                                           "(sale_number GLOB ? OR notes GLOB ?) ORDER BY "
                                           "sale_date DESC, rowid DESC"),
                        { SearchQueries::kSaleWindow, glob, glob })) {
                    const QString id = r.value(QStringLiteral("id")).toString();
                    // A sale found by its whole number may also lie in the window; it keeps its
                    // first place and is not listed twice.
                    if (!all.contains(id))
                        all << id;
                }
                return std::pair { got, all.mid(0, limit) };
            });
            EXPECT_EQ(found, expected);
        }
    }
}
