// The balance link from the customer page: without a backend or an account the page says why
// there is no link; with both it makes the link and asks for the share sheet (with the
// not-yet-sent warning while the row waits for upload); the sheet copies the link itself;
// and a renewal says when it failed or could not send its token, instead of staying silent.

#include "features/customers/customer_detail_state.h"
#include "features/customers/customer_share_link_service.h"
#include "features/ledger_screens/screen_fixture.h"
#include "ui/clipboard_service.h"
#include "ui/snack_bars.h"

#include "support/configured_backend.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::test;

namespace {

// Keeps the copied text in memory, so the tests can read it and do not touch the desktop
// clipboard.
class Clipboard : public ClipboardService
{
public:
    QString kept;
    void setText(const QString &text) override { kept = text; }
    QString text() const override { return kept; }
};

/// The upload, marking the rows synced when online.
class Uploader : public BackupUploader
{
public:
    explicit Uploader(TestLedger &ledger)
        : m_ledger(ledger)
    { }
    // Tests switch this between calls to play a lost connection.
    bool online = true;
    std::optional<QString> currentUserId() const override { return QStringLiteral("u1"); }
    QCoro::Task<Result<int>> uploadAllExclusive(QString businessId) override
    {
        // Offline the upload still reports success, but with a count of 0, and needs_sync stays
        // set. The row then remains waiting, which is how the tests get a link that is made but
        // not published.
        if (online)
            m_ledger.exec(
                QStringLiteral("UPDATE customers SET needs_sync = 0 WHERE business_id = ?"),
                { businessId });
        co_return Success(online ? 1 : 0);
    }

private:
    // Borrowed from the fixture, so the ledger must outlive the uploader.
    TestLedger &m_ledger;
};

class ShareSheetTest : public ::testing::Test
{
protected:
    ShareSheetTest()
    {
        // Both services are process-wide, so the fakes must be installed before a page is opened.
        ClipboardService::setInstance(&clipboard);
        CustomerShareLinkService::setInstance(links);
        f.addCustomer(QStringLiteral("c1"), QStringLiteral("Ayşe Yılmaz"), 120,
            QStringLiteral("0532 111 22 33"));
    }
    ~ShareSheetTest() override
    {
        // The instances are cleared while the fakes are still alive, because the members are
        // destroyed after this body. Otherwise the global clipboard would point to a dead object
        // for the next test.
        CustomerShareLinkService::setInstance(nullptr);
        ClipboardService::setInstance(nullptr);
    }
    void open(CustomerDetailState &page)
    {
        page.setCustomerId(QStringLiteral("c1"));
        // Sharing acts on a loaded customer, so callers get the page back only once it is shown or
        // the wait has failed.
        ASSERT_TRUE(
            f.ledger.settleUntil([&] { return page.view() == CustomerDetailState::Shown; }));
    }
    /// Runs until the condition holds, letting the link's polls pass.
    bool until(const std::function<bool()> &done)
    {
        // Each round lets pending work run and then moves the fixture's clock on by one poll, so
        // no real time has to pass. The limit of 200 rounds ends a wait that would never be met,
        // and the condition is tested once more after the last step.
        for (int i = 0; i < 200 && !done(); ++i) {
            f.ledger.settle(2);
            f.clock.advance(CustomerShareLinkService::kPollMs);
        }
        return done();
    }
    QString errorShown() const
    {
        // Gives the message only while an error is visible. A success message or a dismissed bar
        // gives an empty text, so waiting for a non-empty result waits for an error.
        return SnackBars::instance().isVisible() && SnackBars::instance().kind() == SnackBars::Error
            ? SnackBars::instance().message()
            : QString();
    }

    // The order of these members matters: the uploader takes the ledger, and the link service
    // takes the ledger, the address, the uploader and the clock. Each must be built before the one
    // that uses it.
    ScreenFixture f;
    Clipboard clipboard;
    std::shared_ptr<Uploader> uploader = std::make_shared<Uploader>(f.ledger);
    QString address = QStringLiteral("https://sunucu.example");
    // The address is passed as a function, so a test can change the member later and the service
    // sees the new value when it asks.
    std::shared_ptr<CustomerShareLinkService> links = std::make_shared<CustomerShareLinkService>(
        f.ledger.handle(), [this] { return address; }, uploader, f.clock);
};

} // namespace

TEST_F(ShareSheetTest, WithoutABackendOrAnAccountThePageSaysWhy)
{
    const struct
    {
        bool backend;
        bool guest;
        QString says;
    } cases[] = {
        { false, false, "Bakiye bağlantısı için sunucu gerekir" },
        { true, true, "Bakiye bağlantısı için hesap gerekir" },
    };
    for (const auto &c : cases) {
        // The optional holds the backend for one pass only, so a case without one never inherits
        // it from the case before.
        std::optional<ConfiguredBackendScope> backend;
        if (c.backend)
            backend.emplace();
        f.session.setGuestMode(c.guest);
        CustomerDetailState page;
        open(page);
        QSignalSpy sheet(&page, &CustomerDetailState::shareSheetRequested);
        // The message bar is shared by the whole process, so an earlier error is cleared before
        // the new one is read.
        SnackBars::instance().dismiss();
        page.shareLink();
        f.ledger.settle();
        EXPECT_TRUE(errorShown().startsWith(c.says)) << errorShown().toStdString();
        EXPECT_EQ(sheet.count(), 0);
        // A null token shows that the refusal came before a link was made or stored. The table
        // holds one customer, so the query needs no condition.
        EXPECT_TRUE(f.ledger.scalar(QStringLiteral("SELECT share_token FROM customers")).isNull());
    }
}

TEST_F(ShareSheetTest, TheLinkOpensTheSheetAndCopiesTheLinkItself)
{
    ConfiguredBackendScope backend;
    // With the upload offline the link is still made and the sheet still opens, but the page must
    // not call it published.
    uploader->online = false;
    CustomerDetailState page;
    open(page);
    QSignalSpy sheet(&page, &CustomerDetailState::shareSheetRequested);
    page.shareLink();
    ASSERT_TRUE(until([&] { return sheet.count() == 1; }));
    EXPECT_FALSE(page.sharePublished()); // the warning line shows
    EXPECT_TRUE(page.shareSheetText().contains(QStringLiteral("Ayşe Yılmaz hesabını")));
    const QString token
        = f.ledger.scalar(QStringLiteral("SELECT share_token FROM customers")).toString();
    // The token is read from the table, so the link must carry the stored one and not just some
    // token.
    EXPECT_EQ(page.shareLinkText(), address + QStringLiteral("/functions/v1/bakiye?t=") + token);
    page.copyLink();
    // The sheet's text is a whole message with the customer's name, while copying must keep the
    // bare link.
    EXPECT_EQ(clipboard.kept, page.shareLinkText());
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("Bağlantı kopyalandı"));
}

TEST_F(ShareSheetTest, ARenewalSaysWhenItFailedOrCouldNotSendItsToken)
{
    ConfiguredBackendScope backend;
    CustomerDetailState page;
    open(page);
    QSignalSpy sheet(&page, &CustomerDetailState::shareSheetRequested);
    page.shareLink();
    ASSERT_TRUE(until([&] { return sheet.count() == 1; }));
    EXPECT_TRUE(page.sharePublished());
    const QString first = page.shareLinkText();

    page.renewLink();
    // A changed link alone does not mean the renewal has ended, so the test also waits until the
    // page is no longer busy.
    ASSERT_TRUE(until([&] { return page.shareLinkText() != first && !page.shareBusy(); }));
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("Yeni bağlantı üretildi"));

    // This renewal makes a new token but cannot upload it. The last message was a success, so
    // errorShown() starts empty and the wait cannot end on an old error.
    uploader->online = false;
    page.renewLink();
    ASSERT_TRUE(until([&] { return !errorShown().isEmpty(); }));
    EXPECT_TRUE(errorShown().startsWith(QStringLiteral("Yeni bağlantı üretildi ama henüz buluta")))
        << errorShown().toStdString();
    EXPECT_FALSE(page.sharePublished());

    // Without an address the renewal fails with its reason and the stored token stays.
    const QString kept
        = f.ledger.scalar(QStringLiteral("SELECT share_token FROM customers")).toString();
    address.clear();
    // The error from the offline renewal may still be showing. Without this the next wait would
    // end at once on the old message.
    SnackBars::instance().dismiss();
    page.renewLink();
    ASSERT_TRUE(until([&] { return !errorShown().isEmpty(); }));
    EXPECT_EQ(errorShown(), QStringLiteral("Sunucu adresi okunamadı; bağlantı üretilemiyor"));
    EXPECT_EQ(
        f.ledger.scalar(QStringLiteral("SELECT share_token FROM customers")).toString(), kept);
}
