// The cash handover screen in the app's router view over an in-memory backend: opened from the
// day end with the day's cash, it prefills what is left to hand over; a manager sees each
// member's day reconciled with the local sales and confirms another member's record with one
// click, after which the decision buttons are gone. Pictures at 1280×720 and 800×600 when
// KP_SCREENSHOT_DIR names a folder (run under Xvfb with QT_QPA_PLATFORM=xcb for the real look).

#include "features/field/field_window_fixture.h"

#include "backend_client/backend_client.h"
#include "core/preferences.h"
#include "core/state_holders.h"
#include "features/business/fake_rest_backend.h"
#include "features/field/cash_handover_rules.h"
#include "features/ledger/transaction_repository.h"
#include "shell/routes/router.h"
#include "support/money_field_cases.h"
#include "support/qml_harness.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include <QDir>
#include <QJsonArray>
#include <QQuickItem>

namespace kp::test {
namespace {

// Opens the handover page by pushing its route and checks what it shows and writes. The data comes
// from two sides: sales sit in the local database, handover records in the fake backend's tables,
// and the page sets one against the other. SetUp installs the transaction repository and the
// backend as shared instances, and TearDown takes them out again. The router is shared too, so
// tests end by sending it back to /home.
class CashHandoverWindow : public FieldWindowFixture
{
protected:
    // Set in the constructor because GoogleTest runs it before SetUp, so the roles are in place
    // when the base class sets up.
    CashHandoverWindow() { roles = { .wholesale = false, .ownerOrAdmin = true }; }
    void SetUp() override
    {
        FieldWindowFixture::SetUp();
        TransactionRepository::setInstance(
            std::make_shared<TransactionRepository>(accessor(), clock, ids));
        // u1 is the signed-in manager; records of u1 are therefore his own, and those of u2 are
        // another member's to decide.
        backend.signIn(QStringLiteral("u1"));
        BackendClient::setInstance(&backend);
    }
    void TearDown() override
    {
        // The shared pointer to the backend is a plain address of a member of this fixture, so it
        // must be cleared before the fixture is destroyed. Both instances go before the base class
        // tears down what they were built on.
        BackendClient::setInstance(nullptr);
        TransactionRepository::setInstance(nullptr);
        FieldWindowFixture::TearDown();
    }
    void addHandover(const QString &id, const QString &user, double amount, const QString &note)
    {
        // The row is pending because its decision columns are null, and an empty note becomes null
        // too. for_date is the local day while created_at is in UTC, so the two may carry
        // different dates: at 01:00 in a UTC+3 zone, created_at still falls on the day before.
        backend.tables[QStringLiteral("cash_handovers")].append(QJsonObject { { "id", id },
            { "business_id", "b1" }, { "user_id", user }, { "amount", amount },
            { "for_date", clock.now().toLocalTime().date().toString(Qt::ISODate) },
            { "created_at", clock.now().toUTC().toString(Qt::ISODate) },
            { "note", note.isEmpty() ? QJsonValue() : QJsonValue(note) },
            { "confirmed_by", QJsonValue() }, { "confirmed_at", QJsonValue() },
            { "rejected_at", QJsonValue() }, { "reject_note", QJsonValue() } });
    }
    FakeRestBackend backend;
};

TEST_F(CashHandoverWindow, TheDaysCashIsPrefilledAndAnotherMembersRecordIsConfirmed)
{
    // u2 collected 1000 in cash by the local books; this is what his handover of 950 is measured
    // against. The sale is added once and serves both window sizes.
    run([this](db::SqliteConnection &c) {
        db::AppDatabase::insertSale(c,
            db::SalesCompanion::insert(QStringLiteral("s1"), QStringLiteral("u2"),
                QStringLiteral("b1"), QStringLiteral("NAK-1"), QStringLiteral("cash"), 1000,
                { .saleDate = clock.now(), .createdAt = clock.now() }));
    });
    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        SCOPED_TRACE(size.width());
        // The first pass ends with "other" confirmed, so the second needs fresh pending rows;
        // without clearing, the ids would also appear twice.
        backend.tables.clear();
        addHandover(QStringLiteral("mine"), QStringLiteral("u1"), 250, {});
        addHandover(QStringLiteral("other"), QStringLiteral("u2"), 950,
            QStringLiteral("2 çek dahil, uzun bir not: Çamlıca Toptan Gıda tahsilatı"));
        QmlHarness h(size);
        ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")));
        Router::instance().push(QStringLiteral("/orders/cash-handover"),
            QVariantMap { { QStringLiteral("tutar"), 1000.0 } });
        ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("handover_other") != nullptr; }));
        ASSERT_TRUE(h.waitFor([&] { return !h.root()->property("busy").toBool(); }));
        h.settle();
        // The backend object lives through both passes, so updates are compared with a starting
        // count and not with a fixed number.
        const int updatesBefore
            = backend.countRequests(RestRequest::Method::Update, "cash_handovers");
        QQuickItem *amount = h.findByObjectName(QStringLiteral("handoverAmount"));
        ASSERT_NE(amount, nullptr);
        // 1000 passed in as tutar less the 250 u1 has already handed over leaves 750, although
        // that record is still pending.
        EXPECT_EQ(amount->property("text").toString(), QStringLiteral("750,00"));
        EXPECT_NE(h.findText(QStringLiteral("Kasayı teslim et")), nullptr);
        shoot(h, "cash_handover", size);

        // Scrolled down to the other member's record, as a person would.
        QQuickItem *scroller = h.findByObjectName(QStringLiteral("handoverScroller"));
        ASSERT_NE(scroller, nullptr);
        // The lowest position is content height less visible height, for example 1000 - 600 = 400;
        // max keeps it at 0 when everything fits.
        scroller->setProperty("contentY",
            std::max(0.0, scroller->property("contentHeight").toDouble() - scroller->height()));
        h.settle();
        EXPECT_NE(h.findText(QStringLiteral("₺50,00 eksik")), nullptr)
            << "950 handed against 1000 collected";
        shoot(h, "cash_handover_scrolled", size);
        // The search stays inside the row of "other", so a button of the same name elsewhere on
        // the page cannot be picked.
        QQuickItem *confirm = nullptr;
        for (QQuickItem *item : h.findByObjectName("handover_other")->findChildren<QQuickItem *>())
            if (item->objectName() == QStringLiteral("confirmHandover"))
                confirm = item;
        ASSERT_NE(confirm, nullptr);
        h.click(confirm);
        ASSERT_TRUE(h.waitFor(
            [&] { return SnackBars::instance().message() == QStringLiteral("Teslim onaylandı"); }));
        ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("Alındı")) != nullptr; }));
        shoot(h, "cash_handover_confirmed", size);
        // One click, exactly one write.
        EXPECT_EQ(backend.countRequests(RestRequest::Method::Update, "cash_handovers"),
            updatesBefore + 1);
        Router::instance().resetTo(QStringLiteral("/home"));
    }
}

TEST_F(CashHandoverWindow, TheAmountReadsTheMoneyTableAsEveryMoneyFieldDoes)
{
    QmlHarness h(QSize(1280, 720));
    ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")));
    Router::instance().push(QStringLiteral("/orders/cash-handover"),
        QVariantMap { { QStringLiteral("tutar"), 1000.0 } });
    QQuickItem *amount = nullptr;
    // The field is looked up again on each poll, as it may not exist yet, and the null check comes
    // before isVisible().
    ASSERT_TRUE(h.waitFor([&] {
        amount = h.findByObjectName(QStringLiteral("handoverAmount"));
        return amount && amount->isVisible();
    }));
    // The shared table of cases needs two things from this page: the inner input to type into, and
    // the amount the field then stands for.
    expectMoneyFieldFollowsTheTable(
        h, [&] { return amount->property("input").value<QQuickItem *>(); },
        [&]() -> std::optional<double> {
            // A shown error outranks the text: the field counts as having no value, even if the
            // text could be parsed.
            if (!amount->property("errorText").toString().isEmpty())
                return std::nullopt;
            return parseHandoverAmount(amount->property("text").toString());
        });
    Router::instance().resetTo(QStringLiteral("/home"));
}

} // namespace
} // namespace kp::test
