// The import screen offscreen: the owner sees the templates and, after a file is read, the
// preview with its counts and a disabled button while errors remain; staff see one sentence.
// With KP_SCREENSHOT_DIR set (under Xvfb with QT_QPA_PLATFORM=xcb for the real look) it also
// saves pictures of the screen with a preview at the window's first and smallest sizes.

#include "core/preferences.h"
#include "features/customers/import_contact_source.h"
#include "features/customers/import_screen_state.h"
#include "features/ledger_screens/screen_fixture.h"
#include "support/qml_harness.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;
using kp::test::ScreenFixture;
using kp::test::TempDir;

namespace {

const QByteArray kProducts = "ad;satis_fiyati;birim;barkod\n"
                             "Çay 1 kg;25,50;kg;8690000000001\n"
                             "Şeker;-3;kg;\n"
                             "Un;10;çuval;\n"
                             "Tuz;on;adet;\n";

QString writeFile(const TempDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.file(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

// The screen creates its own state object; this finds it in the loaded tree so a test can reach
// it. It is null when the tree has none, which loadWithFile checks.
ImportScreenState *holderOf(QmlHarness &h)
{
    return h.root()->findChild<ImportScreenState *>();
}

/// Loads the screen for the kind and reads the file into it, as the file dialog would.
bool loadWithFile(QmlHarness &h, const char *kind, const QString &path)
{
    // The kind goes into the QML source as text, so it must be a plain word without quotes.
    if (!h.load(QStringLiteral("ImportScreen { anchors.fill: parent; kind: \"%1\" }")
                    .arg(QLatin1String(kind))))
        return false;
    ImportScreenState *state = holderOf(h);
    if (!state)
        return false;
    state->readFile(QUrl::fromLocalFile(path));
    // Needs a preview as well as an idle state: a file that was refused leaves no preview, so the
    // wait runs out and the caller gets false.
    return h.waitFor([&] { return state->hasPreview() && !state->busy(); });
}

/// Scrolls the page so the item is in view and clicks it, as a user would.
void clickInView(QmlHarness &h, QQuickItem *item)
{
    // Called by name because ensureVisible belongs to the page's QML, and QML functions take their
    // arguments as QVariant.
    QMetaObject::invokeMethod(h.findByObjectName("formPage"), "ensureVisible",
        Q_ARG(QVariant, QVariant::fromValue(item)));
    // The scroll has to finish first, or the click could go to the item's old position.
    h.settle();
    h.click(item);
}

} // namespace

TEST(ImportScreenQml, ProductPreviewShowsCountsErrorsAndADisabledButton)
{
    ScreenFixture f;
    TempDir dir;
    QmlHarness h;
    ASSERT_TRUE(loadWithFile(h, "products", writeFile(dir, "urunler.csv", kProducts)))
        << h.errors().toStdString();
    EXPECT_NE(h.findText("Ürünleri içe aktar"), nullptr);
    EXPECT_NE(h.findText("1 geçerli kayıt · 3 hata"), nullptr);
    EXPECT_NE(h.findText("Satır 4: Birim tanınmıyor"), nullptr);
    EXPECT_NE(h.findText("Çay 1 kg"), nullptr);
    // The details follow the column order of the file, with barkod last, not the order of the
    // template.
    EXPECT_NE(h.findText("satis_fiyati: 25,50 · birim: kg · barkod: 8690000000001"), nullptr);
    EXPECT_NE(h.findText("urunler.csv"), nullptr);
    QQuickItem *button = h.findByObjectName("importRecords");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->isEnabled());
    // The disabled button is clicked all the same, and the count below shows that nothing reached
    // the database.
    clickInView(h, button);
    h.settle();
    EXPECT_EQ(f.ledger.count(QStringLiteral("SELECT COUNT(*) FROM products")), 0);
}

TEST(ImportScreenQml, TheOwnerImportsAndStaffSeeOneSentence)
{
    // The fixture outlives both windows: the owner's, closed at the end of the inner block, and
    // the staff member's.
    ScreenFixture f;
    TempDir dir;
    {
        QmlHarness h;
        ASSERT_TRUE(loadWithFile(
            h, "customers", writeFile(dir, "musteriler.csv", "ad;telefon\nAli;0532\nVeli;0533\n")));
        // Points the state that the screen made at the fixture's ledger before the click, so the
        // import writes to the database counted below.
        holderOf(h)->setDatabase(f.ledger.handle());
        QQuickItem *button = h.findByObjectName("importRecords");
        ASSERT_TRUE(button->isEnabled());
        EXPECT_NE(h.findText("2 kaydı ekle"), nullptr);
        clickInView(h, button);
        // The write finishes after the click returns, so the customer count is waited for rather
        // than read once.
        ASSERT_TRUE(f.ledger.settleUntil([&] { return f.customerCount() == 2; }));
    }
    // Changed only after the owner's window is gone, so the staff screen is loaded from the start
    // with this user.
    f.session.setSignedInUserId(QStringLiteral("u2"));
    QmlHarness staff;
    ASSERT_TRUE(staff.load("ImportScreen { anchors.fill: parent }"));
    QQuickItem *sentence = staff.findText("Yalnız işletme sahibi toplu aktarım yapabilir.");
    ASSERT_NE(sentence, nullptr);
    EXPECT_TRUE(sentence->isVisible());
    // The button exists but is hidden for staff; it isn't left out of the tree.
    EXPECT_FALSE(staff.findByObjectName("chooseFile")->isVisible());
}

TEST(ImportScreenQml, Screenshots)
{
    const QString shots = qEnvironmentVariable("KP_SCREENSHOT_DIR");
    // Without a target folder the test is reported as skipped, not as passed, so a normal run
    // doesn't claim that pictures were made.
    if (shots.isEmpty())
        GTEST_SKIP() << "KP_SCREENSHOT_DIR not set";
    QDir().mkpath(shots);
    ScreenFixture f;
    TempDir dir;
    const QString path = writeFile(dir, "urunler.csv", kProducts);
    // The desktop window as it opens and the smallest size the window allows.
    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        // A new window for each size, so neither scroll position nor layout carries over from the
        // picture before.
        QmlHarness h(size);
        ASSERT_TRUE(loadWithFile(h, "products", path));
        h.settle();
        const QImage image = h.grab();
        // An empty grab is caught here, apart from a failure to write the file.
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(shots
            + QStringLiteral("/import_products_%1x%2.png").arg(size.width()).arg(size.height())));
        // Scrolled to the preview, as the user would to read it.
        QQuickItem *page = h.findByObjectName("formPage");
        // The top of the page is already saved. Bringing the import button into view shows the
        // preview for the second picture.
        QMetaObject::invokeMethod(page, "ensureVisible",
            Q_ARG(QVariant, QVariant::fromValue(h.findByObjectName("importRecords"))));
        h.settle();
        ASSERT_TRUE(h.grab().save(shots
            + QStringLiteral("/import_products_preview_%1x%2.png")
                  .arg(size.width())
                  .arg(size.height())));
    }
}

TEST(ImportScreenQml, TheListsOfferTheImportToTheOwnerOnly)
{
    ScreenFixture f;
    struct Case
    {
        const char *screen;
        const char *entry;
        const char *menu; // the menu the entry sits in, opened first; none: the app bar
    };
    // The product entry sits in a menu and the customer entry directly on the screen, hence the
    // empty menu name.
    const Case cases[] = {
        { "CustomerListScreen { anchors.fill: parent }", "fileImportButton", nullptr },
        { "ProductListScreen { anchors.fill: parent }", "menuImport", "moreMenu" },
    };
    for (const Case &c : cases) {
        for (const bool owner : { true, false }) {
            // The user is set before the window is made, so the screen is built for that user.
            f.session.setSignedInUserId(owner ? QStringLiteral("u1") : QStringLiteral("u2"));
            QmlHarness h;
            ASSERT_TRUE(h.load(QString::fromLatin1(c.screen))) << h.errors().toStdString();
            if (c.menu) {
                // Looked up as a plain QObject, since a popup menu in Qt Quick Controls is not an
                // item. It has to be open because an item's "visible" also reads false while its
                // parent is hidden, which would fail the owner's case.
                QObject *menu = h.root()->findChild<QObject *>(QString::fromLatin1(c.menu));
                ASSERT_NE(menu, nullptr);
                QMetaObject::invokeMethod(menu, "open");
                h.settle();
            }
            QObject *entry = h.root()->findChild<QObject *>(QString::fromLatin1(c.entry));
            ASSERT_NE(entry, nullptr) << c.entry;
            // One check for both users: the entry must show for the owner and be hidden for staff.
            EXPECT_EQ(entry->property("visible").toBool(), owner) << c.entry;
        }
    }
}

namespace {

// An address book that grants permission at once. "Zeynep Hanım" has a phone and is new, while
// "Ali Veli" has none and shares the name of the customer the tests add, so one contact can be
// picked and the other is already known.
class OneContactBook : public ImportContactSource
{
public:
    bool available() const override { return true; }
    QCoro::Task<ContactPermission> requestPermission() override
    {
        co_return ContactPermission::granted;
    }
    QCoro::Task<Result<QList<AddressBookContact>>> readContacts() override
    {
        co_return Success(QList<AddressBookContact> {
            { QStringLiteral("k1"), QStringLiteral("Zeynep Hanım"), { QStringLiteral("0532 1") } },
            { QStringLiteral("k2"), QStringLiteral("Ali Veli"), {} } });
    }
    void openAppSettings() override { }
};

/// Installs an address book for one test and gives the desktop's back afterwards.
struct BookGuard
{
    // Preferences move into memory too, so choices stored by another run can't change what the
    // screens show. Both are global, so two guards must not overlap.
    explicit BookGuard(std::shared_ptr<ImportContactSource> book)
    {
        ImportContactSource::setInstance(std::move(book));
        Preferences::setInstance(std::make_shared<MemoryPreferences>());
    }
    ~BookGuard()
    {
        ImportContactSource::setInstance(nullptr);
        Preferences::setInstance(nullptr);
    }
};

} // namespace

TEST(ImportContactsQml, TheDesktopShowsNoContactImportOnTheCustomerList)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ali Veli");
    // No address book is installed, which leaves the desktop's own behaviour in place.
    BookGuard desktop(nullptr);
    QmlHarness h;
    ASSERT_TRUE(h.load("CustomerListScreen { anchors.fill: parent }"));
    // Waiting for the customer's row proves that the list has loaded; otherwise the checks for
    // hidden items could pass on a screen that isn't ready.
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ali Veli") != nullptr; }));
    EXPECT_FALSE(h.findByObjectName("importContactCard")->isVisible());
    EXPECT_FALSE(h.findByObjectName("contactsImportButton")->isVisible());
}

TEST(ImportContactsQml, WithAnAddressBookTheCardInvitesAndTheScreenAdds)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ali Veli");
    // Declared before the windows, so it is destroyed after them and they never see the address
    // book change.
    BookGuard phone(std::make_shared<OneContactBook>());
    {
        QmlHarness list;
        ASSERT_TRUE(list.load("CustomerListScreen { anchors.fill: parent }"));
        ASSERT_TRUE(
            list.waitFor([&] { return list.findByObjectName("importContactCard")->isVisible(); }));
        EXPECT_NE(list.findText("Müşterilerinizi rehberden ekleyin"), nullptr);
        EXPECT_TRUE(list.findByObjectName("contactsImportButton")->isVisible());
    }
    QmlHarness h;
    ASSERT_TRUE(h.load("ImportContactsScreen { anchors.fill: parent }"));
    // Continuing leads through the permission request to the contact list, which appears later and
    // is waited for.
    h.click(h.findByObjectName("contactsContinue"));
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("contactsList")->isVisible(); }));
    // A contact's text is its name and phone on two lines; a contact who is already a customer has
    // "Zaten müşteri" there instead.
    EXPECT_NE(h.findText("Zeynep Hanım\n0532 1"), nullptr);
    EXPECT_NE(h.findText("Ali Veli\nZaten müşteri"), nullptr);
    EXPECT_NE(h.findText("2 kişi"), nullptr);
    h.click(h.findText("Zeynep Hanım\n0532 1"));
    // The label counts the picked contacts. Waiting for it makes sure the selection has been taken
    // in before the add button is clicked.
    ASSERT_TRUE(h.waitFor([&] { return h.findText("1 kişiyi müşteri olarak ekle") != nullptr; }));
    h.click(h.findByObjectName("addContacts"));
    // Two customers: the "Ali Veli" added at the start and the newly picked contact.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return f.customerCount() == 2; }));
}

TEST(ImportContactsQml, Screenshot)
{
    const QString shots = qEnvironmentVariable("KP_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "KP_SCREENSHOT_DIR not set";
    QDir().mkpath(shots);
    ScreenFixture f;
    f.addCustomer("c1", "Ali Veli");
    BookGuard phone(std::make_shared<OneContactBook>());
    // The smallest window size, where the layout is tightest.
    QmlHarness h(QSize(800, 600));
    ASSERT_TRUE(h.load("ImportContactsScreen { anchors.fill: parent }"));
    h.click(h.findByObjectName("contactsContinue"));
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("contactsList")->isVisible(); }));
    // Picks one contact, so the picture shows a selection.
    h.click(h.findText("Zeynep Hanım\n0532 1"));
    h.settle();
    ASSERT_TRUE(h.grab().save(shots + QStringLiteral("/import_contacts_800x600.png")));
}
