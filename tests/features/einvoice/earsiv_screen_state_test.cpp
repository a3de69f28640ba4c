// The e-Arşiv screen's rules without a window: rows and their states, the stored invoice UUIDs,
// the draft run with its failures and retries, the print run, the single-order form, and the
// joining of the portal's invoice pages.

#include "features/einvoice/earsiv_screen_state.h"

#include "core/preferences.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/temp_dir.h"
#include "support/test_ledger.h"
#include "ui/desktop_file_saver.h"
#include "ui/document_printer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kp {
namespace {

using test::awaitTask;

// Drives EArsivScreenState as its window would, but with a scripted portal, a test ledger,
// in-memory preferences and a fixed clock. Entries go in through open(), which waits for loading
// to end; createDrafts() and fetchInvoices() then send commands to FakePortal, and the tests read
// the outcome from the rows, the texts, the signals and the stored UUIDs. A stored UUID has to be
// written before open(), and the portal's answer set before a command runs. The last two tests
// cover page joining and UUID storage without the screen state.
db::OrderItem item(const QString &id, const QString &name, double quantity, double unitPrice,
    std::optional<QString> productId = std::nullopt)
{
    db::OrderItem i;
    i.id = id;
    i.productId = std::move(productId);
    i.productName = name;
    i.quantity = quantity;
    i.unit = QStringLiteral("adet");
    i.unitPrice = unitPrice;
    i.totalAmount = quantity * unitPrice;
    return i;
}

// Each order holds one item of 2 x 120, so it totals 240. Without a tax number the dealer is
// invoiced as an end consumer; a ten-digit number without a tax office makes an incomplete
// company.
EArsivOrderEntry entry(const QString &orderId, const QString &dealer,
    std::optional<QString> taxNumber = std::nullopt,
    std::optional<QString> taxOffice = std::nullopt)
{
    EArsivOrderEntry e;
    e.order.id = orderId;
    e.order.orderNumber = QStringLiteral("SIP-") + orderId;
    e.items = { item(orderId + QStringLiteral("-1"), QStringLiteral("Un 25 kg"), 2, 120) };
    db::Customer c;
    c.id = QStringLiteral("c-") + orderId;
    c.name = dealer;
    c.taxNumber = std::move(taxNumber);
    c.taxOffice = std::move(taxOffice);
    e.customer = c;
    return e;
}

/// The portal as the state sees it: each command recorded, answered by `answer`.
struct FakePortal
{
    struct Sent
    {
        QString command;
        QJsonObject arguments;
    };
    QVector<Sent> sent;
    // Must be set before a command runs: calling an empty std::function throws.
    std::function<PortalAnswer(const Sent &)> answer;

    // The returned function keeps a pointer to this portal, so the portal has to outlive the state
    // that holds it.
    EArsivScreenState::CommandRunner runner()
    {
        return [this](QString command, QString,
                   db::OrderedJsonObject arguments) -> QCoro::Task<PortalAnswer> {
            // Goes through JSON text to get a QJsonObject that tests can query by key. The key
            // order is lost on the way, so it cannot be checked here.
            Sent s { command, QJsonDocument::fromJson(arguments.toJsonText().toUtf8()).object() };
            // Recorded before it is answered, so refused and unanswered commands count as sent
            // too.
            sent << s;
            co_return answer(s);
        };
    }
    // Skips commands other than draft creation and keeps the order of sending over all runs; a
    // test with two runs has to cut off the first run's part.
    QStringList sentUuids() const
    {
        QStringList uuids;
        for (const Sent &s : sent) {
            if (s.command == QLatin1String(kCreateDraftCommand))
                uuids << s.arguments.value(QStringLiteral("faturaUuid")).toString();
        }
        return uuids;
    }
};

PortalAnswer created()
{
    return { QJsonObject { { "data", "Faturanız başarıyla oluşturulmuştur." } }, true };
}
// A refusal is a real reply: the flag is true, and the reason sits in the first entry of
// `messages`.
PortalAnswer refused(const QString &text)
{
    return { QJsonObject { { "error", "1" },
                 { "messages", QJsonArray { QJsonObject { { "text", text } } } } },
        true };
}
// The flag is false, unlike in created() and refused(): no reply arrived, so nobody knows whether
// the portal stored the draft. The retry test depends on this difference.
PortalAnswer timedOut()
{
    return { portalErrorReply(QStringLiteral("GİB yanıt vermedi")), false };
}

// Members are destroyed in reverse order, so `state` goes first, while the portal and the ledger
// it points to still exist. Keep `state` declared last.
class EArsivScreenStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh store for each test, so that UUIDs remembered by one do not lock rows in the
        // next.
        Preferences::setInstance(std::make_shared<MemoryPreferences>());
        state.setDatabase(ledger.handle());
        state.setCommandRunner(portal.runner());
        // Document names contain the time, so it has to stand still to be predictable.
        state.setClock([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 0)); });
    }
    void TearDown() override { Preferences::setInstance(nullptr); }

    // Loading is asynchronous, so this runs the ledger until it ends and requires it to end
    // without an error. A failed ASSERT here leaves only this helper, and the test body goes on.
    void open(QVector<EArsivOrderEntry> entries)
    {
        state.setEntries(std::move(entries));
        state.start();
        ASSERT_TRUE(ledger.settleUntil([&] { return !state.loading(); }));
        ASSERT_TRUE(state.loadError().isEmpty()) << state.loadError();
    }
    QString subtitle(int row) const
    {
        return state.rows()
            ->data(state.rows()->index(row), EArsivRowListModel::SubtitleRole)
            .toString();
    }
    bool checkable(int row) const
    {
        return state.rows()
            ->data(state.rows()->index(row), EArsivRowListModel::CheckableRole)
            .toBool();
    }

    test::TestLedger ledger { { .foreignKeys = false } };
    FakePortal portal;
    EArsivScreenState state;
};

TEST_F(EArsivScreenStateTest, AnOrderDraftedBeforeOpensLockedAndIsPrintedOnly)
{
    // Written before open(), because the row takes its state from the stored UUID when it is
    // loaded.
    rememberInvoiceUuid(QStringLiteral("o2"), QStringLiteral("kept-uuid"));
    open({ entry("o1", "Bakkal Ali"), entry("o2", "Market Veli") });
    const EArsivDraftRow &before = state.draftRows().at(1);
    EXPECT_EQ(before.status, EArsivDraftStatus::oncedenVar);
    EXPECT_FALSE(before.selected);
    EXPECT_FALSE(checkable(1));
    // Compares just the end of the subtitle, which carries the reason; what stands before it is
    // not this test's concern.
    EXPECT_TRUE(subtitle(1).endsWith(QStringLiteral(" · Taslağı zaten var — yalnız yazdırılır")))
        << subtitle(1);
    state.setRowSelected(1, true);
    EXPECT_FALSE(state.draftRows().at(1).selected) << "its check box is locked";
    // The count covers o1 alone, as the locked order needs no new draft.
    EXPECT_EQ(state.signInText(), QStringLiteral("GİB'e giriş yap, 1 taslak oluştur"));

    portal.answer = [](const FakePortal::Sent &) {
        return PortalAnswer { QJsonObject { { "data", "<html><body>F</body></html>" } }, true };
    };
    awaitTask(state.fetchInvoices(false));
    // o1 has no draft yet, so a print run asks for one invoice and not two.
    ASSERT_EQ(portal.sent.size(), 1);
    EXPECT_EQ(portal.sent.first().command, QString::fromLatin1(kShowInvoiceCommand));
    // The stored UUID is how the portal finds the invoice again; a new one would match nothing.
    EXPECT_EQ(portal.sent.first().arguments.value("ettn").toString(), QStringLiteral("kept-uuid"));
    EXPECT_EQ(
        portal.sent.first().arguments.value("onayDurumu").toString(), QStringLiteral("Onaylandı"));
}

TEST_F(EArsivScreenStateTest, ACompanyWithoutTaxOfficeCannotBeSelected)
{
    // Ten digits make o2 a company, and its card has no tax office.
    open({ entry("o1", "Bakkal Ali"), entry("o2", "Toptan AŞ", "1234567890") });
    EXPECT_FALSE(checkable(1));
    EXPECT_TRUE(state.rows()->data(state.rows()->index(1), EArsivRowListModel::AmberRole).toBool());
    EXPECT_TRUE(subtitle(1).endsWith(QStringLiteral(" · Bayi kartında eksik: Vergi dairesi boş")))
        << subtitle(1);
    // A missing tax number is only a remark, not an obstacle: that order can still be drafted.
    EXPECT_TRUE(
        subtitle(0).endsWith(QStringLiteral(" · Vergi no yok — nihai tüketici olarak kesilir")))
        << subtitle(0);
    // Never sent, though it stays selected.
    portal.answer = [](const FakePortal::Sent &) { return created(); };
    // The run checks each row again and does not rely on the selection, so the incomplete order is
    // passed over and keeps waiting without being marked as failed.
    awaitTask(state.createDrafts());
    EXPECT_EQ(portal.sent.size(), 1);
    EXPECT_EQ(state.draftRows().at(1).status, EArsivDraftStatus::bekliyor);
}

TEST_F(EArsivScreenStateTest, TwoCreatedAndOneFailedEndWithTheSummary)
{
    // o2 has a tax office as well, so it passes validation and reaches the portal, where the
    // refusal can happen.
    open({ entry("o1", "Bakkal Ali"), entry("o2", "Market Veli", "9990000001", "Kadıköy"),
        entry("o3", "Büfe Can") });
    // Picks the answer by tax number, which works whatever order the rows are sent in.
    portal.answer = [](const FakePortal::Sent &s) {
        return s.arguments.value("vknTckn").toString() == u"9990000001"
            ? refused(QStringLiteral("Alıcı e-Fatura kullanıcısıdır"))
            : created();
    };
    // A refusal in the middle does not stop the run; o3 is still sent after it.
    awaitTask(state.createDrafts());
    EXPECT_EQ(state.statusMessage(),
        QStringLiteral("2 taslak hazır, 1 hata. GİB'de \"Belge İşlemleri → 5000/30000 TL Fatura "
                       "Taslakları\"ndan hepsini seçip \"Onayla\" deyin (tek SMS). Sonra "
                       "Yazdır'a basın."));
    EXPECT_EQ(state.bannerTint(), QStringLiteral("amber"));
    // The portal's short text is replaced by advice the user can act on, with the dealer's name in
    // front.
    EXPECT_EQ(state.failureLines(),
        QStringList { QStringLiteral("• Market Veli: Bu bayi e-Fatura kullanıyor; ona e-Arşiv "
                                     "kesilemez. Faturayı GİB e-Fatura portalından kesin.") });
    // The created ones are remembered under their orders.
    EXPECT_EQ(storedInvoiceUuid(QStringLiteral("o1")), state.draftRows().at(0).uuid);
    // The refused order stores nothing; otherwise it would open locked next time, as if its draft
    // existed.
    EXPECT_FALSE(storedInvoiceUuid(QStringLiteral("o2")).has_value());
    // Both are open at once: one failed row can be tried again while the two created ones are
    // printed.
    EXPECT_TRUE(state.canRetry());
    EXPECT_TRUE(state.canPrint());
}

TEST_F(EArsivScreenStateTest, ARefusalDropsTheUuidButATimeOutKeepsIt)
{
    open({ entry("o1", "Bakkal Ali"), entry("o2", "Market Veli") });
    // First run: o1 refused by the portal, o2 without an answer.
    int call = 0;
    // Counts the calls, so it relies on rows being sent from top to bottom, one command each.
    portal.answer = [&call](const FakePortal::Sent &) {
        return ++call == 1 ? refused(QStringLiteral("Geçersiz alıcı")) : timedOut();
    };
    awaitTask(state.createDrafts());
    const QStringList first = portal.sentUuids();
    ASSERT_EQ(first.size(), 2);
    // The portal answered no, so no draft exists under this UUID and the order is free to take
    // another.
    EXPECT_FALSE(state.draftRows().at(0).uuid.has_value());
    // Without an answer the draft may exist. Keeping the UUID lets a second attempt refer to the
    // same draft; a new one could leave two drafts for one order.
    EXPECT_EQ(state.draftRows().at(1).uuid, first.at(1));
    EXPECT_EQ(state.draftRows().at(1).error, QStringLiteral("GİB yanıt vermedi"));

    // "Hatalıları tekrar dene": the refused order goes with a new UUID, the unanswered one with
    // its own again (the portal may hold its draft already).
    portal.answer = [](const FakePortal::Sent &) { return created(); };
    awaitTask(state.createDrafts());
    // The list holds both runs, two UUIDs each, so the first two are skipped.
    const QStringList second = portal.sentUuids().mid(2);
    ASSERT_EQ(second.size(), 2);
    // Both orders end as created, but by different ways: a new UUID for the refused one, the same
    // for the unanswered one.
    EXPECT_NE(second.at(0), first.at(0));
    EXPECT_EQ(second.at(1), first.at(1));
    EXPECT_EQ(state.draftRows().at(0).status, EArsivDraftStatus::tamam);
    EXPECT_EQ(state.draftRows().at(1).status, EArsivDraftStatus::tamam);
}

TEST_F(EArsivScreenStateTest, PrintingGivesTheApprovedPagesAndNamesTheOthers)
{
    rememberInvoiceUuid(QStringLiteral("o1"), QStringLiteral("u-1"));
    rememberInvoiceUuid(QStringLiteral("o2"), QStringLiteral("u-2"));
    open({ entry("o1", "Bakkal Ali"), entry("o2", "Market Veli") });
    // u-1 gets a page and u-2 a refusal, the way an invoice that nobody has approved yet is
    // reported.
    portal.answer = [](const FakePortal::Sent &s) {
        return s.arguments.value("ettn").toString() == u"u-1"
            ? PortalAnswer { QJsonObject { { "data",
                                 "<html><head><style>p{color:red}</style></head><body><p>1</p></"
                                 "body></html>" } },
                  true }
            : refused(QStringLiteral("Onaylanmış fatura bulunamadı"));
    };
    // Has to exist before the run, because a spy misses signals emitted earlier.
    QSignalSpy requested(&state, &EArsivScreenState::pdfRequested);
    awaitTask(state.fetchInvoices(true));
    // The unapproved invoice is named by its dealer and does not hold back the approved one.
    EXPECT_EQ(state.statusMessage(), QStringLiteral("1 fatura hazır. Onaylanmamış: Market Veli"));
    ASSERT_EQ(requested.count(), 1);
    const QString html = requested.first().at(0).toString();
    // One wrapper in the document shows that the refused reply did not become a page of its own.
    EXPECT_EQ(html.count(QStringLiteral("class=\"kalvoren-sayfa\"")), 1);
    // Computed and not written as a number, because QDateTime uses the local time zone and the
    // milliseconds differ between machines.
    EXPECT_EQ(requested.first().at(1).toString(),
        QStringLiteral("faturalar_")
            + QString::number(QDateTime(QDate(2026, 3, 5), QTime(10, 0)).toMSecsSinceEpoch()));
    // The state is free as soon as the pages are fetched, although nobody has delivered the
    // rendered PDF here.
    EXPECT_FALSE(state.busy());
}

TEST_F(EArsivScreenStateTest, NoApprovedInvoiceMakesNoDocument)
{
    rememberInvoiceUuid(QStringLiteral("o1"), QStringLiteral("u-1"));
    open({ entry("o1", "Bakkal Ali") });
    portal.answer = [](const FakePortal::Sent &) { return refused(QStringLiteral("yok")); };
    QSignalSpy requested(&state, &EArsivScreenState::pdfRequested);
    awaitTask(state.fetchInvoices(false));
    // Without a page no document is requested, so the user gets an instruction and no empty
    // printout.
    EXPECT_EQ(requested.count(), 0);
    EXPECT_EQ(state.statusMessage(),
        QStringLiteral("Onaylı fatura bulunamadı. Önce GİB'de taslakları \"Onayla\" ile "
                       "kesinleştirin."));
}

TEST_F(EArsivScreenStateTest, SignInNeedsAnEligibleOrReadyRow)
{
    // Both dealers are companies without a tax office, and neither order has a draft, so there is
    // nothing to create and nothing to print.
    open({ entry("o1", "Toptan AŞ", "1234567890"), entry("o2", "Toptan BŞ", "1234567891") });
    EXPECT_FALSE(state.canSignIn());
    EXPECT_EQ(state.signInText(), QStringLiteral("GİB'e giriş yap (yazdırmak için)"));
    // Calling it directly must do nothing either: the disabled button is not the only guard, and
    // no portal page is made.
    state.signIn();
    EXPECT_EQ(state.portalPage(), nullptr);
}

TEST_F(EArsivScreenStateTest, ThePricesSwitchRecomputesEveryTotal)
{
    open({ entry("o1", "Bakkal Ali"), entry("o2", "Market Veli") });
    // 2 × 120 with VAT included at 20 %: 200 + 40; without: 240 + 48.
    const auto payable = [&](int row) {
        return state.rows()
            ->data(state.rows()->index(row), EArsivRowListModel::PayableTextRole)
            .toString();
    };
    const QString inclusive = payable(0);
    // Expected texts come from the state's own money(), so the test checks amounts and not the
    // currency format.
    EXPECT_EQ(inclusive, state.money(240));
    EXPECT_EQ(state.listHeader(), QStringLiteral("2 sipariş · seçili toplam ") + state.money(480));
    // One switch changes both rows and the header: 2 x 240 = 480 becomes 2 x 288 = 576.
    state.setPricesIncludeVat(false);
    EXPECT_EQ(payable(0), state.money(288));
    EXPECT_EQ(payable(1), state.money(288));
    EXPECT_EQ(state.listHeader(), QStringLiteral("2 sipariş · seçili toplam ") + state.money(576));
}

TEST_F(EArsivScreenStateTest, TheTenthDigitMakesTheBuyerACompany)
{
    open({ entry("o1", "Ayşe Yılmaz") });
    // A single entry opens the form for one order, where the buyer's fields can be edited.
    ASSERT_TRUE(state.single());
    EXPECT_EQ(state.titleFieldLabel(), QStringLiteral("Ad soyad"));
    EXPECT_FALSE(state.showTaxOffice());
    // Nine digits are neither kind of number, so the label stays that of a person and the length
    // problem is reported.
    state.setTaxNumber(QStringLiteral("123456789"));
    EXPECT_EQ(state.titleFieldLabel(), QStringLiteral("Ad soyad"));
    EXPECT_EQ(state.problems(),
        QStringList { QStringLiteral("Vergi no 10, TC kimlik no 11 haneli olmalı") });
    state.setTaxNumber(QStringLiteral("1234567890"));
    EXPECT_EQ(state.titleFieldLabel(), QStringLiteral("Firma unvanı"));
    EXPECT_TRUE(state.showTaxOffice());
    // The title is not missing, because the form already holds the dealer's name; the tax office
    // is what a company still needs.
    EXPECT_EQ(state.problems(), QStringList { QStringLiteral("Vergi dairesi boş") });
    // Letters and a 12th digit never enter the number.
    state.setTaxNumber(QStringLiteral("12a3456789012"));
    // "12a3456789012" loses the letter, which leaves twelve digits, and is then cut to eleven.
    EXPECT_EQ(state.taxNumber(), QStringLiteral("12345678901"));
}

TEST_F(EArsivScreenStateTest, ARateOutsideTheChoicesIsInvoicedWhileTheSelectorShowsTwenty)
{
    // 5 is a rate that the products may hold but the selector does not offer.
    ledger.exec(QStringLiteral("INSERT INTO products (id, user_id, business_id, name, sale_price, "
                               "tax_rate) VALUES ('p5', 'u1', 'b1', 'Kitap', 1, 5)"));
    EArsivOrderEntry e = entry("o1", "Bakkal Ali");
    e.items = { item(QStringLiteral("i1"), QStringLiteral("Kitap"), 1, 105, QStringLiteral("p5")) };
    open({ e });
    EArsivLineListModel *lines = state.linesOf(0);
    ASSERT_NE(lines, nullptr);
    // Index 3 is the selector's twenty, shown although the line's real rate is 5.
    EXPECT_EQ(lines->data(lines->index(0), EArsivLineListModel::RateIndexRole).toInt(), 3);
    // 105 with VAT at 5 % is 100 net. At the twenty shown it would be 87.50, so this text proves
    // which rate is used.
    EXPECT_EQ(lines->data(lines->index(0), EArsivLineListModel::QuantityLineRole).toString(),
        QStringLiteral("1 adet × ") + state.money(100) + QStringLiteral(" (KDV hariç)"));
    // The draft that would be sent uses 5 too, so the selector's display does not leak into the
    // invoice.
    const EArsivDraft draft = currentDraft(state.draftRows().first(), { std::nullopt, true, {} });
    EXPECT_EQ(draft.lines.first().vatRate, 5.0);
    state.setItemRate(0, QStringLiteral("i1"), 10);
    // Once the user picks an offered rate, it replaces the product's and the selector shows it,
    // here 10 at index 2.
    EXPECT_EQ(lines->data(lines->index(0), EArsivLineListModel::RateIndexRole).toInt(), 2);
    state.setItemRate(0, QStringLiteral("i1"), 7); // not one of the four: ignored
    EXPECT_EQ(state.draftRows().first().vatRates.value(QStringLiteral("i1")), 10.0);
}

// Stands in for the system printer: claims it can print, keeps the job names and bytes, and
// reports success.
class RecordingPrinter : public DocumentPrinter
{
public:
    QStringList jobs;
    QList<QByteArray> printed;
    bool canPrint() const override { return true; }
    Result<> printPdf(const QByteArray &pdf, const QString &jobName) override
    {
        jobs << jobName;
        printed << pdf;
        return Success();
    }
};

TEST_F(EArsivScreenStateTest, TheRenderedPdfIsPrintedOrSavedUnderTheDocumentsName)
{
    rememberInvoiceUuid(QStringLiteral("o1"), QStringLiteral("u-1"));
    open({ entry("o1", "Bakkal Ali") });
    portal.answer = [](const FakePortal::Sent &) {
        return PortalAnswer { QJsonObject { { "data", "<html><body>F</body></html>" } }, true };
    };
    const QString name = QStringLiteral("faturalar_")
        + QString::number(QDateTime(QDate(2026, 3, 5), QTime(10, 0)).toMSecsSinceEpoch());
    const QByteArray pdf("%PDF-1.4 fatura");

    RecordingPrinter printer;
    // The instance is a plain pointer to a local object, so it must be cleared again before the
    // test ends.
    DocumentPrinter::setInstance(&printer);
    // false asks for printing and true, further down, for saving. The choice is made here and
    // takes effect when the PDF arrives.
    awaitTask(state.fetchInvoices(false));
    // The test plays the renderer: the state has asked for a PDF and now receives its bytes.
    state.pdfRendered(pdf, QString());
    DocumentPrinter::setInstance(nullptr);
    EXPECT_EQ(printer.jobs, QStringList { name });
    EXPECT_EQ(printer.printed, QList<QByteArray> { pdf });
    // A late second answer for the same document prints nothing more.
    state.pdfRendered(pdf, QString());
    // The first delivery used up the request. Without that, a repeated signal would print every
    // invoice twice.
    EXPECT_EQ(printer.jobs.size(), 1);

    test::TempDir desktop;
    QStringList revealed;
    // Saves into a temporary folder and records the path it would show to the user, so no file
    // manager opens.
    DesktopFileSaver::setInstance(std::make_shared<DesktopFileSaver>(
        desktop.path(), [&revealed](const QString &path) { revealed << path; }));
    awaitTask(state.fetchInvoices(true));
    state.pdfRendered(pdf, QString());
    DesktopFileSaver::setInstance(nullptr);
    // Stops the test here if nothing was saved, because first() on an empty list is not allowed.
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_EQ(QFileInfo(revealed.first()).fileName(), name + QStringLiteral(".pdf"));
    QFile saved(revealed.first());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), pdf);
}

// The pages become one document, so that a single print job or file holds all invoices. Styles
// come from the first page alone.
TEST(JoinInvoiceHtmlPages, KeepsTheFirstPagesStylesAndEachBody)
{
    // Tags in mixed case and a body with an attribute must still be recognised, and both style
    // blocks are kept with their original spelling.
    const QString first
        = QStringLiteral("<html><head><STYLE type=\"text/css\">a{}</STYLE>"
                         "<style>b{}</style></head><Body class=\"x\">Bir</body></html>");
    // Its style c{} does not appear in the result. The body is read up to the last closing tag, so
    // the first of the two stays in the text.
    const QString second = QStringLiteral("<html><head><style>c{}</style></head><body>İki</body>"
                                          "</body></html>");
    // A reply without a body tag is used whole, so its text is not lost.
    const QString third = QStringLiteral("Düz metin");
    // Every page but the last forces a page break after it; a break after the last would add an
    // empty sheet.
    EXPECT_EQ(joinInvoiceHtmlPages({ first, second, third }),
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                       "<STYLE type=\"text/css\">a{}</STYLE>\n<style>b{}</style>"
                       "<style>.kalvoren-sayfa{page-break-after:always}"
                       ".kalvoren-sayfa:last-child{page-break-after:auto}</style></head><body>"
                       "<div class=\"kalvoren-sayfa\">Bir</div>"
                       "<div class=\"kalvoren-sayfa\">İki</body></div>"
                       "<div class=\"kalvoren-sayfa\">Düz metin</div></body></html>"));
    // An empty list gives a valid document without pages and not an empty string.
    EXPECT_EQ(joinInvoiceHtmlPages({}),
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                       "<style>.kalvoren-sayfa{page-break-after:always}"
                       ".kalvoren-sayfa:last-child{page-break-after:auto}</style></head><body>"
                       "</body></html>"));
}

TEST(InvoiceUuidStore, KeysCarryTheOrderId)
{
    // Runs without the fixture, so it installs its own preferences and removes them at the end.
    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    EXPECT_FALSE(storedInvoiceUuid(QStringLiteral("o9")).has_value());
    rememberInvoiceUuid(QStringLiteral("o9"), QStringLiteral("u9"));
    // Spells the key out on purpose. Under another key, UUIDs already stored on users' machines
    // would not be found, and those orders would look as if they had no draft.
    EXPECT_EQ(
        Preferences::instance().string(QStringLiteral("gib_fatura_ettn_o9")), QStringLiteral("u9"));
    EXPECT_EQ(storedInvoiceUuid(QStringLiteral("o9")), QStringLiteral("u9"));
    Preferences::setInstance(nullptr);
}

} // namespace
} // namespace kp
