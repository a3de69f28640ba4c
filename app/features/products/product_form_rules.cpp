/*
 * Turns the text typed into product fields into error messages or numbers, and holds the fixed
 * unit and VAT choices. The validate functions return an empty string for accepted text, and the
 * read functions give the value to store. Both sides go through the same parsers, readMoneyInput
 * for amounts and wholeNumber for case sizes, so a check and a later read agree. Apart from the
 * constant tables and pattern built on first use, nothing is kept between calls.
 */
#include "features/products/product_form_rules.h"

#include "core/money_input_rules.h"
#include "core/translation_service.h"
#include "features/customers/customer_form_rules.h"

#include <QRegularExpression>

#include <cmath>

namespace kp {

const QList<FormChoice> &productUnitChoices()
{
    static const QList<FormChoice> choices {
        { QStringLiteral("adet"), QStringLiteral("Adet") },
        { QStringLiteral("kg"), QStringLiteral("Kilogram (kg)") },
        { QStringLiteral("gr"), QStringLiteral("Gram (gr)") },
        { QStringLiteral("lt"), QStringLiteral("Litre (lt)") },
        { QStringLiteral("ml"), QStringLiteral("Mililitre (ml)") },
        { QStringLiteral("mt"), QStringLiteral("Metre (mt)") },
        { QStringLiteral("cm"), QStringLiteral("Santimetre (cm)") },
        { QStringLiteral("paket"), QStringLiteral("Paket") },
        { QStringLiteral("kutu"), QStringLiteral("Kutu") },
        { QStringLiteral("koli"), QStringLiteral("Koli") },
        { QStringLiteral("torba"), QStringLiteral("Torba") },
        { QStringLiteral("çuval"), QStringLiteral("Çuval") },
        { QStringLiteral("şişe"), QStringLiteral("Şişe") },
        { QStringLiteral("demet"), QStringLiteral("Demet") },
    };
    return choices;
}

// Compares stored values exactly, not labels: "kg" passes, while "KG" and "Kilogram (kg)" do not.
bool isProductUnit(const QString &unit)
{
    for (const FormChoice &c : productUnitChoices())
        if (c.value == unit)
            return true;
    return false;
}

const QList<FormChoice> &vatRateChoices()
{
    static const QList<FormChoice> choices {
        { QStringLiteral("0"), QStringLiteral("%0") },
        { QStringLiteral("1"), QStringLiteral("%1") },
        { QStringLiteral("8"), QStringLiteral("%8") },
        { QStringLiteral("10"), QStringLiteral("%10") },
        { QStringLiteral("18"), QStringLiteral("%18") },
        { QStringLiteral("20"), QStringLiteral("%20") },
    };
    return choices;
}

std::optional<double> readPriceInput(const QString &text)
{
    return readMoneyInput(text);
}

QString priceFieldText(double amount)
{
    return moneyFieldText(amount);
}

QString validatePrice(const QString &text)
{
    if (text.isEmpty())
        return translate(QStringLiteral("Fiyat zorunludur"));
    // Runs before the parse so that a specific reason from the money rules wins over the general
    // message below.
    if (const QString refused = moneyInputError(text); !refused.isEmpty())
        return refused;
    const auto amount = readPriceInput(text);
    if (!amount)
        return translate(QStringLiteral("Geçerli bir fiyat girin"));
    if (*amount < 0)
        return translate(QStringLiteral("Fiyat negatif olamaz"));
    return {};
}

QString validatePositivePrice(const QString &text)
{
    const QString error = validatePrice(text);
    if (!error.isEmpty())
        return error;
    // Dereferencing needs no test of its own, since validatePrice has just read an amount from the
    // same text. The negated comparison refuses NaN as well as 0.
    if (!(*readPriceInput(text) > 0))
        return translate(QStringLiteral("Fiyat sıfırdan büyük olmalıdır"));
    return {};
}

namespace {
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    // The flag separates a typed "0" from a failed read: " 12 " gives 12, while "", "1.5" and
    // numbers beyond 64 bits give none.
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}
} // namespace

QString validateUnitsPerBox(const QString &text)
{
    // Unreadable text counts as 0 here, so it fails the same test as "0" or "-3".
    if (wholeNumber(text).value_or(0) < 1)
        return translate(QStringLiteral("En az 1 tam sayı girin"));
    return {};
}

qint64 readUnitsPerBox(const QString &text)
{
    // Unreadable text falls back to 1, and smaller numbers are raised to it, so the result can
    // serve as a divisor: "12" gives 12, "0" gives 1.
    const qint64 n = wholeNumber(text).value_or(1);
    return n < 1 ? 1 : n;
}

QString validateProductName(const QString &text)
{
    return requiredFieldMessage(text, translate(QStringLiteral("Ürün adı")));
}

double readStockInput(const QString &text)
{
    const auto amount = readMoneyInput(text);
    // Infinity and NaN become 0 too; a negative amount passes through unchanged.
    return amount && std::isfinite(*amount) ? *amount : 0.0;
}

QString scannedCodeError(const QString &trimmedCode)
{
    // The limit itself is allowed: 128 characters pass, 129 are refused. An empty code gives no
    // error here.
    if (trimmedCode.size() > kMaxScannedCodeLength || trimmedCode.contains(QLatin1Char('\r'))
        || trimmedCode.contains(QLatin1Char('\n')) || trimmedCode.contains(QLatin1Char('\t')))
        return translate(QStringLiteral("Her seferinde tek ürün barkodu okutun."));
    return {};
}

bool isCatalogueBarcode(const QString &text)
{
    // Only the digits 0 to 9 count, and the anchors demand that nothing else is present: 13 digits
    // match, 7 digits or "1234-5678" do not.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{8,14}$"));
    return pattern.match(text.trimmed()).hasMatch();
}

} // namespace kp
