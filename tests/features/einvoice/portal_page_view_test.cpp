// The portal bridge in a real web view against the stand-in portal on loopback: the command form
// as the portal receives it, the session token kept after the address lost it, a late answer of a
// timed-out call ignored, a retry that sends the same invoice UUID, a refusal with the e-Fatura
// advice, navigation kept on the portal, and commands refused off the portal's origin.

#include "features/einvoice/earsiv_draft.h"
#include "features/einvoice/portal_page.h"
#include "stand_in_portal.h"

#include "support/await_task.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace kp {
namespace {

using test::awaitTask;

// An upper limit in milliseconds for the waits on the web view, not a fixed delay.
constexpr int kLoadMs = 30000;

EArsivDraft draftFor(const QString &taxNumber, const QString &uuid)
{
    EArsivOrderEntry entry;
    entry.order.id = QStringLiteral("o1");
    entry.order.orderNumber = QStringLiteral("SIP-1");
    db::OrderItem item;
    item.id = QStringLiteral("i1");
    // The quotes make the product name a check of the escaping on the way through script, form and
    // JSON.
    item.productName = QStringLiteral("Çay 1 kg \"Rize\"");
    item.quantity = 2;
    item.unit = QStringLiteral("adet");
    item.unitPrice = 120;
    item.totalAmount = 240;
    entry.items = { item };
    EArsivBuyerForm form;
    form.taxNumber = taxNumber;
    form.title = QStringLiteral("Güneş Gıda Ltd. Şti.");
    form.taxOffice = QStringLiteral("Kadıköy");
    form.address = QStringLiteral("Bağdat Cad. 1");
    form.city = QStringLiteral("İstanbul");
    // A UUID that is already kept goes into the draft, so a test can ask the portal for the
    // invoice under the value it passed in.
    std::optional<QString> kept = uuid;
    // The fixed date and time keep the draft's text the same on every run.
    return buildEArsivDraft(entry, { { QStringLiteral("i1"), 20.0 } }, kept, true,
        buildEArsivBuyer(entry, form), QDateTime(QDate(2026, 1, 5), QTime(10, 0)));
}

db::OrderedJsonObject showArguments(const QString &uuid)
{
    db::OrderedJsonObject arguments;
    arguments.insert(QStringLiteral("ettn"), uuid);
    arguments.insert(QStringLiteral("onayDurumu"), QStringLiteral("Onaylandı"));
    return arguments;
}

class PortalPageView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::allowWebEngineAsRootInTests();
        // Points the home, data, cache and runtime directories into the temporary directory before
        // the web view is created, so the engine does not use those of the person running the
        // tests. The variables hold for the whole process, and each SetUp sets them anew.
        for (const char *name : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
            const QString path = home.file(QString::fromLatin1(name));
            QDir().mkpath(path);
            qputenv(name, path.toLocal8Bit());
        }
        ASSERT_TRUE(portal.isRunning()) << qPrintable(portal.errors());
        page.setPortal(portal.url());
        // The name must be known before the QML below is loaded, because its page binding looks it
        // up. The context gets a plain pointer and does not own the page.
        h.setContextProperty(QStringLiteral("portalPage"), &page);
        ASSERT_TRUE(
            h.load(QStringLiteral("PortalPageView { anchors.fill: parent; page: portalPage }")))
            << qPrintable(h.errors());
        // Loading goes on after load() returns, so the tests may send commands only once the page
        // reports itself ready.
        ASSERT_TRUE(h.waitFor([&] { return page.isReady(); }, kLoadMs));
    }

    // Comes back only when the command has its reply. A test that must act while a command is
    // still waiting starts it as a coroutine of its own instead.
    QJsonObject create(const EArsivDraft &draft)
    {
        return awaitTask(page.runPortalCommand(QString::fromLatin1(kCreateDraftCommand),
            QString::fromLatin1(kCreateDraftPage), eArsivDraftJson(draft)));
    }
    // Asks the portal anew on each call; the returned list does not grow with later requests.
    QJsonArray requests()
    {
        return portal.control(QStringLiteral("/control/state"))[u"requests"].toArray();
    }
    /// Runs a script in the page's application world, as the commands do.
    void runInPage(const QString &script) { Q_EMIT page.scriptRequested(script); }

    // The members are destroyed in reverse order: the harness with its view goes first, while the
    // page it points to, the portal and the directories still exist.
    test::TempDir home;
    test::StandInPortal portal;
    PortalPage page;
    test::QmlHarness h;
};

TEST_F(PortalPageView, CreatesTheDraftWithTheFormThePortalExpects)
{
    const EArsivDraft draft = draftFor(
        QStringLiteral("1234567890"), QStringLiteral("5f0c7a3e-0000-4000-8000-00000000a001"));
    const QJsonObject reply = create(draft);
    EXPECT_TRUE(isDraftCreated(reply)) << QJsonDocument(reply).toJson().constData();
    EXPECT_TRUE(page.lastAnswerFromPortal());
    // A created draft keeps its UUID even though the portal answered, because the invoice is now
    // known under it.
    EXPECT_FALSE(dropsDraftUuid(reply, page.lastAnswerFromPortal()));

    const QJsonObject state = portal.control(QStringLiteral("/control/state"));
    EXPECT_EQ(state[u"drafts"].toArray(), QJsonArray { draft.uuid });
    const QJsonObject request = state[u"requests"].toArray().first().toObject();
    // The order is checked on a separate list because a QJsonObject sorts its keys, so the form
    // object below cannot show it.
    EXPECT_EQ(
        request[u"fields"].toArray(), (QJsonArray { "cmd", "callid", "pageName", "token", "jp" }));
    const QJsonObject form = request[u"form"].toObject();
    EXPECT_EQ(form[u"cmd"].toString(), QString::fromLatin1(kCreateDraftCommand));
    EXPECT_EQ(form[u"pageName"].toString(), QString::fromLatin1(kCreateDraftPage));
    // The test passes no token to the command; the script takes it from the page.
    EXPECT_EQ(form[u"token"].toString(), QStringLiteral("oturum-7f3a"));
    // The argument map arrives as its own JSON text: keys in order, letters unescaped, the quote
    // in the product name intact.
    EXPECT_EQ(form[u"jp"].toString(), eArsivDraftJson(draft).toJsonText());
    EXPECT_TRUE(request[u"contentType"].toString().startsWith(
        QStringLiteral("application/x-www-form-urlencoded")));
}

TEST_F(PortalPageView, KeepsTheSessionTokenAfterTheAddressLostIt)
{
    const QString uuid = QStringLiteral("5f0c7a3e-0000-4000-8000-00000000a002");
    // Runs a command while the token is still in the address and leaves a draft on the portal for
    // the commands below.
    ASSERT_TRUE(isDraftCreated(create(draftFor(QStringLiteral("1234567890"), uuid))));
    // replaceState changes the address without loading a new document, so the page's script state
    // survives. The next test loads a new document instead.
    runInPage(QStringLiteral("history.replaceState(null, '', '/index.jsp')"));
    ASSERT_TRUE(h.waitFor(
        [&] { return !page.address().hasQuery() && page.address().path() == u"/index.jsp"; },
        kLoadMs));

    const QJsonObject reply
        = awaitTask(page.runPortalCommand(QString::fromLatin1(kShowInvoiceCommand),
            QString::fromLatin1(kShowInvoicePage), showArguments(uuid)));
    // Not approved yet: the portal's own refusal, reached with the remembered token.
    EXPECT_FALSE(isInvoicePage(reply));
    EXPECT_EQ(portalErrorText(reply), QStringLiteral("Onaylanmış fatura bulunamadı"));
    EXPECT_EQ(requests().last().toObject()[u"form"].toObject()[u"token"].toString(),
        QStringLiteral("oturum-7f3a"));

    // After the approval the same command with the same arguments succeeds, so the refusal above
    // was about the draft's state and not about the session.
    portal.control(QStringLiteral("/control/approve?ettn=") + uuid);
    const QJsonObject shown
        = awaitTask(page.runPortalCommand(QString::fromLatin1(kShowInvoiceCommand),
            QString::fromLatin1(kShowInvoicePage), showArguments(uuid)));
    EXPECT_TRUE(isInvoicePage(shown));
    EXPECT_TRUE(shown[u"data"].toString().contains(uuid));
}

TEST_F(PortalPageView, ANewDocumentWithoutTokenHasNoSession)
{
    // The link loads another page of the portal. The new document starts with a script state of
    // its own, and its address brings no token.
    runInPage(QStringLiteral("document.getElementById('same').click()"));
    ASSERT_TRUE(h.waitFor([&] { return page.address().path() == u"/menu.jsp"; }, kLoadMs));
    const QJsonObject reply = create(draftFor(
        QStringLiteral("1234567890"), QStringLiteral("5f0c7a3e-0000-4000-8000-00000000a003")));
    EXPECT_EQ(reply[u"error"].toString(), QStringLiteral("Oturum bulunamadı, tekrar giriş yapın"));
    EXPECT_FALSE(page.lastAnswerFromPortal());
    // The command stopped before sending, which is why its error does not count as an answer from
    // the portal.
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(PortalPageView, ALateAnswerIsIgnoredAndTheRetrySendsTheSameUuid)
{
    const EArsivDraft draft = draftFor(
        QStringLiteral("1234567890"), QStringLiteral("5f0c7a3e-0000-4000-8000-00000000a004"));
    // From here on the portal takes requests but holds back its answer, so the first command must
    // run into the short time-out set below.
    portal.control(QStringLiteral("/control/hold"));
    page.setTimeoutMs(1500);
    const QJsonObject timedOut = create(draft);
    EXPECT_EQ(timedOut[u"error"].toString(), QStringLiteral("GİB yanıt vermedi"));
    EXPECT_FALSE(dropsDraftUuid(timedOut, page.lastAnswerFromPortal()))
        << "after a time-out the draft may exist; its UUID must be kept";
    // The request did reach the portal, so the draft may exist there although the caller saw only
    // a time-out. The count of 2 awaited below builds on this one.
    ASSERT_EQ(requests().size(), 1);

    // The next call is pending when the first call's answer finally comes: that answer ("created")
    // must not complete it; its own answer (a refusal) does.
    page.setTimeoutMs(20000);
    QJsonObject second;
    bool secondDone = false;
    // The lambda's captures live in the lambda object and not in the coroutine, so waitSecond and
    // the variables it refers to must outlive the task.
    auto waitSecond = [&]() -> QCoro::Task<> {
        second = co_await page.runPortalCommand(QString::fromLatin1(kShowInvoiceCommand),
            QString::fromLatin1(kShowInvoicePage), showArguments(draft.uuid));
        secondDone = true;
    };
    // The task starts at once and runs up to its co_await, so the test goes on while the command
    // is pending.
    auto task = waitSecond();
    // The first answer may be released only after the second request has arrived; released sooner,
    // it could come while no call is pending and would prove nothing.
    ASSERT_TRUE(h.waitFor([&] { return requests().size() == 2; }, kLoadMs));
    portal.control(QStringLiteral("/control/release"));
    ASSERT_TRUE(h.waitFor([&] { return secondDone; }, kLoadMs));
    EXPECT_FALSE(isInvoicePage(second));
    EXPECT_EQ(portalErrorText(second), QStringLiteral("Onaylanmış fatura bulunamadı"));

    // The retry carries the same UUID, so the portal holds one draft for the order.
    EXPECT_TRUE(isDraftCreated(create(draft)));
    const QJsonObject state = portal.control(QStringLiteral("/control/state"));
    EXPECT_EQ(state[u"drafts"].toArray(), QJsonArray { draft.uuid });
    QStringList sentUuids;
    for (const QJsonValue &r : state[u"requests"].toArray()) {
        const QJsonObject form = r[u"form"].toObject();
        // The portal has seen three requests: create, show, create. Leaving out the show command
        // gives the two UUIDs compared below.
        if (form[u"cmd"].toString() == QString::fromLatin1(kCreateDraftCommand))
            sentUuids << QJsonDocument::fromJson(form[u"jp"].toString().toUtf8())[u"faturaUuid"]
                             .toString();
    }
    EXPECT_EQ(sentUuids, QStringList({ draft.uuid, draft.uuid }));
}

// Here the portal itself answers, and with a refusal, so no draft exists under this UUID and it
// may be dropped, unlike after a time-out.
TEST_F(PortalPageView, AnEFaturaBuyerIsRefusedWithTheAdvice)
{
    const QJsonObject reply = create(draftFor(
        QStringLiteral("9990000001"), QStringLiteral("5f0c7a3e-0000-4000-8000-00000000a005")));
    EXPECT_FALSE(isDraftCreated(reply));
    EXPECT_TRUE(page.lastAnswerFromPortal());
    EXPECT_TRUE(dropsDraftUuid(reply, page.lastAnswerFromPortal()));
    EXPECT_EQ(portalErrorText(reply),
        QStringLiteral("Bu bayi e-Fatura kullanıyor; ona e-Arşiv kesilemez. Faturayı GİB e-Fatura "
                       "portalından kesin."));
}

TEST_F(PortalPageView, StaysOnThePortalAndRefusesCommandsOffItsOrigin)
{
    QSignalSpy refused(&page, &PortalPage::navigationRefused);
    // The link leads to localhost while the page is on 127.0.0.1. Both names reach the same
    // machine, but as hosts they differ, so the navigation has to be refused.
    runInPage(QStringLiteral("document.getElementById('away').click()"));
    ASSERT_TRUE(h.waitFor([&] { return refused.count() == 1; }, kLoadMs));
    EXPECT_EQ(refused.first().first().toUrl().host(), QStringLiteral("localhost"));
    EXPECT_EQ(page.address().host(), QStringLiteral("127.0.0.1"));
    // The refused navigation left the page usable: its session still creates a draft.
    EXPECT_TRUE(isDraftCreated(create(draftFor(
        QStringLiteral("1234567890"), QStringLiteral("5f0c7a3e-0000-4000-8000-00000000a006")))));

    // The same page judged against another portal origin: no command leaves the program.
    const int sent = requests().size();
    // Only the host name of the expected portal changes, which is enough to fail the origin check.
    page.setPortal(portal.url(QStringLiteral("/"), QStringLiteral("localhost")));
    const QJsonObject reply = create(draftFor(
        QStringLiteral("1234567890"), QStringLiteral("5f0c7a3e-0000-4000-8000-00000000a007")));
    EXPECT_EQ(reply[u"error"].toString(),
        QStringLiteral("Sayfa GİB portalında değil; komut gönderilmedi"));
    // The portal's count has not moved, so the command was stopped in the program and not turned
    // down by the portal.
    EXPECT_EQ(requests().size(), sent);
}

// Nothing has opened this page, so the reply comes at once instead of after the time-out.
TEST(PortalPageClosed, ACommandWithoutAPageFailsAtOnce)
{
    PortalPage page;
    const QJsonObject reply
        = awaitTask(page.runPortalCommand(QString::fromLatin1(kCreateDraftCommand),
            QString::fromLatin1(kCreateDraftPage), db::OrderedJsonObject()));
    EXPECT_EQ(reply, portalErrorReply(QStringLiteral("GİB sayfası açık değil")));
}

// There is no web view here: the setters play its part and the spy catches the script. Nobody
// answers the script, so the command stays pending until the page closes.
TEST(PortalPageClosed, ClosingThePageEndsTheWaitingCommand)
{
    PortalPage page;
    // Portal, address and open state are all needed. A closed page or an address off the portal's
    // origin would end the command at once, and there would be nothing left waiting.
    page.setPortal(QUrl(QStringLiteral("http://127.0.0.1:40123")));
    page.setAddress(QUrl(QStringLiteral("http://127.0.0.1:40123/index.jsp?token=t")));
    page.setOpen(true);
    QSignalSpy scripts(&page, &PortalPage::scriptRequested);
    QJsonObject reply;
    bool done = false;
    auto wait = [&]() -> QCoro::Task<> {
        reply = co_await page.runPortalCommand(QString::fromLatin1(kCreateDraftCommand),
            QString::fromLatin1(kCreateDraftPage), db::OrderedJsonObject());
        done = true;
    };
    auto task = wait();
    // The script was requested before the coroutine first suspended, so no event loop has to run
    // for this check.
    ASSERT_EQ(scripts.count(), 1);
    EXPECT_FALSE(done);
    page.setOpen(false);
    // The waiting coroutine may resume only from the event loop, so the loop is run until it has
    // finished.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    // The text tells the cause apart: a time-out would have answered "GİB yanıt vermedi".
    EXPECT_EQ(reply, portalErrorReply(QStringLiteral("GİB sayfası açık değil")));
}

// The page is held by a unique_ptr so that it can be destroyed in the middle of the test, while
// the coroutine is suspended inside its command.
TEST(PortalPageClosed, ADestroyedPageEndsTheWaitingCommand)
{
    auto page = std::make_unique<PortalPage>();
    page->setPortal(QUrl(QStringLiteral("http://127.0.0.1:40123")));
    page->setAddress(QUrl(QStringLiteral("http://127.0.0.1:40123/index.jsp?token=t")));
    page->setOpen(true);
    QJsonObject reply;
    bool done = false;
    auto wait = [&]() -> QCoro::Task<> {
        // After this co_await the lambda touches only reply and done, since the page is gone by
        // the time it resumes.
        reply = co_await page->runPortalCommand(QString::fromLatin1(kCreateDraftCommand),
            QString::fromLatin1(kCreateDraftPage), db::OrderedJsonObject());
        done = true;
    };
    auto task = wait();
    EXPECT_FALSE(done);
    page.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000))
        << "the caller resumes instead of waiting for ever";
    // Checks only that an error came back and leaves its wording open.
    EXPECT_TRUE(reply.contains(QStringLiteral("error")));
}

} // namespace
} // namespace kp
