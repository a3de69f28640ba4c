/*
 * Turns an order and its customer into an e-Arşiv invoice draft, checks the draft and writes it as
 * JSON. vatRatesByProduct settles a rate for each order item, buildEArsivBuyer makes the buyer
 * from a form or the customer record, and buildEArsivDraft computes the lines from the order, the
 * rates and that buyer. Totals are sums of the already rounded lines, so the printed figures add
 * up. Rounding goes through fixedN, which works on the exact decimal value of a double.
 * validateInvoiceDraft only reports problems; it neither changes the draft nor blocks the JSON
 * step.
 */
#include "features/einvoice/earsiv_draft.h"

#include "core/translation_service.h"
#include "database/record_statements.h"

#include <QRegularExpression>
#include <QUuid>

#include <charconv>
#include <cmath>
#include <string>

namespace kp {

using db::JsonArray;
using db::OrderedJsonObject;

namespace {

QString trimmedOr(const std::optional<QString> &text)
{
    return text ? *text : QString();
}

// Takes the last word as the surname and the rest as first names: "A B C" gives "A B" and "C". A
// single word goes to the first names with an empty surname, which still passes
// validateInvoiceDraft, as that asks only for first names.
void splitTitle(EArsivBuyer &buyer)
{
    const QStringList words = buyer.title.trimmed().split(
        QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.size() < 2) {
        buyer.firstNames = buyer.title.trimmed();
        buyer.surname.clear();
        return;
    }
    buyer.surname = words.last();
    buyer.firstNames = words.mid(0, words.size() - 1).join(QLatin1Char(' '));
}

} // namespace

// Writes x with exactly the given number of decimals, rounding halves away from zero by the value
// the double really holds. 0.125 is exact in binary and gives 0.13 at two places; 1.005 is stored
// slightly below and gives 1.00. decimals must lie between 0 and 1099, because the digit at that
// index of the expansion is read.
QString fixedN(double x, int decimals)
{
    // Infinity and NaN have no digits to cut, so they leave as Qt's text for them.
    if (!std::isfinite(x))
        return QString::number(x);
    // The exact decimal expansion of the double: a double has at most 1074 fractional binary
    // digits, so 1100 fractional decimal digits hold its value without any rounding.
    static thread_local std::string buffer(1600, '\0');
    // The sign is dropped here and put back at the end, so the carry below handles digits only.
    // The largest double has 309 whole digits; with the point and 1100 decimals that makes 1410
    // characters, which fit the buffer.
    const auto r = std::to_chars(
        buffer.data(), buffer.data() + buffer.size(), std::fabs(x), std::chars_format::fixed, 1100);
    std::string digits(buffer.data(), r.ptr);
    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string fraction = digits.substr(point + 1);
    // The expansion is exact, so the first dropped digit alone decides the rounding.
    const bool roundUp = fraction[std::size_t(decimals)] >= '5';
    std::string kept = whole + fraction.substr(0, std::size_t(decimals));
    if (roundUp) {
        // Adds one in the last place and carries through nines. 9.996 at two places keeps "999",
        // which turns into "000"; the loop runs off the front, a 1 is inserted and "1000" is later
        // split into 10.00.
        int i = int(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept[std::size_t(i)] == '9') {
                kept[std::size_t(i)] = '0';
            } else {
                ++kept[std::size_t(i)];
                break;
            }
        }
        if (i < 0) {
            kept.insert(kept.begin(), '1');
        }
    }
    // Counted from the end, because the carry may have made the whole part one digit longer.
    const std::size_t wholeLength = kept.size() - std::size_t(decimals);
    std::string text = kept.substr(0, wholeLength);
    if (decimals > 0)
        text += '.' + kept.substr(wholeLength);
    // Keeps a small negative from showing as minus zero: -0.001 at two places gives 0.00.
    const bool zero = kept.find_first_not_of('0') == std::string::npos;
    if (x < 0 && !zero)
        text.insert(text.begin(), '-');
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

double roundN(double x, int decimals)
{
    return fixedN(x, decimals).toDouble();
}

QString eArsivUnitCode(const QString &unit)
{
    static const QHash<QString, QString> codes = [] {
        QHash<QString, QString> map;
        const auto add = [&map](std::initializer_list<const char *> texts, const char *code) {
            for (const char *text : texts)
                map.insert(QString::fromUtf8(text), QString::fromLatin1(code));
        };
        // Texts in this table must be in lower case, since the lookup lowers the unit before
        // searching.
        add({ "kg", "kilo", "kilogram" }, "KGM");
        add({ "gr", "g", "gram" }, "GRM");
        add({ "lt", "l", "litre" }, "LTR");
        add({ "ml" }, "MLT");
        add({ "m", "metre" }, "MTR");
        add({ "m2", "m²" }, "MTK");
        add({ "m3", "m³" }, "MTQ");
        add({ "ton" }, "TNE");
        add({ "koli", "kutu", "kasa" }, "BX");
        add({ "paket" }, "PA");
        add({ "çift", "cift" }, "PR");
        add({ "düzine", "duzine" }, "DZN");
        add({ "set" }, "SET");
        return map;
    }();
    // " KG " finds "kg" after trimming and lowering. A unit that is not in the table, or an empty
    // one, gets C62.
    return codes.value(unit.trimmed().toLower(), QStringLiteral("C62"));
}

// Looks at length and characters only: 10 or 11 ASCII digits. A number with spaces or other
// separators fails.
bool isValidTaxId(const QString &taxId)
{
    if (taxId.size() != 10 && taxId.size() != 11)
        return false;
    for (const QChar ch : taxId) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    }
    return true;
}

// A form replaces the customer's data as a whole: a field left empty in it stays empty even if the
// customer record has a value. Only the phone comes from the customer in both cases.
EArsivBuyer buildEArsivBuyer(
    const EArsivOrderEntry &entry, const std::optional<EArsivBuyerForm> &form)
{
    const std::optional<db::Customer> &customer = entry.customer;
    EArsivBuyer buyer;
    buyer.phone = customer ? trimmedOr(customer->phone) : QString();
    if (form) {
        buyer.taxId = form->taxNumber.trimmed();
        if (buyer.taxId.isEmpty())
            buyer.taxId = QString::fromLatin1(kEndConsumerTaxId);
        buyer.title = form->title.trimmed();
        buyer.taxOffice = form->taxOffice.trimmed();
        buyer.address = form->address.trimmed();
        buyer.city = form->city.trimmed();
        splitTitle(buyer);
        return buyer;
    }
    if (customer) {
        const QString taxNumber = trimmedOr(customer->taxNumber);
        // Keeps the digits only, so a stored "123 456 78 90" becomes 1234567890. The form's number
        // above is merely trimmed, so separators typed there reach validateInvoiceDraft and are
        // reported.
        for (const QChar ch : taxNumber) {
            if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
                buyer.taxId += ch;
        }
        // Trimmed before the test, so a company name of blanks does not win over the customer's
        // name.
        const QString company = trimmedOr(customer->companyName).trimmed();
        buyer.title = company.isEmpty() ? customer->name : company;
        buyer.taxOffice = trimmedOr(customer->taxOffice);
        buyer.address = trimmedOr(customer->address);
    }
    if (buyer.taxId.isEmpty())
        buyer.taxId = QString::fromLatin1(kEndConsumerTaxId);
    splitTitle(buyer);
    return buyer;
}

EArsivDraft buildEArsivDraft(const EArsivOrderEntry &entry, const VatRateMap &rates,
    std::optional<QString> &uuid, bool pricesIncludeVat, const EArsivBuyer &buyer,
    const QDateTime &issuedAt)
{
    // The caller's uuid is filled in when missing, so building again with the same variable keeps
    // the same invoice id.
    if (!uuid || uuid->isEmpty())
        uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    EArsivDraft draft;
    draft.uuid = *uuid;
    draft.issuedAt = issuedAt;
    draft.buyer = buyer;
    draft.orderNumber = entry.order.orderNumber;

    double itemsTotal = 0;
    for (const db::OrderItem &item : entry.items)
        itemsTotal += item.totalAmount;
    const double orderDiscount = entry.order.discountAmount;
    for (const db::OrderItem &item : entry.items) {
        // Spreads the order discount by each item's part of the total: items of 100 and 300 with a
        // discount of 40 get 10 and 30. A total of zero gives no share, which avoids dividing by
        // zero.
        const double share = itemsTotal != 0 ? item.totalAmount * orderDiscount / itemsTotal : 0;
        const double rate = rates.value(item.id, 20.0);
        // Takes the VAT out of prices that include it. At 20 percent the divisor is 1.2: a unit
        // price of 120, quantity 2 and a discount share of 24 give price 200, discount 20, amount
        // 180 and VAT 36.
        const double divisor = pricesIncludeVat ? rate / 100 + 1 : 1;
        EArsivLine line;
        line.name = item.productName;
        line.quantity = item.quantity;
        line.unitCode = eArsivUnitCode(item.unit);
        line.unitPriceNet = roundN(item.unitPrice / divisor, 4);
        // Computed from the original price, not from the rounded unitPriceNet, so that the
        // rounding is not multiplied by the quantity. For 1000 units at 10 with 20 percent
        // included, this gives 8333.33, while 1000 times 8.3333 would give 8333.30.
        line.price = roundN(item.unitPrice * item.quantity / divisor, 2);
        line.discount = roundN(share / divisor, 2);
        // Uses the two rounded figures, so price minus discount equals the amount as printed;
        // rounding again removes the binary remainder of the subtraction.
        line.amount = roundN(line.price - line.discount, 2);
        line.vatRate = rate;
        line.vat = roundN(line.amount * rate / 100, 2);
        draft.lines << line;
    }
    return draft;
}

// Collects the problems instead of stopping at the first; an empty list means that none of these
// checks failed.
QStringList validateInvoiceDraft(const EArsivDraft &draft)
{
    QStringList problems;
    if (draft.lines.isEmpty())
        problems << translate(QStringLiteral("Faturada kalem yok"));
    // A line of no quantity (or less) is no sale: the portal would take it as a refund.
    for (const EArsivLine &line : draft.lines)
        if (!std::isfinite(line.quantity) || !(line.quantity > 0)) {
            problems << translate(
                QStringLiteral("Miktarı sıfır ya da eksi olan kalem var: {0}"), { line.name });
            // One such line is enough: only the first is named, so the message is not repeated for
            // each.
            break;
        }
    const EArsivBuyer &buyer = draft.buyer;
    if (!isValidTaxId(buyer.taxId))
        problems << translate(QStringLiteral("Vergi no 10, TC kimlik no 11 haneli olmalı"));
    // Ten digits mean a company, which needs a title and a tax office. Any other length is checked
    // as a person, so a number of the wrong length can bring both the number message and the
    // missing name message.
    if (buyer.taxId.size() == 10) {
        if (buyer.title.trimmed().isEmpty())
            problems << translate(QStringLiteral("Firma unvanı boş"));
        if (buyer.taxOffice.trimmed().isEmpty())
            problems << translate(QStringLiteral("Vergi dairesi boş"));
    } else if (buyer.firstNames.trimmed().isEmpty()) {
        problems << translate(QStringLiteral("Alıcı adı boş"));
    }
    return problems;
}

OrderedJsonObject eArsivLineJson(const EArsivLine &line)
{
    OrderedJsonObject o;
    o.insert(QStringLiteral("malHizmet"), line.name);
    o.insert(QStringLiteral("miktar"), line.quantity);
    o.insert(QStringLiteral("birim"), line.unitCode);
    // Money is written as text with fixed decimals, so 5 becomes "5.00" in a price; quantity and
    // VAT rate stay numbers.
    o.insert(QStringLiteral("birimFiyat"), fixedN(line.unitPriceNet, 4));
    o.insert(QStringLiteral("fiyat"), fixedN(line.price, 2));
    // The discount is stated as an amount in the next field, so the rate stays 0.
    o.insert(QStringLiteral("iskontoOrani"), 0);
    o.insert(QStringLiteral("iskontoTutari"), fixedN(line.discount, 2));
    o.insert(QStringLiteral("iskontoNedeni"), QString());
    o.insert(QStringLiteral("malHizmetTutari"), fixedN(line.amount, 2));
    o.insert(QStringLiteral("kdvOrani"), line.vatRate);
    o.insert(QStringLiteral("kdvTutari"), fixedN(line.vat, 2));
    o.insert(QStringLiteral("vergininKdvTutari"), "0");
    o.insert(QStringLiteral("ozelMatrahTutari"), "0");
    return o;
}

EArsivTotals eArsivDraftTotals(const EArsivDraft &draft)
{
    EArsivTotals t;
    for (const EArsivLine &line : draft.lines) {
        t.taxable += line.amount;
        t.price += line.price;
        t.discount += line.discount;
        t.vat += line.vat;
    }
    // Adding doubles leaves small binary errors (0.1 + 0.2 is slightly above 0.3), which this
    // removes. The payable sum is then made from the rounded taxable and VAT totals, so it matches
    // the figures shown beside it.
    t.taxable = roundN(t.taxable, 2);
    t.price = roundN(t.price, 2);
    t.discount = roundN(t.discount, 2);
    t.vat = roundN(t.vat, 2);
    t.payable = roundN(t.taxable + t.vat, 2);
    return t;
}

OrderedJsonObject eArsivDraftJson(const EArsivDraft &draft)
{
    JsonArray lines;
    for (const EArsivLine &line : draft.lines)
        lines << eArsivLineJson(line);
    const EArsivTotals totals = eArsivDraftTotals(draft);
    const double taxable = totals.taxable, priceTotal = totals.price;
    const double discountTotal = totals.discount, vatTotal = totals.vat;
    const double payable = totals.payable;

    const EArsivBuyer &b = draft.buyer;
    // The same ten-digit rule as in validateInvoiceDraft: a company fills the title and leaves
    // both name fields empty, a person the other way round.
    const bool company = b.taxId.size() == 10;
    const QString empty;
    const QString blank = QStringLiteral(" ");
    OrderedJsonObject o;
    // Keys are read as Latin-1, so they must stay plain ASCII.
    const auto put = [&o](const char *key, const db::JsonValue &value) {
        o.insert(QString::fromLatin1(key), value);
    };
    put("faturaUuid", draft.uuid);
    put("belgeNumarasi", empty);
    put("faturaTarihi", draft.issuedAt.toString(QStringLiteral("dd/MM/yyyy")));
    put("saat", draft.issuedAt.toString(QStringLiteral("HH:mm:ss")));
    put("paraBirimi", "TRY");
    put("dovzTLkur", "0");
    put("faturaTipi", "SATIS");
    put("hangiTip", "5000/30000");
    put("vknTckn", b.taxId);
    put("aliciUnvan", company ? b.title : empty);
    put("aliciAdi", company ? empty : b.firstNames);
    put("aliciSoyadi", company ? empty : b.surname);
    put("binaAdi", empty);
    put("binaNo", empty);
    put("kapiNo", empty);
    put("kasabaKoy", empty);
    put("vergiDairesi", b.taxOffice);
    put("ulke", QStringLiteral("Türkiye"));
    put("bulvarcaddesokak", b.address);
    put("mahalleSemtIlce", b.district);
    // An empty city goes out as a single space, not as an empty text.
    put("sehir", b.city.isEmpty() ? blank : b.city);
    put("postaKodu", empty);
    put("tel", b.phone);
    put("fax", empty);
    put("eposta", empty);
    put("websitesi", empty);
    put("iadeTable", JsonArray());
    put("ozelMatrahTutari", "0");
    put("ozelMatrahOrani", 0);
    put("ozelMatrahVergiTutari", "0");
    put("vergiCesidi", blank);
    put("malHizmetTable", lines);
    put("tip", QStringLiteral("İskonto"));
    put("matrah", fixedN(taxable, 2));
    put("malhizmetToplamTutari", fixedN(priceTotal, 2));
    put("toplamIskonto", fixedN(discountTotal, 2));
    // The lines carry no tax but VAT, so this field and the sum of taxes below get the same
    // figure.
    put("hesaplanankdv", fixedN(vatTotal, 2));
    put("vergilerToplami", fixedN(vatTotal, 2));
    put("vergilerDahilToplamTutar", fixedN(payable, 2));
    put("odenecekTutar", fixedN(payable, 2));
    put("not", draft.note);
    put("siparisNumarasi", draft.orderNumber);
    put("siparisTarihi", empty);
    put("irsaliyeNumarasi", empty);
    put("irsaliyeTarihi", empty);
    put("fisNo", empty);
    put("fisTarihi", empty);
    put("fisSaati", blank);
    put("fisTipi", blank);
    put("zRaporNo", empty);
    put("okcSeriNo", empty);
    return o;
}

// Maps a product's rate to the one on the invoice: none, 0 and 18 become 20, and 8 becomes 10. Any
// other rate, such as 1, passes unchanged.
double invoiceVatRate(std::optional<double> productTaxRate)
{
    if (!productTaxRate)
        return 20;
    const double rate = *productTaxRate;
    if (rate == 0 || rate == 18)
        return 20;
    if (rate == 8)
        return 10;
    return rate;
}

// The result has one map per entry at the same index, keyed by item id, ready for
// buildEArsivDraft. The order must not be changed, as nothing else ties a map to its entry.
QVector<VatRateMap> vatRatesByProduct(const QVector<EArsivOrderEntry> &entries,
    const std::function<std::optional<double>(const QString &productId)> &taxRateOf)
{
    // Shared by all entries, so taxRateOf is asked once per product even if many orders contain
    // it. It holds the converted rate, not the product's own.
    QHash<QString, double> cache;
    QVector<VatRateMap> out;
    out.reserve(entries.size());
    for (const EArsivOrderEntry &entry : entries) {
        VatRateMap rates;
        for (const db::OrderItem &item : entry.items) {
            // An item without a product has nothing to look up and takes 20, the same rate
            // invoiceVatRate gives when none is known.
            if (!item.productId || item.productId->isEmpty()) {
                rates.insert(item.id, 20);
                continue;
            }
            const QString &productId = *item.productId;
            auto cached = cache.constFind(productId);
            if (cached == cache.constEnd())
                cached = cache.insert(productId, invoiceVatRate(taxRateOf(productId)));
            rates.insert(item.id, *cached);
        }
        out << rates;
    }
    return out;
}

QCoro::Task<Result<QVector<VatRateMap>>> vatRateByProduct(
    const db::DatabaseHandle &database, QVector<EArsivOrderEntry> entries)
{
    // The entries are moved into the job, so it owns them however long it waits and whatever the
    // caller does with its list meanwhile.
    auto job = [entries = std::move(entries)](db::SqliteConnection &c) {
        return vatRatesByProduct(entries, [&c](const QString &productId) -> std::optional<double> {
            const std::optional<db::Product> product
                = db::findRecordById<db::Product>(c, productId);
            // A product that is not found gives no rate, which invoiceVatRate turns into 20
            // instead of failing the whole read.
            if (!product)
                return std::nullopt;
            return product->taxRate;
        });
    };
    auto task = database.job(std::move(job),
        { AppFailure(translate(QStringLiteral("KDV oranları okunamadı")),
            QStringLiteral("vat_rates_failed")) });
    co_return co_await task;
}

} // namespace kp
