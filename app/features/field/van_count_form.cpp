/*
 * Keeps the typed count texts apart from the stock lines, joined by the line's key. Typing goes
 * through setCount(), while a scanned code goes through m_codes and comes back later in
 * takeProduct(), which adds one to the same text. The texts become numbers only in counts(), so
 * half-typed input can stay in a field until then.
 */
#include "features/field/van_count_form.h"

#include "core/translation_service.h"
#include "features/field/van_day_texts.h"
#include "features/orders/order_texts.h"

#include <cmath>

namespace kp {

VanCountForm::VanCountForm(QObject *parent)
    : ScreenStateBase(parent)
    , m_codes(*this, [this](const std::optional<db::Product> &product) { takeProduct(product); })
{ }

void VanCountForm::setStock(const QVariantList &stock)
{
    m_stock = stock;
    // Any write of the stock, even of an equal list, starts the count afresh.
    m_texts.clear();
    emit stockChanged();
    ++m_revision;
    emit rowsChanged();
}

QVariantList VanCountForm::rows() const
{
    QVariantList out;
    for (const QVariant &v : m_stock) {
        const QVariantMap line = v.toMap();
        const QString key = line.value(QStringLiteral("key")).toString();
        const double remaining = line.value(QStringLiteral("remaining")).toDouble();
        out << QVariantMap { { QStringLiteral("key"), key },
            { QStringLiteral("name"), line.value(QStringLiteral("name")) },
            { QStringLiteral("expectedText"),
                translate(QStringLiteral("Olması gereken: {0} {1}"),
                    { formatShareQuantity(remaining),
                        translate(line.value(QStringLiteral("unit")).toString()) }) },
            { QStringLiteral("countText"), m_texts.value(key) },
            { QStringLiteral("shortOfStock"), remaining <= 0 } };
    }
    return out;
}

void VanCountForm::say(const QString &text, bool error)
{
    m_message = text;
    m_messageIsError = error;
    ++m_revision;
    emit rowsChanged();
}

void VanCountForm::setCount(const QString &key, const QString &text)
{
    // A key without a text reads as empty, so clearing an untouched field is no change either and
    // sends no signal.
    if (m_texts.value(key) == text)
        return;
    m_texts.insert(key, text);
    ++m_revision;
    emit rowsChanged();
}

void VanCountForm::scanCode(const QString &code)
{
    if (m_codes.push(code)) {
        ++m_revision;
        emit rowsChanged();
    }
}

// Runs once per scanned code. Every way out emits lookupFinished, after the message is set.
void VanCountForm::takeProduct(const std::optional<db::Product> &product)
{
    if (!product) {
        say(translate(QStringLiteral("Ürün bulunamadı. Önce Hızlı Ürün Ekle ile kaydedin.")), true);
        emit lookupFinished();
        return;
    }
    // The line in the product's own unit first, else any line of the product.
    QVariantMap chosen;
    for (const QVariant &v : m_stock) {
        const QVariantMap line = v.toMap();
        if (line.value(QStringLiteral("productId")).toString() != product->id)
            continue;
        // The product's first line is kept as the fallback. With lines in "koli" and then "adet"
        // and a product in "adet", the first is chosen, then replaced by the second.
        if (chosen.isEmpty() || line.value(QStringLiteral("unit")).toString() == product->unit)
            chosen = line;
        if (line.value(QStringLiteral("unit")).toString() == product->unit)
            break;
    }
    if (chosen.isEmpty()) {
        say(translate(QStringLiteral("{0} araçta yok"), { product->name }), true);
        emit lookupFinished();
        return;
    }
    const QString key = chosen.value(QStringLiteral("key")).toString();
    // An empty or unreadable text counts as 0, so the first read gives 1; a typed "1,5" gives 2.5.
    const double now = parseTypedQuantity(m_texts.value(key)).value_or(0) + 1;
    m_texts.insert(key, formatLoadQuantity(now));
    // say() also raises the revision and emits rowsChanged, which is what announces the new count.
    say(product->name + QStringLiteral(": ") + formatShareQuantity(now) + QLatin1Char(' ')
            + chosen.value(QStringLiteral("unit")).toString(),
        false);
    emit lookupFinished();
}

std::optional<VanCounts> VanCountForm::counts()
{
    VanCounts out;
    for (const QVariant &v : m_stock) {
        const QVariantMap line = v.toMap();
        const QString key = line.value(QStringLiteral("key")).toString();
        const QString text = m_texts.value(key);
        // Empty and 0 differ: an empty field leaves the line out, a typed 0 counts it as nothing
        // there.
        if (text.trimmed().isEmpty())
            continue;
        const std::optional<double> value = parseTypedQuantity(text);
        // The first bad field ends the whole count, so closing never gets a part of it. "-1"
        // parses as a number and is refused here.
        if (!value || *value < 0) {
            say(translate(QStringLiteral("{0}: sayım geçersiz"),
                    { line.value(QStringLiteral("name")).toString() }),
                true);
            return std::nullopt;
        }
        out.insert(key, *value);
    }
    return out;
}

} // namespace kp
