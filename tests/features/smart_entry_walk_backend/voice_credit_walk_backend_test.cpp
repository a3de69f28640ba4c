// A spoken sentence through the program's own window to one credit sale: a Turkish sentence
// spoken into a WAV file by espeak-ng, picked on the voice credit screen, sent whole to a real
// gateway whose AI functions forward to a fake provider, read back into lines, matched to the
// shop's customer on the review screen and saved, twice in a hurry, as one credit sale.
//
// Each walk runs in its own process (the backend client and the ledger belong to the process),
// over its own gateway on a free port and its own folders. When KP_SCREENSHOT_DIR names a
// folder, a picture of each step is saved there; run under Xvfb with QT_QPA_PLATFORM=xcb for the
// real look.

#include "client_fixture.h"
#include "fake_ai_provider.h"

#include "core/state_holders.h"
#include "database/app_database.h"
#include "features/business/business_service.h"
#include "support/log_capture.h"
#include "support/window_walk.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::test;

namespace {

constexpr int kStartMs = 30000;
constexpr int kStepMs = 15000;

const QString kSpoken = QStringLiteral("Ahmet Yılmaz iki kilo domates otuz lira");

class VoiceCreditWalk : public test::WalkOver<ClientTest>
{
protected:
    QSize windowSize() const override { return QSize(1280, 720); }
    int stepMs() const override { return kStepMs; }

    void SetUp() override
    {
        WalkOver::SetUp();
        if (HasFatalFailure())
            return;
        kpb::AiProviderSettings ai;
        ai.baseUrl = provider.baseUrl();
        ai.apiKey = "sk-fake-provider-key";
        ai.chatTimeoutMs = 5000;
        ai.transcriptionTimeoutMs = 5000;
        m_gateway = startGateway(true, 8 * 1024 * 1024, ai);
        ASSERT_TRUE(m_gateway);
        qputenv("SUPABASE_URL", m_gateway->url().toUtf8());
        qputenv("SUPABASE_ANON_KEY", m_gateway->anonKey());
    }

    QObject *object(const QString &objectName) const
    {
        const auto found = h->root()->window()->findChildren<QObject *>(objectName);
        if (!found.isEmpty())
            return found.last();
        const auto inRoot = h->root()->findChildren<QObject *>(objectName);
        return inRoot.isEmpty() ? nullptr : inRoot.last();
    }
    void expectNoQmlErrors() const
    {
        EXPECT_TRUE(h->errors().isEmpty()) << h->errors().toStdString();
        for (const QString &line : log.lines())
            EXPECT_FALSE(line.contains(u"ReferenceError") || line.contains(u"TypeError")
                || line.contains(u"Cannot instantiate") || line.contains(u"invalid context")
                || line.contains(u".qml:"))
                << line.toStdString();
    }

    /// The owner's shop on the server, signed in through the login screen, on its home.
    void signIn()
    {
        const QString owner = account(QStringLiteral("ses@example.com"));
        seed(QStringLiteral("businesses"),
            { kpb::test::row({ { "id", "b-ses" }, { "user_id", owner },
                { "name", QStringLiteral("Ege Manav") }, { "business_mode", "retail" } }) });
        ASSERT_TRUE(h->load(QStringLiteral("AppRoot { anchors.fill: parent }")))
            << h->errors().toStdString();
        ASSERT_TRUE(shows(QStringLiteral("Hemen Başla"), kStartMs)) << visible();
        settled();
        clickInWindow(QStringLiteral("signInButton"));
        ASSERT_TRUE(atRoute(QStringLiteral("/telefonla-devam")));
        settled();
        clickInWindow(QStringLiteral("usePasswordButton"));
        ASSERT_TRUE(atRoute(QStringLiteral("/login"))) << visible();
        settled();
        fill(QStringLiteral("loginIdentifier"), QStringLiteral("ses@example.com"));
        fill(QStringLiteral("loginPassword"), kPassword);
        clickInWindow(QStringLiteral("loginButton"));
        ASSERT_TRUE(atRoute(QStringLiteral("/home"))) << visible();
        settled();
        ASSERT_TRUE(h->waitFor(
            [] {
                return StateHolders::instance()
                    .get<BusinessService>()
                    .currentBusiness()
                    .has_value();
            },
            kStepMs));
    }
    /// The spoken customer in the shop's ledger, with what he owes already.
    void addCustomer(const QString &id, const QString &name, double balance)
    {
        const db::Business shop
            = *StateHolders::instance().get<BusinessService>().currentBusiness();
        db::requireDatabase().runSync([&](db::SqliteConnection &c) {
            db::AppDatabase::insertCustomer(c,
                db::CustomersCompanion::insert(id, shop.userId, shop.id, name,
                    { .balance = balance, .openingBalance = balance }));
            return 0;
        });
    }
    /// The sentence as espeak-ng speaks it, in a WAV file.
    QString spokenWav()
    {
        const QString wav = files.file(QStringLiteral("sesli_kayit_42.wav"));
        QProcess speak;
        speak.start(QStringLiteral("espeak-ng"),
            { QStringLiteral("-v"), QStringLiteral("tr"), QStringLiteral("-w"), wav, kSpoken });
        EXPECT_TRUE(speak.waitForFinished(30'000)) << "espeak-ng (Debian's espeak-ng) is needed";
        EXPECT_EQ(speak.exitCode(), 0) << speak.readAllStandardError().constData();
        return wav;
    }

    kpb::test::FakeAiProvider provider;
    LogCapture log;
    TempDir files;
};

const QJsonObject domatesLine {
    { "items",
        QJsonArray {
            QJsonObject { { "quantity", 2 }, { "productName", "Domates" }, { "unit", "kg" },
                { "unitPrice", 15 }, { "totalPrice", 30 }, { "confidence", 0.93 } } } },
    { "customerName", "Ahmet Yılmaz" }
};

} // namespace

TEST_F(VoiceCreditWalk, ASpokenSentenceBecomesOneCreditSaleForTheMatchedCustomer)
{
    signIn();
    addCustomer(QStringLiteral("c-ahmet"), QStringLiteral("Ahmet Yılmaz"), 120);
    addCustomer(QStringLiteral("c-ayse"), QStringLiteral("Ayşe Demir"), 0);
    const QString wav = spokenWav();
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray audio = file.readAll();
    ASSERT_TRUE(audio.startsWith("RIFF"));

    // The screen, as the entry options open it. This computer cannot record: it says so.
    Router::instance().push(QStringLiteral("/voice-credit/advanced"));
    ASSERT_TRUE(atRoute(QStringLiteral("/voice-credit/advanced")));
    ASSERT_TRUE(shows(QStringLiteral("Sesli Veresiye Kaydı"))) << visible();
    settled();
    EXPECT_TRUE(shows(QStringLiteral("Bu bilgisayarda ses kaydı kullanılamıyor")));
    shot(QStringLiteral("voice_credit_no_microphone"));

    // The recording is picked in the file dialog; the consent is given in its dialog.
    provider.script(kpb::test::FakeAiProvider::transcription(kSpoken, 2.8));
    provider.script(kpb::test::FakeAiProvider::chat(domatesLine));
    clickInWindow(QStringLiteral("pickAudioButton"));
    QObject *dialog = nullptr;
    ASSERT_TRUE(h->waitFor([&] { return (dialog = object(QStringLiteral("audioFileDialog"))); }));
    ASSERT_TRUE(h->waitFor([&] { return dialog->property("visible").toBool(); }));
    // The person picks the file: the dialog closes and answers it (Qt's own dialog takes its
    // answer from its file list, which a test cannot click into here).
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "close"));
    ASSERT_TRUE(h->waitFor([&] { return !dialog->property("visible").toBool(); }));
    ASSERT_TRUE(dialog->setProperty("selectedFile", QUrl::fromLocalFile(wav)));
    ASSERT_EQ(dialog->property("selectedFile").toUrl(), QUrl::fromLocalFile(wav));
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "accepted"));
    clickInWindow(QStringLiteral("aiConsentAllow"));

    // The review opens with the spoken customer matched and the provider's line.
    ASSERT_TRUE(atRoute(QStringLiteral("/voice-credit/review"))) << visible();
    ASSERT_TRUE(shows(QStringLiteral("✓ Sesten eşleşti"))) << visible();
    settled();
    EXPECT_TRUE(shows(QStringLiteral("Ses Kaydı Önizleme")));
    EXPECT_TRUE(shows(QStringLiteral("Ürünler (1)")));
    ASSERT_GE(provider.received().size(), 2);
    EXPECT_TRUE(provider.received()[0].body.contains(audio)); // the recording, byte for byte
    shot(QStringLiteral("voice_credit_review"));
    // The smallest window the program allows.
    h->root()->window()->resize(800, 600);
    settled();
    shot(QStringLiteral("voice_credit_review"));

    // Save, pressed twice in a hurry: one sale, and the post-save sheet.
    QPointer<QQuickItem> save = inWindow(QStringLiteral("reviewSaveButton"));
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->isEnabled());
    h->click(save);
    if (save && save->isVisible())
        h->click(save);
    ASSERT_TRUE(shows(QStringLiteral("Veresiye kaydedildi"))) << visible();
    shot(QStringLiteral("voice_credit_saved"));
    ASSERT_TRUE(h->waitFor([&] {
        QObject *sheet = object(QStringLiteral("postSaveSheet"));
        return sheet && sheet->property("opened").toBool();
    }));
    QQuickItem *close = h->findText(QStringLiteral("Kapat"));
    ASSERT_NE(close, nullptr);
    h->click(close);

    // The sheet's "Kapat": the review and the voice screen close, back on the home.
    ASSERT_TRUE(atRoute(QStringLiteral("/home"))) << visible();
    const auto sales
        = ledgerRows(QStringLiteral("SELECT id, customer_id, total_amount, notes FROM sales"));
    ASSERT_EQ(sales.size(), 1);
    EXPECT_EQ(sales[0].value(QStringLiteral("customer_id")).toString(), QStringLiteral("c-ahmet"));
    EXPECT_DOUBLE_EQ(sales[0].value(QStringLiteral("total_amount")).toDouble(), 30.0);
    EXPECT_TRUE(sales[0].value(QStringLiteral("notes")).toString().contains(kSpoken));
    const auto items
        = ledgerRows(QStringLiteral("SELECT product_name, quantity, unit_price FROM sale_items"));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].value(QStringLiteral("product_name")).toString(), QStringLiteral("Domates"));
    EXPECT_DOUBLE_EQ(items[0].value(QStringLiteral("quantity")).toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(items[0].value(QStringLiteral("unit_price")).toDouble(), 15.0);
    // "Domates" was in no catalogue: the save opened it, in the spoken unit, and linked the line.
    const auto products = ledgerRows(
        QStringLiteral("SELECT id, unit, sale_price FROM products WHERE name = 'Domates'"));
    ASSERT_EQ(products.size(), 1);
    EXPECT_EQ(products[0].value(QStringLiteral("unit")).toString(), QStringLiteral("kg"));
    EXPECT_DOUBLE_EQ(products[0].value(QStringLiteral("sale_price")).toDouble(), 15.0);
    EXPECT_EQ(ledgerRows(QStringLiteral("SELECT product_id FROM sale_items"))[0]
                  .value(QStringLiteral("product_id"))
                  .toString(),
        products[0].value(QStringLiteral("id")).toString());
    const auto balance
        = ledgerRows(QStringLiteral("SELECT balance FROM customers WHERE id = 'c-ahmet'"));
    EXPECT_DOUBLE_EQ(balance[0].value(QStringLiteral("balance")).toDouble(), 150.0);
    expectNoQmlErrors();
}
