// The cash handover screen's holder against an in-memory backend and a real ledger: the amount
// field's reading, the prefill of what is left of the day end's amount, each member's day
// reconciled with the local cash and payment sales, the decisions offered only on other
// members' pending records, one decision at a time, and a record decided elsewhere refused.

#include "field_fixture.h"

#include "core/translation_service.h"
#include "core/utils/money_input_cases.h"

#include "features/business/fake_rest_backend.h"
#include "features/field/cash_handover_rules.h"
#include "features/field/cash_handover_state.h"
#include "features/ledger/transaction_repository.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include <QJsonArray>

#include <qcoro/qcorotimer.h>

namespace kp::test {
namespace {

// Runs the shared money table through the handover field's parser, then adds cases of its own. The
// parser returns an empty result for text it cannot read and also for zero, so a caller has one
// check to make before sending.
TEST(CashHandoverRules, TheAmountFieldReadsTheMoneyTableAboveZero)
{
    for (const MoneyInputCase &c : kMoneyInputCases) {
        // Which sign separates the decimals depends on the current language, so it has to be set
        // before the text is parsed.
        TranslationService::instance().setCurrentLanguage(QString::fromLatin1(c.language));
        SCOPED_TRACE(std::string(c.language) + " " + c.typed);
        EXPECT_EQ(parseHandoverAmount(QString::fromUtf8(c.typed)), c.amount);
    }
    // The language belongs to a process-wide instance. It is set back because the cases below are
    // written the Turkish way, where "1.250,50" means 1250.5.
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    struct Case
    {
        const char *text;
        // Empty when the text must be refused. "0,004" is above zero but comes to 0,00 in whole
        // kurus and is refused like zero; "1e3" is refused although a general number parser would
        // read 1000.
        std::optional<double> amount;
    };
    for (const Case &c : { Case { "400", 400.0 }, Case { " 150,50 ", 150.5 },
             Case { "1.250,50", 1250.5 }, Case { "0", std::nullopt }, Case { "0,00", std::nullopt },
             Case { "0,004", std::nullopt }, Case { "", std::nullopt }, Case { "-5", std::nullopt },
             Case { "abc", std::nullopt }, Case { "1e3", std::nullopt } }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseHandoverAmount(QString::fromUtf8(c.text)), c.amount);
    }
    EXPECT_EQ(handoverAmountFieldText(150.5), QStringLiteral("150,50"));
    // The prefill is written into the same field the user types in, so the text it produces has to
    // read back as the same amount.
    EXPECT_EQ(parseHandoverAmount(handoverAmountFieldText(1250.5)), 1250.5);
    // Month and day carry no leading zero here, unlike the ISO text that for_date uses
    // ("2024-03-05"), so the two forms cannot stand in for each other.
    EXPECT_EQ(
        handoverDayKey(QStringLiteral("u1"), QDate(2024, 3, 5)), QStringLiteral("u1|2024-3-5"));
}

// The handed amount comes first and the expected one second: 950 against 1000 is "short", 1050 is
// "over". A difference of 0.005 still counts as equal, which absorbs the rounding of sums held as
// doubles.
TEST(CashHandoverRules, ReconciliationHoldsWithinAKurus)
{
    EXPECT_EQ(reconciliationState(1000, 1000.005), QStringLiteral("ok"));
    EXPECT_EQ(reconciliationState(1050, 1000), QStringLiteral("over"));
    EXPECT_EQ(reconciliationState(950, 1000), QStringLiteral("short"));
    // A record should carry one decision at most. If both times are set anyway, the confirmation
    // wins and the label is the one of a received handover.
    CashHandover both;
    both.confirmedAt = QDateTime::currentDateTime();
    both.rejectedAt = QDateTime::currentDateTime();
    EXPECT_EQ(handoverStatusLabel(both), QStringLiteral("Alındı"));
}

/// The in-memory backend giving a new handover what the real one gives it: an id, a creation
/// time and empty decision columns.
class HandoverBackend : public FakeRestBackend
{
public:
    // Takes the request by value so that an insert's row can be completed before the base class
    // handles it. Requests for other tables and other methods pass through with their content
    // unchanged.
    QCoro::Task<Result<QJsonValue>> rest(RestRequest request) override
    {
        // A held update waits, as one on its way over the network does.
        while (holdUpdates && request.method == RestRequest::Method::Update)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (request.method == RestRequest::Method::Insert && request.table == "cash_handovers") {
            QJsonObject row = request.body.toObject();
            row.insert("id", QStringLiteral("new-%1").arg(++m_made));
            row.insert("created_at", QStringLiteral("2025-03-20T10:00:00Z"));
            // Written as explicit nulls because a key missing from a QJsonObject reads as
            // undefined, which is not equal to null.
            for (const char *column :
                { "confirmed_by", "confirmed_at", "rejected_at", "reject_note" })
                row.insert(column, QJsonValue::Null);
            request.body = row;
        }
        QCoro::Task<Result<QJsonValue>> answering = FakeRestBackend::rest(std::move(request));
        co_return co_await answering;
    }

    // Checked again on each turn of the waiting loop, so clearing it releases a held update. A
    // test must clear it before waiting for a decision to finish, or that wait cannot succeed.
    // Reads and inserts are not held.
    bool holdUpdates = false;

private:
    // Raised before use, so the first inserted row of a backend is "new-1".
    int m_made = 0;
};

// Puts a signed-in member u1 of business b1 on top of the field fixture, with handovers in the
// in-memory backend and sales in the real ledger. Tests that need a manager switch the role
// themselves before opening the screen.
class CashHandoverStateTest : public FieldFixture
{
protected:
    CashHandoverStateTest()
    {
        addBusiness(QStringLiteral("b1"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setSignedInUserId(QStringLiteral("u1"));
        session.setClock(&clock);
        session.setIds(&ids);
        session.setDatabase(&ledger.database());
        // Published last, once the session is fully set up, because the state finds it through
        // this global instance.
        LedgerScreenSession::setInstance(&session);
        // The snack bar outlives a single test, so a message left by an earlier one could
        // otherwise satisfy an expectation here.
        SnackBars::instance().dismiss();
        backend.signIn(QStringLiteral("u1"));
    }
    // The session is a member and is destroyed right after this body, so the global pointer has to
    // be cleared first.
    ~CashHandoverStateTest() override { LedgerScreenSession::setInstance(nullptr); }

    // The local calendar day of the fixture's clock, not of the machine, so it agrees with
    // for_date on the records added below.
    QString today() const { return clock.now().toLocalTime().date().toString(Qt::ISODate); }

    // Writes the row straight into the backend's table, so it adds no request to those the tests
    // count. A record is pending while both decision times are null.
    void addHandover(const QString &id, const QString &user, double amount,
        const QJsonValue &confirmed = QJsonValue::Null,
        const QJsonValue &rejected = QJsonValue::Null)
    {
        backend.tables[QStringLiteral("cash_handovers")].append(QJsonObject { { "id", id },
            { "business_id", "b1" }, { "user_id", user }, { "amount", amount },
            { "for_date", today() }, { "created_at", clock.now().toUTC().toString(Qt::ISODate) },
            { "note", QJsonValue::Null }, { "confirmed_by", QJsonValue::Null },
            { "confirmed_at", confirmed }, { "rejected_at", rejected },
            { "reject_note", QJsonValue::Null } });
    }

    // The sale is dated by the fixture's clock and thus falls on the same day as the handovers.
    // Its type and status decide whether it counts towards the member's expected cash.
    void addSale(const QString &id, const QString &user, const QString &type, double total,
        const QString &status = QStringLiteral("completed"))
    {
        run([=, this](db::SqliteConnection &c) {
            db::AppDatabase::insertSale(c,
                db::SalesCompanion::insert(id, user, QStringLiteral("b1"),
                    QStringLiteral("NAK-") + id, type, total,
                    { .saleDate = clock.now(), .status = status, .createdAt = clock.now() }));
        });
    }

    // Everything the state reads from is set before start(), and the suggested amount too, as the
    // prefill is worked out from it. The wait uses EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    std::unique_ptr<CashHandoverState> open(double suggested = 0)
    {
        auto state = std::make_unique<CashHandoverState>();
        state->setService(&service);
        state->setSales(sales);
        state->setMemberNames([](const QString &user, const QString &self) {
            return user == self ? std::optional(QStringLiteral("Siz"))
                                : std::optional(QStringLiteral("Üye ") + user);
        });
        state->setSuggestedAmount(suggested);
        state->start();
        EXPECT_TRUE(eventually([&] { return !state->loading(); }));
        return state;
    }

    // A missing id is reported as a failure and gives an empty map, so the caller goes on reading
    // false and empty values without crashing.
    static QVariantMap rowOf(const CashHandoverState &state, const QString &id)
    {
        for (const QVariant &row : state.rows())
            if (row.toMap().value("id") == id)
                return row.toMap();
        ADD_FAILURE() << "no row " << id.toStdString();
        return {};
    }

    LedgerScreenSession session { nullptr };
    HandoverBackend backend;
    // Members are built in the order of their declaration. The service keeps the backend's
    // address, so the backend has to stand above it.
    CashHandoverService service { &backend, clock };
    std::shared_ptr<TransactionRepository> sales
        = std::make_shared<TransactionRepository>(accessor(), clock, ids);
};

// Of the 1000 suggested, u1 has already handed over 600, which leaves 400. The rejected 300 does
// not count as handed over, and neither does the 900 of another member. A further 400 covers the
// rest, and the field then stays empty instead of showing zero.
TEST_F(CashHandoverStateTest, ThePrefillIsWhatIsLeftOfTheDaysAmount)
{
    addHandover("h1", "u1", 600);
    addHandover("h2", "u1", 300, QJsonValue::Null, QStringLiteral("2025-03-20T08:00:00Z"));
    addHandover("h3", "u2", 900);
    auto state = open(1000);
    EXPECT_EQ(state->amountText(), QStringLiteral("400,00"));

    addHandover("h4", "u1", 400);
    auto covered = open(1000);
    EXPECT_EQ(covered->amountText(), QString()) << "nothing is left to hand over";

    // What the member typed survives a reload.
    state->setAmountText(QStringLiteral("12a3,5"));
    EXPECT_EQ(state->amountText(), QStringLiteral("123,5"));
    state->reload();
    // The typed text is expected not to change, so it offers nothing to wait for. The request
    // count shows that the reload has asked the backend, and the events processed next let its
    // answer arrive.
    EXPECT_TRUE(eventually([&] { return backend.requests.size() >= 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(state->amountText(), QStringLiteral("123,5"));
}

TEST_F(CashHandoverStateTest, AnUnreadableAmountSendsNothingAndAGoodOneGoesUpWithItsNote)
{
    auto state = open();
    state->setAmountText(QStringLiteral("0,00"));
    state->submit();
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("Geçerli bir tutar girin."));
    EXPECT_EQ(backend.countRequests(RestRequest::Method::Insert, "cash_handovers"), 0);

    // Collects messages from here on, so the refusal above is not in the list and the good
    // submission must have shown exactly one.
    QStringList shown;
    QObject::connect(&SnackBars::instance(), &SnackBars::shown, state.get(),
        [&] { shown << SnackBars::instance().message(); });
    state->setAmountText(QStringLiteral("250,75"));
    state->setNoteText(QStringLiteral("  2 çek dahil "));
    state->submit();
    EXPECT_TRUE(eventually([&] { return !state->saving() && state->amountText().isEmpty(); }));
    // The cleared field only shows that the record was sent. The new row comes with the list's own
    // refresh and needs a separate wait.
    EXPECT_TRUE(eventually([&] { return state->rows().size() == 1; }));
    const QJsonArray rows = backend.tables.value(QStringLiteral("cash_handovers"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["amount"].toDouble(), 250.75);
    EXPECT_EQ(rows[0]["note"].toString(), QStringLiteral("2 çek dahil"));
    EXPECT_EQ(rows[0]["for_date"].toString(), today());
    EXPECT_EQ(shown, QStringList { QStringLiteral("Teslim kaydedildi, onay bekliyor") });
}

// The handovers of one member and day are added up before they are compared: 400 + 600 against
// cash 700 + payment 300 is "ok" for both rows. The credit sale and the cancelled one stay out,
// otherwise the day would look short. For u3, 100 against 150 is "short".
TEST_F(CashHandoverStateTest, AManagerSeesEachMembersDayReconciledAndDecidesOthersOnly)
{
    session.setOwnerOrAdmin(true);
    addHandover("a1", "u2", 400);
    addHandover("a2", "u2", 600);
    addHandover("mine", "u1", 50);
    addHandover("done", "u3", 100, QStringLiteral("2025-03-20T08:00:00Z"));
    addSale("s1", "u2", "cash", 700);
    addSale("s2", "u2", "payment", 300);
    addSale("s3", "u2", "credit", 5000); // credit is no cash
    addSale("s4", "u2", "cash", 999, QStringLiteral("cancelled"));
    addSale("s5", "u3", "cash", 150);
    auto state = open();

    for (const char *id : { "a1", "a2" }) {
        const QVariantMap row = rowOf(*state, id);
        EXPECT_EQ(row.value("reconciliationState"), "ok") << id;
        EXPECT_EQ(row.value("reconciliationText"), "Tutuyor");
        EXPECT_TRUE(row.value("canDecide").toBool());
        EXPECT_TRUE(row.value("handedText").toString().contains("1.000"))
            << qPrintable(row.value("handedText").toString());
    }
    EXPECT_FALSE(rowOf(*state, "mine").value("canDecide").toBool()) << "never one's own record";
    EXPECT_FALSE(rowOf(*state, "done").value("canDecide").toBool()) << "never a decided record";
    EXPECT_EQ(rowOf(*state, "done").value("reconciliationState"), "short");
    EXPECT_EQ(rowOf(*state, "done").value("statusLabel"), "Alındı");

    // A second tap while the first decision is on its way sends nothing.
    backend.holdUpdates = true;
    // With the update held, the decision stays under way while the next two calls are made. Both
    // must be dropped, the one for the other record as well, which is why a single update is
    // counted afterwards.
    state->confirm(QStringLiteral("a1"));
    EXPECT_TRUE(state->deciding());
    state->reject(QStringLiteral("a1"), QStringLiteral("eksik"));
    state->confirm(QStringLiteral("a2"));
    backend.holdUpdates = false;
    EXPECT_TRUE(eventually([&] { return !state->deciding(); }));
    EXPECT_EQ(backend.countRequests(RestRequest::Method::Update, "cash_handovers"), 1);
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("Teslim onaylandı"));
    EXPECT_TRUE(eventually([&] { return !rowOf(*state, "a1").value("canDecide").toBool(); }))
        << qPrintable(rowOf(*state, "a1").value("statusLabel").toString());

    // Decided elsewhere meanwhile: the update matches no pending row and fails out loud.
    state->reject(QStringLiteral("a1"), QStringLiteral("geç"));
    EXPECT_TRUE(eventually([&] { return !state->deciding(); }));
    EXPECT_EQ(SnackBars::instance().message(),
        QStringLiteral("Bu teslim kaydı artık onay beklemiyor. Listeyi yenileyin."));
    // The stored rows are read, since the refused rejection must have left the record itself
    // untouched and not just the screen.
    const QJsonArray rows = backend.tables.value(QStringLiteral("cash_handovers"));
    for (const QJsonValue &r : rows) {
        if (r["id"] == "a1") {
            EXPECT_TRUE(r["rejected_at"].isNull()) << "a confirmed record is never also rejected";
        }
    }
}

// No role is set here, so the session's default has to count as staff. The same kind of record
// would let a manager decide.
TEST_F(CashHandoverStateTest, StaffSeeNoDecisionsAndNoReconciliation)
{
    addHandover("a1", "u2", 400);
    auto state = open();
    const QVariantMap row = rowOf(*state, "a1");
    EXPECT_FALSE(row.value("canDecide").toBool());
    EXPECT_FALSE(row.value("reconcile").toBool());
    // "Üye u2" is six characters long; what follows the name in the line is left open.
    EXPECT_EQ(row.value("infoLine").toString().left(6), QStringLiteral("Üye u2"));
}

// The day's state is taken from one record, the newest, which is why the request sorts by creation
// time descending and asks for a single row. The filters must name the member and the day, or a
// colleague's or an older handover could answer instead.
TEST_F(CashHandoverStateTest, TodaysStateAsksForTheMemberAndTodayOnly)
{
    addHandover("x", "u1", 10);
    EXPECT_EQ(awaitTask(service.todayState("b1", "u1")), KasaTeslimDurumu::onayBekliyor);
    const RestRequest &asked = backend.requests.last();
    QStringList filters;
    for (const RestFilter &f : asked.filters)
        filters << f.column + " " + f.op + " " + f.value.toString();
    EXPECT_EQ(
        filters, QStringList({ "business_id eq b1", "user_id eq u1", "for_date eq " + today() }));
    EXPECT_EQ(asked.limit, std::optional(1));
    EXPECT_EQ(asked.orderBy, QStringLiteral("created_at"));
    EXPECT_FALSE(asked.ascending);
}

} // namespace
} // namespace kp::test
