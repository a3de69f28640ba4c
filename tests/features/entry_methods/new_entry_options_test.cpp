/*
 * Checks how a new ledger entry is offered and opened, from plain rules up to the screen state.
 * The business mode and the platform's voice support decide which ways are offered; the way, the
 * customer and the order flag then decide the route and its arguments. The receipt photo has no
 * route of its own: the answer to a source question is turned into one. The later tests run the
 * same path through the options screen, which takes its business mode from the fixture's session
 * and reports its choice through a navigate signal or a prompt.
 */
#include "features/ledger/credit_options_state.h"
#include "features/ledger/new_entry_options.h"
#include "features/ledger/photo_entry.h"
#include "features/ledger_screens/screen_fixture.h"

#include <QJSEngine>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::ScreenFixture;

namespace {

using M = CreateEntryMethod;

// A valid variant holding a null pointer, so isNull() is true while the key stays in the map. The
// tables below use it where a screen is handed its customerId key even though no customer is
// known.
QVariant null()
{
    return QVariant::fromValue(nullptr);
}

} // namespace

// Manual and photo entry appear in each row. Voice depends on the platform and barcode on the
// business not being wholesale. For example, wholesale on Linux loses both and leaves { manual,
// ocr }. The lists are compared with their order, so moving a way within the offer fails too.
TEST(NewEntryOptionsTest, TheOfferFollowsTheBusinessModeAndThePlatform)
{
    struct Case
    {
        bool wholesale;
        EntryPlatform platform;
        QList<CreateEntryMethod> expected;
    };
    const Case cases[] = {
        { true, EntryPlatform::Windows, { M::manual, M::voice, M::ocr } },
        { false, EntryPlatform::Windows, { M::manual, M::voice, M::ocr, M::barcode } },
        { true, EntryPlatform::Linux, { M::manual, M::ocr } },
        { false, EntryPlatform::Linux, { M::manual, M::ocr, M::barcode } },
        { false, EntryPlatform::MacOs, { M::manual, M::ocr, M::barcode } },
        { false, EntryPlatform::Android, { M::manual, M::voice, M::ocr, M::barcode } },
        { true, EntryPlatform::Ios, { M::manual, M::voice, M::ocr } },
    };
    for (const Case &c : cases) {
        // The platform is reduced to a yes or no on voice before the options are built, so
        // NewEntryOptions itself can be tested for platforms other than the one running the test.
        const NewEntryOptions options { c.wholesale, voiceEntryAvailableOn(c.platform) };
        SCOPED_TRACE(QStringLiteral("wholesale %1, platform %2")
                         .arg(c.wholesale)
                         .arg(int(c.platform))
                         .toStdString());
        EXPECT_EQ(options.isWholesale(), c.wholesale);
        EXPECT_EQ(options.availableMethods(), c.expected);
        // voiceCash has a name and a route of its own, as the two tests below show, so its absence
        // has to be checked apart from those.
        EXPECT_FALSE(options.availableMethods().contains(M::voiceCash))
            << "the spoken cash sale is never offered here";
    }
    // These two calls take no platform: they ask about the running build, so they hold only when
    // the test is built for Linux.
    EXPECT_FALSE(isVoiceEntryAvailable()) << "this Linux build records no speech";
    EXPECT_EQ(currentEntryPlatform(), EntryPlatform::Linux);
}

// The bare name must lead back to the same method, because a screen passes its choice as text.
// toString adds the "CreateEntryMethod." prefix, and that longer form is not what entryMethodNamed
// is given here. An unknown name such as "photo" yields an empty result instead of falling back to
// some method.
TEST(NewEntryOptionsTest, MethodsHaveTheirNamesAndTextForms)
{
    const QList<std::pair<CreateEntryMethod, const char *>> names
        = { { M::manual, "manual" }, { M::voice, "voice" }, { M::ocr, "ocr" },
              { M::barcode, "barcode" }, { M::voiceCash, "voiceCash" } };
    for (const auto &[method, name] : names) {
        EXPECT_EQ(methodName(method), QLatin1String(name));
        EXPECT_EQ(toString(method), QStringLiteral("CreateEntryMethod.") + QLatin1String(name));
        EXPECT_EQ(entryMethodNamed(QLatin1String(name)), method);
    }
    EXPECT_FALSE(entryMethodNamed(QStringLiteral("photo")));
}

// Covers the pure mapping from a way to its texts, route and arguments. A missing customer is
// treated differently by route: /orders/form and the voice screen get no customerId key, while
// /transactions/add gets the key with a null value. The order flag changes the route for manual
// entry, but only an argument for barcode.
TEST(NewEntryOptionsTest, EachWayOpensItsScreenWithItsArguments)
{
    const std::optional<QString> c1 = QStringLiteral("c1");
    struct Case
    {
        CreateEntryMethod method;
        std::optional<QString> customer;
        bool asOrder;
        const char *title;
        const char *subtitle;
        // Empty when the way opens no screen by itself, as with ocr, which has to ask for the
        // picture's source first.
        std::optional<QString> route;
        // Empty and an empty map are different results: voiceCash passes no arguments at all,
        // while a manual order without a customer passes a map with no keys.
        std::optional<QVariantMap> arguments;
    };
    const Case cases[] = {
        { M::manual, c1, true, "Yaz", "Ürünleri listeden seçerek sipariş yaz",
            QStringLiteral("/orders/form"), QVariantMap { { "customerId", "c1" } } },
        { M::manual, std::nullopt, true, "Yaz", "Ürünleri listeden seçerek sipariş yaz",
            QStringLiteral("/orders/form"), QVariantMap {} },
        { M::manual, c1, false, "Yaz", "Ürünleri listeden seçerek yaz",
            QStringLiteral("/transactions/add"),
            QVariantMap { { "customerId", "c1" }, { "asOrder", false } } },
        { M::manual, std::nullopt, false, "Yaz", "Ürünleri listeden seçerek yaz",
            QStringLiteral("/transactions/add"),
            QVariantMap { { "customerId", null() }, { "asOrder", false } } },
        { M::voice, c1, true, "Sesli sipariş", "Müşteri ve ürünleri söyleyin, sipariş olsun",
            QStringLiteral("/voice-credit/advanced"),
            QVariantMap { { "customerId", "c1" }, { "asOrder", true } } },
        { M::voice, std::nullopt, false, "Sesli veresiye",
            "Müşteri ve ürünleri söyleyin, veresiye olsun",
            QStringLiteral("/voice-credit/advanced"), QVariantMap { { "asOrder", false } } },
        { M::ocr, c1, false, "Fiş çek", "El yazısı defteri ya da fişi okut", std::nullopt,
            std::nullopt },
        { M::barcode, std::nullopt, false, "Barkod", "Ürünü okutun, fiyatı kendisi gelsin",
            QStringLiteral("/transactions/add"),
            QVariantMap { { "customerId", null() }, { "barkod", true }, { "asOrder", false } } },
        { M::barcode, c1, true, "Barkod", "Ürünü okutun, fiyatı kendisi gelsin",
            QStringLiteral("/transactions/add"),
            QVariantMap { { "customerId", "c1" }, { "barkod", true }, { "asOrder", true } } },
        { M::voiceCash, c1, false, "Sesli nakit", "Peşin satışı söyleyerek yaz",
            QStringLiteral("/voice-cash-sales"), std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, customer %2, as order %3")
                         .arg(toString(c.method), c.customer.value_or("none"))
                         .arg(c.asOrder)
                         .toStdString());
        const NewEntryAction action = entryActionFor(c.method, c.customer, c.asOrder);
        EXPECT_EQ(action.title, QString::fromUtf8(c.title));
        EXPECT_EQ(action.subtitle, QString::fromUtf8(c.subtitle));
        EXPECT_FALSE(action.icon.isEmpty());
        EXPECT_EQ(action.route, c.route);
        EXPECT_EQ(action.arguments.has_value(), c.arguments.has_value());
        // The expectation above reports a mismatch but lets the test go on, so both sides are
        // checked again before they are dereferenced.
        if (action.arguments && c.arguments) {
            // QVariantMap keeps its keys sorted, so the order in which a table row lists them does
            // not matter. Comparing the key lists also catches a surplus key, which the loop over
            // the expected entries would miss.
            EXPECT_EQ(action.arguments->keys(), c.arguments->keys());
            for (auto it = c.arguments->cbegin(); it != c.arguments->cend(); ++it) {
                const QVariant got = action.arguments->value(it.key());
                // Nullness is compared apart from the value, since two null variants can hold
                // different types and then need not compare equal.
                EXPECT_EQ(got.isNull(), it.value().isNull()) << it.key().toStdString();
                if (!it.value().isNull()) {
                    EXPECT_EQ(got, it.value()) << it.key().toStdString();
                }
            }
        }
    }
}

// Maps the answer of the source question to a screen. "toplu" and "kamera" need nothing more,
// while "galeri" also needs a picture on the local disk: without one, or with a web address, there
// is no target. A dismissed question and an unknown source end the same way.
TEST(PhotoEntryTest, TheSourceAnswerPicksTheScreen)
{
    // The blank in the file name lets the URL rows show that a path turned into a file URL comes
    // back unchanged.
    const QString picture = QStringLiteral("/home/dukkan/fis 1.jpg");
    struct Case
    {
        const char *name;
        QVariant answer;
        std::optional<QString> route;
        // Left invalid for screens that are opened without an argument, so the comparison below
        // also proves that none was added.
        QVariant argument;
    };
    const Case cases[] = {
        { "batch", QVariantMap { { "source", "toplu" } }, QStringLiteral("/batch-upload"), {} },
        { "camera", QVariantMap { { "source", "kamera" } }, QStringLiteral("/ocr/capture"), {} },
        { "gallery path", QVariantMap { { "source", "galeri" }, { "imagePath", picture } },
            QStringLiteral("/ocr/capture"), QVariantMap { { "imagePath", picture } } },
        { "gallery url text",
            QVariantMap {
                { "source", "galeri" }, { "imagePath", QUrl::fromLocalFile(picture).toString() } },
            QStringLiteral("/ocr/capture"), QVariantMap { { "imagePath", picture } } },
        { "gallery url",
            QVariantMap { { "source", "galeri" }, { "imagePath", QUrl::fromLocalFile(picture) } },
            QStringLiteral("/ocr/capture"), QVariantMap { { "imagePath", picture } } },
        { "gallery without picture", QVariantMap { { "source", "galeri" } }, std::nullopt, {} },
        { "gallery remote url",
            QVariantMap {
                { "source", "galeri" }, { "imagePath", QUrl("https://x.example/a.jpg") } },
            std::nullopt, {} },
        { "dismissed", QVariant(), std::nullopt, {} },
        { "unknown source", QVariantMap { { "source", "tarayici" } }, std::nullopt, {} },
    };
    // A view answers with a script object rather than a map.
    QJSEngine engine;
    // The outer parentheses make the script engine read the braces as an object literal; without
    // them they would open a block.
    const QJSValue scripted = engine.evaluate(QStringLiteral("({ source: 'toplu' })"));
    const std::optional<PhotoEntryTarget> fromView
        = photoEntryTargetFor(QVariant::fromValue(scripted));
    // Stops the test here on an empty result, because the next line dereferences it.
    ASSERT_TRUE(fromView);
    EXPECT_EQ(fromView->route, "/batch-upload");

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PhotoEntryTarget> target = photoEntryTargetFor(c.answer);
        EXPECT_EQ(target.has_value(), c.route.has_value());
        if (target && c.route) {
            EXPECT_EQ(target->route, *c.route);
            EXPECT_EQ(target->argument, c.argument);
        }
    }
}

// The states in these tests are built without arguments and still follow f.session, so the fixture
// has to exist before them and outlive them. As a member it does both, since the states are locals
// of the test bodies.
class CreditOptionsTest : public ::testing::Test
{
protected:
    ScreenFixture f;
};

// The business mode sets the title, the quick amount and the barcode way together, while voice
// only adds its own row between manual and ocr. A wholesale business without voice is thus left
// with two ways and no quick amount.
TEST_F(CreditOptionsTest, TheScreenOffersTheBusinessesWays)
{
    struct Case
    {
        bool wholesale;
        bool voice;
        const char *title;
        bool quickAmount;
        QStringList methods;
    };
    const Case cases[] = {
        { false, false, "Veresiye Ekle", true, { "manual", "ocr", "barcode" } },
        { false, true, "Veresiye Ekle", true, { "manual", "voice", "ocr", "barcode" } },
        { true, false, "Sipariş Ekle", false, { "manual", "ocr" } },
        { true, true, "Sipariş Ekle", false, { "manual", "voice", "ocr" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(
            QStringLiteral("wholesale %1, voice %2").arg(c.wholesale).arg(c.voice).toStdString());
        f.session.setWholesale(c.wholesale);
        CreditOptionsState options;
        // Set by hand so that both answers can be tested on one platform, whatever the running
        // build supports.
        options.setVoiceEntryAvailable(c.voice);
        EXPECT_EQ(options.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(options.heading(), "Nasıl yazmak istersiniz?");
        EXPECT_EQ(options.showsQuickAmount(), c.quickAmount);
        QStringList methods;
        for (const EntryMethodRow &row : options.methods()->rows())
            methods << methodName(row.method);
        EXPECT_EQ(methods, c.methods);
    }

    // A switch of business mode while the screen is open re-offers the ways.
    f.session.setWholesale(false);
    CreditOptionsState options;
    options.setVoiceEntryAvailable(false);
    // The spy starts after the voice setting, so a signal caused by that call cannot be mistaken
    // for the effect of the mode switch.
    QSignalSpy offered(&options, &CreditOptionsState::offerChanged);
    f.session.setWholesale(true);
    // At least one signal is required but the exact count is left open, because one switch may
    // announce itself more than once.
    EXPECT_GE(offered.size(), 1);
    EXPECT_EQ(options.title(), "Sipariş Ekle");
    EXPECT_EQ(options.methods()->rowCount(), 2);
}

// The choice must arrive through navigate and not through replaceRoute, so that going back leads
// to the options again. For a retail business the customer set on the state ends up in the
// argument of the opened screen.
TEST_F(CreditOptionsTest, TheChosenScreenOpensOverTheOptionsWithTheCustomer)
{
    f.session.setWholesale(false);
    struct Case
    {
        QString customer;
        const char *method;
        const char *route;
        // The quick amount screen takes the bare customer id, the others a map with named values.
        // Without a customer the quick amount argument is an invalid variant.
        QVariant argument;
    };
    const Case cases[] = {
        { {}, "quickAmount", "/transactions/quick", QVariant() },
        { "c1", "quickAmount", "/transactions/quick", QVariant("c1") },
        { "c1", "manual", "/transactions/add",
            QVariantMap { { "customerId", "c1" }, { "asOrder", false } } },
        { "c1", "barcode", "/transactions/add",
            QVariantMap { { "customerId", "c1" }, { "barkod", true }, { "asOrder", false } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 for '%2'").arg(c.method, c.customer).toStdString());
        CreditOptionsState options;
        options.setCustomerId(c.customer);
        QSignalSpy opened(&options, &ScreenStateBase::navigate);
        QSignalSpy replaced(&options, &ScreenStateBase::replaceRoute);
        // "quickAmount" is not among the entry method names, so it has its own call and cannot go
        // through choose().
        if (QLatin1String(c.method) == QLatin1String("quickAmount"))
            options.openQuickAmount();
        else
            options.choose(QString::fromLatin1(c.method));
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0].at(0).toString(), c.route);
        EXPECT_EQ(opened[0].at(1), c.argument);
        EXPECT_EQ(replaced.size(), 0) << "the options stay underneath";
    }

    // The wholesale manual way writes an order.
    f.session.setWholesale(true);
    CreditOptionsState wholesale;
    QSignalSpy opened(&wholesale, &ScreenStateBase::navigate);
    wholesale.choose(QStringLiteral("manual"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].at(0).toString(), "/orders/form");
    // No customer was set, and /orders/form leaves the key out in that case, so the map is empty
    // instead of holding a null customerId.
    EXPECT_EQ(opened[0].at(1).toMap(), QVariantMap());
    wholesale.choose(QStringLiteral("barcode"));
    EXPECT_EQ(opened.size(), 1) << "a way the business is not offered opens nothing";
}

// Choosing the photo only opens a question, and navigation waits for its answer. The same state is
// asked twice: first dismissed, then answered with a gallery picture, which shows that a dismissal
// does not block a later choice.
TEST_F(CreditOptionsTest, TheReceiptPhotoAsksForTheSourceInsteadOfOpeningARoute)
{
    CreditOptionsState options;
    options.setCustomerId(QStringLiteral("c1"));
    QSignalSpy opened(&options, &ScreenStateBase::navigate);

    options.choose(QStringLiteral("ocr"));
    EXPECT_EQ(options.prompts()->kind(), "photoSource");
    EXPECT_EQ(opened.size(), 0);
    options.prompts()->answer(QVariant());
    // The answer is handled through the event loop. Waiting for the prompt to close first keeps
    // the zero count below from being read too early.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !options.prompts()->isOpen(); }));
    EXPECT_EQ(opened.size(), 0) << "a dismissed choice opens nothing";

    const QString picture = QStringLiteral("/tmp/defter.png");
    options.choose(QStringLiteral("ocr"));
    // The picture is handed over as URL text, but the opened screen must receive the plain path
    // "/tmp/defter.png".
    options.prompts()->answer(QVariantMap {
        { "source", "galeri" }, { "imagePath", QUrl::fromLocalFile(picture).toString() } });
    ASSERT_TRUE(f.ledger.settleUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0].at(0).toString(), "/ocr/capture");
    EXPECT_EQ(opened[0].at(1).toMap(), (QVariantMap { { "imagePath", picture } }));
}

// The question is still open when its state is destroyed, so whatever was waiting for the answer
// must end without opening a screen.
TEST_F(CreditOptionsTest, AScreenClosedWhileTheSourceIsAskedOpensNothing)
{
    auto options = std::make_unique<CreditOptionsState>();
    bool opened = false;
    // A plain flag is used because it can still be read once the state that sends the signal is
    // gone.
    QObject::connect(options.get(), &ScreenStateBase::navigate, [&] { opened = true; });
    options->choose(QStringLiteral("ocr"));
    ASSERT_EQ(options->prompts()->kind(), "photoSource");
    options.reset();
    // The condition is never true, so this runs the event loop up to the limit of 50 and gives
    // leftover work its chance to run. The result is expected to be false and is dropped.
    f.ledger.settleUntil([] { return false; }, 50);
    EXPECT_FALSE(opened);
}
