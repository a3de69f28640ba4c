// The dealer location sheet's holder over a real ledger and a link server on loopback: a copied
// short link is followed and the shop's pin stored for upload; an empty clipboard asks for the
// link; a text that gives no place keeps the sheet open with the link message; the maps search
// carries the dealer's name and address.

#include "field_fixture.h"

#include "features/field/dealer_location_state.h"
#include "features/field/route_repository.h"
#include "support/loopback_http_server.h"
#include "ui/clipboard_service.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"
#include "ui/url_launcher.h"

namespace kp::test {
namespace {

// Both directions share one public string, so a test sets what pasteLink will read by assigning
// held. Left untouched it reads as empty text, which is the case where the link is asked for.
class NoteClipboard : public ClipboardService
{
public:
    void setText(const QString &t) override { held = t; }
    QString text() const override { return held; }
    QString held;
};

// Keeps each address in call order and reports success without opening anything, so a test
// compares the exact link.
class NoteLauncher : public UrlLauncher
{
public:
    bool open(const QString &address) override
    {
        opened << address;
        return true;
    }
    QStringList opened;
};

/// A phone at a fixed shop, or one whose permission is refused.
class ShopPhone : public DevicePosition
{
public:
    bool desktop = false;
    LocationPermission permission = LocationPermission::whileInUse;
    // Counts position reads, so a test can show that a refused permission ends the attempt before
    // currentPosition is called.
    int read = 0;

    bool isDesktop() const override { return desktop; }
    QCoro::Task<bool> serviceEnabled() override { co_return true; }
    QCoro::Task<LocationPermission> checkPermission() override { co_return permission; }
    // Gives the same answer as the check: a phone set to denied stays denied even after the user
    // is asked.
    QCoro::Task<LocationPermission> requestPermission() override { co_return permission; }
    QCoro::Task<GeoPoint> currentPosition(int) override
    {
        ++read;
        co_return GeoPoint { 37.8712, 32.4846 };
    }
};

// Builds the holder over fakes that are installed as process-wide instances, with one dealer d1
// that has no position yet. Results are read back in two ways: from the signals noted in
// closedWith and asked, and from the customers row itself.
class DealerLocationStateTest : public FieldFixture
{
protected:
    DealerLocationStateTest()
    {
        addBusiness(QStringLiteral("b1"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setClock(&clock);
        session.setDatabase(&ledger.database());
        LedgerScreenSession::setInstance(&session);
        ClipboardService::setInstance(&clipboard);
        UrlLauncher::setInstance(&launcher);
        SnackBars::instance().dismiss();
        made = std::make_unique<DealerLocationState>(); // after the session it reads is set
        // The fixture writes this row with needs_sync 0 and no latitude or longitude, so a later 1
        // or a filled column can only come from the holder's own save.
        addDealer({ .id = "d1", .name = QStringLiteral("Akın Market") });
        made->setRepository(repository);
        made->setCustomerId(QStringLiteral("d1"));
        made->setDealerName(QStringLiteral("Akın Market"));
        // The outer spaces are deliberate: the maps search test expects a query without them.
        made->setDealerAddress(QStringLiteral(" Mevlana Cd. 12, Konya "));
        QObject::connect(made.get(), &ScreenStateBase::closeRequested, made.get(),
            [this](const QVariant &r) { closedWith = r; });
        QObject::connect(
            made.get(), &DealerLocationState::askForLink, made.get(), [this] { ++asked; });
    }
    ~DealerLocationStateTest() override
    {
        // The instances are cleared while the members they point to still exist, as members are
        // destroyed only after this body; otherwise the next test could reach a dead object.
        UrlLauncher::setInstance(nullptr);
        ClipboardService::setInstance(nullptr);
        LedgerScreenSession::setInstance(nullptr);
    }
    QVariant column(const QString &name)
    {
        // Column names come from this test only.
        return scalar(
            QStringLiteral("SELECT ") + name + QStringLiteral(" FROM customers WHERE id = 'd1'"));
    }

    LedgerScreenSession session { nullptr };
    NoteClipboard clipboard;
    NoteLauncher launcher;
    LoopbackHttpServer links;
    std::shared_ptr<RouteRepository> repository
        = std::make_shared<RouteRepository>(accessor(), clock, zone, ids);
    std::unique_ptr<DealerLocationState> made;
    // Stays invalid until closeRequested brings a value, so isValid() serves as the sign that the
    // sheet has closed.
    QVariant closedWith;
    int asked = 0;
};

TEST_F(DealerLocationStateTest, ACopiedShortLinkStoresTheShopsPin)
{
    // The target holds two places: the map centre 37.8000, 32.4000 and the pin 37.8746, 32.4932.
    // The pin has to win. No page is registered for the target, because its link alone gives the
    // place.
    links.redirect("/g/abc", "/maps/place/Akin/@37.8000,32.4000,17z/data=!3d37.8746!4d32.4932");
    clipboard.held = QStringLiteral("Akın Market ") + links.url("/g/abc");
    EXPECT_EQ(made->subtitle(),
        QStringLiteral("Konum kayıtlı değil. Rota sıralaması ve harita için gerekli."));
    made->pasteLink();
    // The save finishes asynchronously, so the row is read only after the close; if that never
    // comes, the snack bar's text explains the failure.
    ASSERT_TRUE(eventually([&] { return closedWith.isValid(); }))
        << SnackBars::instance().message().toStdString();
    EXPECT_EQ(closedWith, QVariant(true));
    EXPECT_EQ(asked, 0);
    EXPECT_DOUBLE_EQ(column("latitude").toDouble(), 37.8746);
    EXPECT_DOUBLE_EQ(column("longitude").toDouble(), 32.4932);
    EXPECT_EQ(column("needs_sync").toInt(), 1);
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("Akın Market konumu kaydedildi"));
    // The text is padded to five decimals: 37.8746 becomes 37.87460.
    EXPECT_EQ(made->storedText(), QStringLiteral("37.87460, 32.49320"));
}

TEST_F(DealerLocationStateTest, AnEmptyClipboardAsksAndAnUnreadableTextKeepsTheSheetOpen)
{
    made->pasteLink();
    EXPECT_EQ(asked, 1);
    clipboard.held = QStringLiteral("38.37, 33.97");
    made->pasteLink();
    EXPECT_EQ(asked, 2) << "two decimals are no coordinates: the dialog is asked for";
    // useText takes the text directly, past the clipboard, so the same two-decimal pair now ends
    // in the message instead of another question.
    made->useText(QStringLiteral("38.37, 33.97"));
    ASSERT_TRUE(eventually([&] { return !made->busy() && SnackBars::instance().isVisible(); }));
    EXPECT_EQ(SnackBars::instance().message(),
        QStringLiteral("Linkten konum okunamadı. Google Maps'te dükkana dokunup \"Paylaş → "
                       "Bağlantıyı kopyala\" ile tekrar deneyin."));
    EXPECT_FALSE(closedWith.isValid());
    EXPECT_TRUE(column("latitude").isNull());

    // The same holder accepts a second try after the failure. Three decimals are enough, and
    // 38.370 is stored as 38.37.
    made->useText(QStringLiteral("38.370, 33.970"));
    ASSERT_TRUE(eventually([&] { return closedWith.isValid(); }));
    EXPECT_DOUBLE_EQ(column("latitude").toDouble(), 38.37);
}

TEST_F(DealerLocationStateTest, TheMapsSearchCarriesTheNameAndAddress)
{
    made->searchOnMap();
    // Must stop the test on a mismatch, since first() may not be called on an empty list.
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened.first(),
        QStringLiteral("https://www.google.com/maps/search/?api=1&query=Ak%C4%B1n%20Market%20"
                       "Mevlana%20Cd.%2012%2C%20Konya"));
    // With a stored position the query is the bare pair, its comma unescaped and its decimals not
    // padded.
    made->setStored({ 37.87, 32.49 });
    made->showStoredOnMap();
    EXPECT_EQ(launcher.opened.last(),
        QStringLiteral("https://www.google.com/maps/search/?api=1&query=37.87,32.49"));
}

TEST_F(DealerLocationStateTest, InFrontOfTheShopThePhonesPositionIsStored)
{
    EXPECT_FALSE(made->phonePositionAvailable()) << "the desktop build offers no phone position";
    // No device position is set yet, so the call returns without becoming busy and writes nothing.
    made->useCurrentPosition();
    EXPECT_FALSE(made->busy());
    EXPECT_TRUE(column("latitude").isNull());

    ShopPhone phone;
    made->setDevicePosition(&phone);
    ASSERT_TRUE(made->phonePositionAvailable());
    made->useCurrentPosition();
    ASSERT_TRUE(eventually([&] { return closedWith.isValid(); }))
        << SnackBars::instance().message().toStdString();
    EXPECT_EQ(closedWith, QVariant(true));
    EXPECT_EQ(phone.read, 1);
    EXPECT_DOUBLE_EQ(column("latitude").toDouble(), 37.8712);
    EXPECT_DOUBLE_EQ(column("longitude").toDouble(), 32.4846);
    EXPECT_EQ(column("needs_sync").toInt(), 1);
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("Akın Market konumu kaydedildi"));
}

TEST_F(DealerLocationStateTest, ARefusedPermissionKeepsTheSheetOpenWithItsReason)
{
    ShopPhone phone;
    phone.permission = LocationPermission::denied;
    made->setDevicePosition(&phone);
    made->useCurrentPosition();
    // The constructor dismissed any earlier snack bar, so a visible one belongs to this attempt.
    ASSERT_TRUE(eventually([&] { return !made->busy() && SnackBars::instance().isVisible(); }));
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("Konum izni verilmedi."));
    EXPECT_EQ(phone.read, 0);
    EXPECT_FALSE(closedWith.isValid());
    EXPECT_TRUE(column("latitude").isNull());
}

} // namespace
} // namespace kp::test
