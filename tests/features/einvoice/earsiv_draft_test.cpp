// The e-Arşiv draft: rounding, unit codes, buyer rules, line maths, validation, the ordered JSON
// byte for byte, and the VAT rates read from the products.

#include "features/einvoice/earsiv_draft.h"

#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"

#include <gtest/gtest.h>

namespace kp {
namespace {

// Checks the e-Arşiv draft from its smallest parts upwards: number text, unit codes and buyer
// choice first, then whole drafts, their JSON and their problems. Test data runs from item()
// through entryOf() into draftOf(), which derives the buyer from the entry and calls
// buildEArsivDraft; the result is read through its lines, eArsivDraftJson or validateInvoiceDraft.
// Item ids matter throughout, because a VatRateMap is keyed by them and not by product id. The
// tests share no mutable state, and the last one alone reads a database.
db::OrderItem item(const QString &id, const QString &name, double quantity, const QString &unit,
    double unitPrice, std::optional<QString> productId = std::nullopt)
{
    db::OrderItem i;
    i.id = id;
    i.productId = std::move(productId);
    i.productName = name;
    i.quantity = quantity;
    i.unit = unit;
    i.unitPrice = unitPrice;
    i.totalAmount = quantity * unitPrice;
    return i;
}

// Leaves the customer unset, so a test that uses the entry as it is gets the end-consumer buyer;
// the others assign entry.customer afterwards. The discount belongs to the whole order, and the
// builder spreads it over the lines.
EArsivOrderEntry entryOf(QVector<db::OrderItem> items, double discount = 0)
{
    EArsivOrderEntry e;
    e.order.id = QStringLiteral("o1");
    e.order.orderNumber = QStringLiteral("SIP-001");
    e.order.discountAmount = discount;
    e.items = std::move(items);
    return e;
}

// Has no tax number, so it counts as a person until a test adds one. The three-word name shows
// where the split falls: the last word becomes the surname, the words before it the first names.
db::Customer person()
{
    db::Customer c;
    c.name = QStringLiteral("Ayşe Nur Yılmaz");
    c.phone = QStringLiteral("0532 111 22 33");
    c.address = QStringLiteral("Atatürk Cad. 5");
    return c;
}

// The one-digit day, month, minute and second make zero padding visible in the JSON ("05/03/2024",
// "14:07:09"), and day and month differ so that swapping them would fail.
const QDateTime kIssued(QDate(2024, 3, 5), QTime(14, 7, 9));

// Builds with a fixed UUID and issue time, without which the byte-for-byte comparison could not
// hold.
EArsivDraft draftOf(const EArsivOrderEntry &entry, const VatRateMap &rates, bool inclusive)
{
    // The builder takes the UUID as an optional that it fills when empty, so it needs a named
    // variable. With a value already there, that value is used unchanged.
    std::optional<QString> uuid = QStringLiteral("0b6c2d4e-1111-4222-8333-444455556666");
    return buildEArsivDraft(entry, rates, uuid, inclusive, buildEArsivBuyer(entry), kIssued);
}

TEST(EArsivRounding, TiesGoAwayFromZeroOnTheStoredValue)
{
    struct Case
    {
        double x;
        int decimals;
        const char *text;
    };
    // 1.005, 2.675 and 1.045 are stored just below their half, so they round down; 0.125, 2.5
    // and 0.5 are exact halves and go away from zero on either side.
    const Case cases[] = {
        { 0.125, 2, "0.13" },
        { -0.125, 2, "-0.13" },
        { 1.005, 2, "1.00" },
        { 2.675, 2, "2.67" },
        { 1.045, 2, "1.04" },
        { 2.5, 0, "3" },
        { -2.5, 0, "-3" },
        { 0.5, 0, "1" },
        { 9.995, 2, "9.99" }, // stored as 9.99499999…
        { 9.9951, 2, "10.00" },
        { 99.99999, 4, "100.0000" },
        { 100.0 / 1.2, 4, "83.3333" },
        { 0.00005, 4, "0.0001" }, // stored as 5.000000000000000409e-05
        { -0.001, 2, "0.00" },
        { 120, 2, "120.00" },
        { 1234567.891, 2, "1234567.89" },
    };
    // One expected text serves both functions, so the printed amount and the number used in sums
    // cannot drift apart. The -0.001 row also demands a zero without a minus sign in the text.
    for (const Case &c : cases) {
        EXPECT_EQ(fixedN(c.x, c.decimals), QString::fromLatin1(c.text)) << c.x;
        EXPECT_EQ(roundN(c.x, c.decimals), QString::fromLatin1(c.text).toDouble()) << c.x;
    }
    // Compares with a literal as well, so this check does not depend on parsing the expected text.
    EXPECT_EQ(roundN(0.125, 2), 0.13);
}

// Outer spaces and letter case are ignored (" KG " gives KGM), inner spaces are not ("kilo gram"
// is unknown). Empty and unknown texts get C62, the same code as "adet", so an unfamiliar unit
// does not stop an invoice.
TEST(EArsivUnits, UnitTextsMapToRecommendation20Codes)
{
    // "ÇİFT" and "çift" have different codes here, so moving to Turkish case folding would change
    // this table.
    const std::pair<const char *, const char *> cases[] = { { "Koli", "BX" }, { " KG ", "KGM" },
        { "adet", "C62" }, { "", "C62" }, { "tane", "C62" }, { "gram", "GRM" }, { "L", "LTR" },
        { "ml", "MLT" }, { "metre", "MTR" }, { "m²", "MTK" }, { "m3", "MTQ" }, { "ton", "TNE" },
        { "Paket", "PA" }, { "ÇİFT", "C62" }, { "çift", "PR" }, { "Düzine", "DZN" },
        { "set", "SET" }, { "kilo gram", "C62" } };
    for (const auto &[unit, code] : cases)
        EXPECT_EQ(eArsivUnitCode(QString::fromUtf8(unit)), QString::fromLatin1(code)) << unit;
}

// Takes one entry through five buyers in turn. The number of digits in the tax number decides
// between company and person, and values typed in the form win over the customer's card.
TEST(EArsivBuyerRules, CompanyPersonAndEndConsumer)
{
    EArsivOrderEntry entry = entryOf({ item("i1", "Süt", 1, "adet", 10) });
    db::Customer company = person();
    // Spaces inside the number are removed as well as those around it; ten digits remain, and ten
    // digits mean a company.
    company.taxNumber = QStringLiteral(" 123 456 7890 ");
    company.companyName = QStringLiteral("  Demir Gıda Ltd. Şti. ");
    entry.customer = company;
    EArsivBuyer b = buildEArsivBuyer(entry);
    EXPECT_EQ(b.taxId, QStringLiteral("1234567890"));
    EXPECT_EQ(b.title, QStringLiteral("Demir Gıda Ltd. Şti."));
    // The phone is passed on as written, inner spaces included, unlike the tax number.
    EXPECT_EQ(b.phone, QStringLiteral("0532 111 22 33"));
    EXPECT_EQ(b.city, QString());

    // Without a tax number the buyer is a person under 11111111111, and the name is split at its
    // last space.
    entry.customer = person();
    b = buildEArsivBuyer(entry);
    EXPECT_EQ(b.taxId, QStringLiteral("11111111111"));
    EXPECT_EQ(b.firstNames, QStringLiteral("Ayşe Nur"));
    EXPECT_EQ(b.surname, QStringLiteral("Yılmaz"));

    // A one-word name goes wholly into the first names; the surname stays empty and is not a copy
    // of the name.
    db::Customer single = person();
    single.name = QStringLiteral("Mehmet");
    entry.customer = single;
    b = buildEArsivBuyer(entry);
    EXPECT_EQ(b.firstNames, QStringLiteral("Mehmet"));
    EXPECT_EQ(b.surname, QString());

    // An order without any customer still gets a buyer with the same number, so the builder needs
    // no special case for it.
    entry.customer.reset();
    b = buildEArsivBuyer(entry);
    EXPECT_EQ(b.taxId, QStringLiteral("11111111111"));
    EXPECT_EQ(b.title, QString());

    entry.customer = person();
    // The fields are tax number, title or name, tax office, address and city. A tax number of
    // blanks counts as none, so the buyer stays a person, and runs of spaces inside the name
    // collapse before the split: "  Ali   Veli  Kaya " gives "Ali Veli" and "Kaya".
    const EArsivBuyerForm form { QStringLiteral("  "), QStringLiteral("  Ali   Veli  Kaya "),
        QStringLiteral(" Kadıköy "), QStringLiteral(" Moda Cd. "), QStringLiteral(" İstanbul ") };
    b = buildEArsivBuyer(entry, form);
    EXPECT_EQ(b.taxId, QStringLiteral("11111111111"));
    EXPECT_EQ(b.firstNames, QStringLiteral("Ali Veli"));
    EXPECT_EQ(b.surname, QStringLiteral("Kaya"));
    EXPECT_EQ(b.taxOffice, QStringLiteral("Kadıköy"));
    EXPECT_EQ(b.address, QStringLiteral("Moda Cd."));
    EXPECT_EQ(b.city, QStringLiteral("İstanbul"));
    // The form has no phone field, so the phone still comes from the customer.
    EXPECT_EQ(b.phone, QStringLiteral("0532 111 22 33"));
}

// Compares text and not parsed JSON, because parsing would hide a changed key order and the
// difference between 2.0 and 2.
TEST(EArsivDraftJson, PersonWithVatIncludedPricesByteForByte)
{
    // With VAT included at 20 %, the unit price of 60 becomes 60 / 1.2 = 50 net. Two of them give
    // 100.00, the VAT is 20.00, and the payable amount is 120.00 again.
    EArsivOrderEntry entry = entryOf({ item("i1", "Süt", 2, "adet", 60) });
    entry.customer = person();
    const EArsivDraft draft = draftOf(entry, { { QStringLiteral("i1"), 20.0 } }, true);
    EXPECT_TRUE(validateInvoiceDraft(draft).isEmpty());
    // Money is written as quoted text with fixed decimals, four for the unit price and two for the
    // rest, while miktar and kdvOrani are bare numbers that keep their ".0". Some unused fields
    // hold a single space instead of an empty string, and that difference is part of the expected
    // bytes.
    const QString expected = QStringLiteral(
        R"({"faturaUuid":"0b6c2d4e-1111-4222-8333-444455556666","belgeNumarasi":"",)"
        R"("faturaTarihi":"05/03/2024","saat":"14:07:09","paraBirimi":"TRY","dovzTLkur":"0",)"
        R"("faturaTipi":"SATIS","hangiTip":"5000/30000","vknTckn":"11111111111","aliciUnvan":"",)"
        R"("aliciAdi":"Ayşe Nur","aliciSoyadi":"Yılmaz","binaAdi":"","binaNo":"","kapiNo":"",)"
        R"("kasabaKoy":"","vergiDairesi":"","ulke":"Türkiye","bulvarcaddesokak":"Atatürk Cad. 5",)"
        R"("mahalleSemtIlce":"","sehir":" ","postaKodu":"","tel":"0532 111 22 33","fax":"",)"
        R"("eposta":"","websitesi":"","iadeTable":[],"ozelMatrahTutari":"0","ozelMatrahOrani":0,)"
        R"("ozelMatrahVergiTutari":"0","vergiCesidi":" ","malHizmetTable":[{"malHizmet":"Süt",)"
        R"("miktar":2.0,"birim":"C62","birimFiyat":"50.0000","fiyat":"100.00","iskontoOrani":0,)"
        R"("iskontoTutari":"0.00","iskontoNedeni":"","malHizmetTutari":"100.00","kdvOrani":20.0,)"
        R"("kdvTutari":"20.00","vergininKdvTutari":"0","ozelMatrahTutari":"0"}],"tip":"İskonto",)"
        R"("matrah":"100.00","malhizmetToplamTutari":"100.00","toplamIskonto":"0.00",)"
        R"("hesaplanankdv":"20.00","vergilerToplami":"20.00","vergilerDahilToplamTutar":"120.00",)"
        R"("odenecekTutar":"120.00","not":"","siparisNumarasi":"SIP-001","siparisTarihi":"",)"
        R"("irsaliyeNumarasi":"","irsaliyeTarihi":"","fisNo":"","fisTarihi":"","fisSaati":" ",)"
        R"("fisTipi":" ","zRaporNo":"","okcSeriNo":""})");
    EXPECT_EQ(eArsivDraftJson(draft).toJsonText(), expected);
}

TEST(EArsivDraftJson, CompanyBuyerFillsTheTitleAndLeavesTheNamesEmpty)
{
    // Prices exclude VAT here: 2.5 * 40 = 100.00 is already net, and 10 % adds 10.00.
    EArsivOrderEntry entry = entryOf({ item("i1", "Un", 2.5, " KG ", 40) });
    db::Customer company = person();
    company.taxNumber = QStringLiteral("123 456 7890");
    company.companyName = QStringLiteral("Demir Gıda Ltd. Şti.");
    company.taxOffice = QStringLiteral("Konak");
    entry.customer = company;
    const EArsivDraft draft = draftOf(entry, { { QStringLiteral("i1"), 10.0 } }, false);
    const db::OrderedJsonObject json = eArsivDraftJson(draft);
    EXPECT_EQ(json.value(QStringLiteral("vknTckn")).toString(), QStringLiteral("1234567890"));
    EXPECT_EQ(json.value(QStringLiteral("aliciUnvan")).toString(),
        QStringLiteral("Demir Gıda Ltd. Şti."));
    EXPECT_EQ(json.value(QStringLiteral("aliciAdi")).toString(), QString());
    EXPECT_EQ(json.value(QStringLiteral("aliciSoyadi")).toString(), QString());
    EXPECT_EQ(json.value(QStringLiteral("vergiDairesi")).toString(), QStringLiteral("Konak"));
    // The line is also serialised on its own, so a fault in it shows up without the whole
    // document's text.
    EXPECT_EQ(eArsivLineJson(draft.lines.first()).toJsonText(),
        QStringLiteral(R"({"malHizmet":"Un","miktar":2.5,"birim":"KGM","birimFiyat":"40.0000",)"
                       R"("fiyat":"100.00","iskontoOrani":0,"iskontoTutari":"0.00",)"
                       R"("iskontoNedeni":"","malHizmetTutari":"100.00","kdvOrani":10.0,)"
                       R"("kdvTutari":"10.00","vergininKdvTutari":"0","ozelMatrahTutari":"0"})"));
    // The count and the two end keys catch an added, dropped or moved field without repeating the
    // full text.
    EXPECT_EQ(json.keys().size(), 51);
    EXPECT_EQ(json.keys().first(), QStringLiteral("faturaUuid"));
    EXPECT_EQ(json.keys().last(), QStringLiteral("okcSeriNo"));
}

TEST(EArsivDraftLines, VatSwitchAndDiscountSpread)
{
    struct Totals
    {
        // `price` is the net sum before the discount and `matrah` the sum after it, so matrah =
        // price - discount and payable = matrah + vat.
        const char *matrah, *price, *discount, *vat, *payable;
    };
    struct Case
    {
        const char *label;
        QVector<db::OrderItem> items;
        // Given in the same terms as the unit prices, so it contains VAT when they do. When the
        // items total 0 there is no share to work out, and a discount of 5 leaves every amount at
        // 0.00.
        double discount;
        bool inclusive;
        Totals totals;
        QStringList lineAmounts; // per line: price, discount, amount, vat
    };
    // Item "c" is left out, so it is invoiced at the default rate.
    const VatRateMap rates { { QStringLiteral("a"), 20.0 }, { QStringLiteral("b"), 10.0 } };
    // Third case: 30 off 300 is 10 % of each line. Line a is 100 / 1.2 = 83.33 net, less 8.33,
    // leaving 75.00 with 15.00 VAT. Line b is 200 / 1.1 = 181.82, less 18.18, leaving 163.64 with
    // 16.36 VAT. The sums are matrah 238.64 and VAT 31.36, and the payable 270.00 equals 300 - 30,
    // as a customer who was quoted VAT-included prices expects.
    const Case cases[] = {
        { "2 x 60 with VAT", { item("a", "Süt", 2, "adet", 60) }, 0, true,
            { "100.00", "100.00", "0.00", "20.00", "120.00" },
            { "100.00", "0.00", "100.00", "20.00" } },
        { "2 x 60 without VAT", { item("a", "Süt", 2, "adet", 60) }, 0, false,
            { "120.00", "120.00", "0.00", "24.00", "144.00" },
            { "120.00", "0.00", "120.00", "24.00" } },
        { "30 off 100 and 200 with VAT",
            { item("a", "Peynir", 1, "adet", 100), item("b", "Zeytin", 2, "kg", 100) }, 30, true,
            { "238.64", "265.15", "26.51", "31.36", "270.00" },
            { "83.33", "8.33", "75.00", "15.00", "181.82", "18.18", "163.64", "16.36" } },
        { "30 off 100 and 200 without VAT",
            { item("a", "Peynir", 1, "adet", 100), item("b", "Zeytin", 2, "kg", 100) }, 30, false,
            { "270.00", "300.00", "30.00", "36.00", "306.00" },
            { "100.00", "10.00", "90.00", "18.00", "200.00", "20.00", "180.00", "18.00" } },
        { "discount over items of total 0",
            { item("a", "Numune", 3, "adet", 0), item("c", "Hediye", 1, "adet", 0) }, 5, true,
            { "0.00", "0.00", "0.00", "0.00", "0.00" },
            { "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const EArsivDraft draft = draftOf(entryOf(c.items, c.discount), rates, c.inclusive);
        QStringList amounts;
        // Appends four texts per line in the order of lineAmounts, so a case with two lines
        // compares eight.
        for (const EArsivLine &l : draft.lines)
            amounts << fixedN(l.price, 2) << fixedN(l.discount, 2) << fixedN(l.amount, 2)
                    << fixedN(l.vat, 2);
        EXPECT_EQ(amounts, c.lineAmounts);
        const db::OrderedJsonObject json = eArsivDraftJson(draft);
        const auto text
            = [&json](const char *key) { return json.value(QString::fromLatin1(key)).toString(); };
        EXPECT_EQ(text("matrah"), QString::fromLatin1(c.totals.matrah));
        EXPECT_EQ(text("malhizmetToplamTutari"), QString::fromLatin1(c.totals.price));
        EXPECT_EQ(text("toplamIskonto"), QString::fromLatin1(c.totals.discount));
        // The VAT total goes out under two keys, and so does the payable amount below; each pair
        // must agree.
        EXPECT_EQ(text("hesaplanankdv"), QString::fromLatin1(c.totals.vat));
        EXPECT_EQ(text("vergilerToplami"), QString::fromLatin1(c.totals.vat));
        EXPECT_EQ(text("vergilerDahilToplamTutar"), QString::fromLatin1(c.totals.payable));
        EXPECT_EQ(text("odenecekTutar"), QString::fromLatin1(c.totals.payable));
    }
    // An item missing from the rate map is invoiced at 20 %.
    const EArsivDraft draft = draftOf(entryOf({ item("z", "Su", 1, "adet", 12) }), rates, true);
    EXPECT_EQ(draft.lines.first().vatRate, 20.0);
    // 12 / 1.2 = 10, so the default rate is used for the net price and not just reported.
    EXPECT_EQ(fixedN(draft.lines.first().unitPriceNet, 4), QStringLiteral("10.0000"));
}

// The UUID belongs to the caller: the builder fills an empty optional and leaves a filled one
// alone, which lets a repeated attempt carry the same identity.
TEST(EArsivDraftUuid, OneOrderKeepsOneUuidAcrossBuilds)
{
    const EArsivOrderEntry entry = entryOf({ item("a", "Süt", 1, "adet", 5) });
    std::optional<QString> uuid;
    const EArsivDraft first
        = buildEArsivDraft(entry, {}, uuid, true, buildEArsivBuyer(entry), kIssued);
    ASSERT_TRUE(uuid.has_value());
    EXPECT_EQ(first.uuid, *uuid);
    // The standard text form has 36 characters with hyphens, and the digit at index 14 is the
    // version, 4 for a random UUID. Lower case is required too.
    EXPECT_EQ(uuid->size(), 36);
    EXPECT_EQ(*uuid, uuid->toLower());
    EXPECT_EQ(uuid->at(14), QLatin1Char('4'));
    // A minute later the time in the draft moves on while the UUID stays.
    const EArsivDraft second
        = buildEArsivDraft(entry, {}, uuid, true, buildEArsivBuyer(entry), kIssued.addSecs(60));
    EXPECT_EQ(second.uuid, first.uuid);
    EXPECT_EQ(eArsivDraftJson(second).value(QStringLiteral("saat")).toString(),
        QStringLiteral("14:08:09"));
    // Same order, new empty optional, different UUID: nothing is remembered by order id inside the
    // builder.
    std::optional<QString> other;
    buildEArsivDraft(entry, {}, other, true, buildEArsivBuyer(entry), kIssued);
    EXPECT_NE(*other, *uuid);
}

TEST(EArsivValidation, ProblemsInOrder)
{
    // The entry has no customer, so the buyer comes from the form alone. The empty rate map is
    // harmless, since missing items fall back to the default rate.
    const auto problemsOf = [](QVector<db::OrderItem> items, const EArsivBuyerForm &form) {
        const EArsivOrderEntry entry = entryOf(std::move(items));
        std::optional<QString> uuid;
        return validateInvoiceDraft(
            buildEArsivDraft(entry, {}, uuid, true, buildEArsivBuyer(entry, form), kIssued));
    };
    const QVector<db::OrderItem> one { item("a", "Süt", 1, "adet", 5) };
    // Address and city stay empty in every case, and the complete ones still have no problems, so
    // neither is required.
    const auto form = [](const char *tax, const char *title, const char *office) {
        return EArsivBuyerForm { QString::fromUtf8(tax), QString::fromUtf8(title),
            QString::fromUtf8(office), {}, {} };
    };
    struct Case
    {
        const char *label;
        QVector<db::OrderItem> items;
        EArsivBuyerForm form;
        QStringList problems;
    };
    // The digit count selects the rules. Ten digits need a title and a tax office; eleven need a
    // name, and the office is not asked for. An empty number passes because the buyer then gets
    // 11111111111. Letters are not stripped, so "12345678901a" fails as a whole. The lists are
    // compared in order, since that is the order the user reads them in.
    const Case cases[] = {
        { "complete person", one, form("", "Ali Kaya", ""), {} },
        { "complete company", one, form("1234567890", "Demir Ltd", "Konak"), {} },
        { "no lines and no name", {}, form("", "", ""),
            { QStringLiteral("Faturada kalem yok"), QStringLiteral("Alıcı adı boş") } },
        { "nine digits", one, form("123456789", "Ali Kaya", ""),
            { QStringLiteral("Vergi no 10, TC kimlik no 11 haneli olmalı") } },
        { "letters in the number", one, form("12345678901a", "Ali", ""),
            { QStringLiteral("Vergi no 10, TC kimlik no 11 haneli olmalı") } },
        { "company without title and office", one, form("1234567890", " ", " "),
            { QStringLiteral("Firma unvanı boş"), QStringLiteral("Vergi dairesi boş") } },
        { "company without office", one, form("1234567890", "Demir Ltd", ""),
            { QStringLiteral("Vergi dairesi boş") } },
        { "eleven digits without name", one, form("12345678901", "", "Konak"),
            { QStringLiteral("Alıcı adı boş") } },
        { "a line of quantity 0", { item("a", "Süt", 0, "adet", 5) }, form("", "Ali Kaya", ""),
            { QStringLiteral("Miktarı sıfır ya da eksi olan kalem var: Süt") } },
        { "a line of quantity below 0",
            { item("a", "Süt", 2, "adet", 5), item("b", "Un", -1, "adet", 5) },
            form("", "Ali Kaya", ""),
            { QStringLiteral("Miktarı sıfır ya da eksi olan kalem var: Un") } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(problemsOf(c.items, c.form), c.problems) << c.label;
    // The text has ten characters, so length cannot reject it. QChar::isDigit() accepts such
    // digits, which is why the check has to compare with '0' to '9'.
    EXPECT_FALSE(isValidTaxId(QStringLiteral("١٢٣٤٥٦٧٨٩٠"))); // Arabic-Indic digits are not ASCII
}

TEST(EArsivVatRates, ProductRatesAreMappedAndReadOnce)
{
    // Old rates move to their successors, 18 to 20 and 8 to 10, and a stored 0 is invoiced at 20.
    // Other rates pass unchanged, even 5, which is not among the usual ones.
    const QVector<std::pair<double, double>> mapping { { 18, 20 }, { 8, 10 }, { 0, 20 }, { 1, 1 },
        { 10, 10 }, { 20, 20 }, { 5, 5 } };
    for (const auto &[stored, invoiced] : mapping)
        EXPECT_EQ(invoiceVatRate(stored), invoiced) << stored;
    EXPECT_EQ(invoiceVatRate(std::nullopt), 20.0);

    // Records the lookups in order, to show that a product shared by several orders is read once.
    QStringList lookups;
    const auto taxRateOf = [&lookups](const QString &id) -> std::optional<double> {
        lookups << id;
        if (id == QLatin1String("p18"))
            return 18.0;
        if (id == QLatin1String("p1"))
            return 1.0;
        return std::nullopt;
    };
    // p18 occurs in both orders, item c has no product, and "missing" has an id that the lookup
    // does not know.
    const QVector<EArsivOrderEntry> entries {
        entryOf({ item("a", "X", 1, "adet", 1, QStringLiteral("p18")),
            item("b", "Y", 1, "adet", 1, QStringLiteral("p1")), item("c", "Z", 1, "adet", 1) }),
        entryOf({ item("d", "X", 1, "adet", 1, QStringLiteral("p18")),
            item("e", "Gone", 1, "adet", 1, QStringLiteral("missing")) }),
    };
    const QVector<VatRateMap> rates = vatRatesByProduct(entries, taxRateOf);
    ASSERT_EQ(rates.size(), 2);
    // One map per entry, in entry order. Items without a product or with an unknown one are still
    // listed, at 20, so callers find every item.
    EXPECT_EQ(rates[0], (VatRateMap { { "a", 20.0 }, { "b", 1.0 }, { "c", 20.0 } }));
    EXPECT_EQ(rates[1], (VatRateMap { { "d", 20.0 }, { "e", 20.0 } }));
    // Three lookups for five items: p18 is not asked for again in the second order, and item c
    // causes none.
    EXPECT_EQ(lookups, (QStringList { "p18", "p1", "missing" }));
}

TEST(EArsivVatRates, ReadsProductsOfAnyBusinessDeletedOrNot)
{
    // With foreign keys off, the product rows need no matching user or business.
    test::TestLedger ledger({ .foreignKeys = false });
    // `deleted` also puts the product in another business, so p1 fails both filters a product list
    // would usually apply. An old order must still get the rate of such a product.
    const auto addProduct = [&ledger](const char *id, double rate, bool deleted) {
        ledger.exec(
            QStringLiteral("INSERT INTO products (id, user_id, business_id, name, sale_price, "
                           "tax_rate, deleted_at) VALUES (?, 'u1', ?, 'P', 1, ?, ?)"),
            { QString::fromLatin1(id), QString::fromLatin1(deleted ? "b2" : "b1"), rate,
                deleted ? QVariant(qint64(1704067200)) : QVariant() });
    };
    addProduct("p8", 8, false);
    addProduct("p1", 1, true);
    const QVector<EArsivOrderEntry> entries { entryOf(
        { item("a", "X", 1, "adet", 1, QStringLiteral("p8")),
            item("b", "Y", 1, "adet", 1, QStringLiteral("p1")),
            item("c", "Z", 1, "adet", 1, QStringLiteral("nope")) }) };
    const Result<QVector<VatRateMap>> rates
        = test::awaitTask(vatRateByProduct(ledger.handle(), entries));
    // The streamed part is evaluated only when the assertion fails, so failure() is not called on
    // a successful result.
    ASSERT_TRUE(rates.isSuccess()) << rates.failure().message().toStdString() << " / "
                                   << rates.failure().cause().toString().toStdString();
    // The mapping applies to database values too: 8 becomes 10, 1 stays, and the id without a row
    // gives 20.
    EXPECT_EQ(rates.value().first(), (VatRateMap { { "a", 10.0 }, { "b", 1.0 }, { "c", 20.0 } }));
}

} // namespace
} // namespace kp
