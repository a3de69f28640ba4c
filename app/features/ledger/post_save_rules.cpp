/*
 * Works out what is shown after an entry is saved: the buttons, the route behind a button, the
 * summary rows and a WhatsApp message link. All of it is read from one loosely typed sheet map,
 * where present decides whether a value counts as given. postSaveButtons writes action strings and
 * afterSaveRoute matches the same strings, so they must change together. PostSaveSheetState holds
 * the sheet, currency and business name, and computes its summary and link afresh on each call.
 */
#include "features/ledger/post_save_rules.h"

#include "shared/translation_service.h"
#include "shared/utils/number_format.h"


#include <cmath>

namespace kp {

namespace {

// The label is text for the user, while action is a fixed identifier that must stay untranslated
// because afterSaveRoute compares it literally.
QVariantMap button(const QString &label, const char *action, bool primary = false)
{
    return {{QStringLiteral("label"), label},
            {QStringLiteral("action"), QString::fromLatin1(action)},
            {QStringLiteral("primary"), primary}};
}

bool present(const QVariantMap &m, const char *key)
{
    const QVariant v = m.value(QString::fromLatin1(key));
    // A missing key, a null and an empty string all count as absent, but a number 0 is present, so
    // a balance of zero is still shown. Strings need their own test because QVariant::isNull does
    // not report an empty one.
    return v.isValid() && !v.isNull() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

} // namespace

std::optional<QString> whatsappPhone(const std::optional<QString> &phone)
{
    if (!phone)
        return std::nullopt;
    QString digits;
    // Only ASCII digits survive, which drops the plus sign, spaces, brackets and dashes.
    for (QChar c : *phone)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    if (digits.isEmpty())
        return std::nullopt;
    // The double zero has to go before the single one: 00905550000000 becomes 905550000000 here,
    // whereas removing one zero first would leave 0905550000000.
    if (digits.startsWith(QLatin1String("00")))
        digits.remove(0, 2);
    if (digits.startsWith(u'0'))
        digits.remove(0, 1);
    // Ten digits are taken as a national number without its country code: 0555 000 00 00 loses its
    // zero, becomes 5550000000 and ends as 905550000000.
    if (digits.size() == 10)
        digits.prepend(QStringLiteral("90"));
    // Anything still under 12 digits gives no number; there is no upper limit.
    if (digits.size() < 12)
        return std::nullopt;
    return digits;
}

QString balanceReminderText(const QString &businessName, const QString &customerName,
                            int daysOverdue, const QString &formattedAmount)
{
    // From one day overdue the text says so and fills {2} with the days; at 0 or below it only
    // states the balance.
    const QString balance = daysOverdue < 1
        ? translate(QStringLiteral("{0} defterinde {1} tutarında bakiyeniz görünüyor."),
                    {businessName, formattedAmount})
        : translate(QStringLiteral("{0} defterinde {1} tutarında vadesi geçmiş bakiyeniz görünüyor "
                                   "({2} gün)."),
                    {businessName, formattedAmount, daysOverdue});
    // The empty strings become blank lines between greeting, balance and closing.
    const QStringList lines{translate(QStringLiteral("Merhaba {0},"), {customerName}), QString(), balance,
                            QString(),
                            translate(QStringLiteral("Uygun olduğunuzda beklerim. İyi çalışmalar."))};
    return lines.join(u'\n').trimmed();
}

QUrl whatsappChatUrl(const QString &digits, const QString &text)
{
    // The text is percent-encoded before it is joined, so an "&" or a line break in it stays
    // inside the text parameter. digits goes in as it is and should come from whatsappPhone.
    return QUrl::fromEncoded(QByteArray("https://wa.me/") + digits.toLatin1() + QByteArray("?text=")
                                 + QUrl::toPercentEncoding(text),
                             QUrl::StrictMode);
}

QVariantList postSaveButtons(const QVariantMap &sheet)
{
    const bool hasCustomer = present(sheet, "customerId");
    // A sheet without this key counts as wanting the payment button.
    const bool showPayment = sheet.value(QStringLiteral("showPaymentAction"), true).toBool();
    const QString continueLabel = present(sheet, "continueLabel")
        ? sheet.value(QStringLiteral("continueLabel")).toString()
        : translate(QStringLiteral("Aynı Müşteriye Devam"));
    const QString addAnother = sheet.value(QStringLiteral("addAnotherLabel")).toString();
    QVariantList out;
    // At most one button is primary, and it comes first. Without a customer and without an
    // addAnother label, the closing button is the only one.
    if (hasCustomer && showPayment)
        out.append(button(translate(QStringLiteral("Ödeme Al")), "odemeAl", true));
    else if (hasCustomer)
        out.append(button(continueLabel, "devam", true));
    else if (!addAnother.isEmpty())
        out.append(button(addAnother, "birDahaEkle", true));
    if (hasCustomer) {
        // Without the payment button, "devam" already stands first as the primary one, so it is
        // added here only when payment took that place.
        if (showPayment)
            out.append(button(continueLabel, "devam"));
        // These are the same two conditions whatsappUrl checks, so the button appears only when
        // there is a link to open.
        if (present(sheet, "newBalance")
            && whatsappPhone(present(sheet, "phone")
                                 ? std::optional<QString>(sheet.value(QStringLiteral("phone")).toString())
                                 : std::nullopt))
            out.append(button(translate(QStringLiteral("WhatsApp ile bildir")), "whatsapp"));
        if (!addAnother.isEmpty())
            out.append(button(addAnother, "birDahaEkle"));
        out.append(button(translate(QStringLiteral("Müşteriyi Gör")), "musteriyiGor"));
    }
    out.append(button(translate(QStringLiteral("Kapat")), "kapat"));
    return out;
}

std::optional<AfterSaveRoute> afterSaveRoute(const QString &action, const QString &customerId,
                                             bool asOrder)
{
    // Each route below needs a customer, so an empty id gives none, whatever the action.
    if (customerId.isEmpty())
        return std::nullopt;
    // Here and for "musteriyiGor" the argument is the bare id; only "devam" passes a map.
    if (action == QLatin1String("odemeAl"))
        return AfterSaveRoute{QStringLiteral("/transactions/quick"), customerId};
    if (action == QLatin1String("devam"))
        return AfterSaveRoute{QStringLiteral("/transactions/add"),
                              QVariantMap{{QStringLiteral("customerId"), customerId},
                                          {QStringLiteral("asOrder"), asOrder}}};
    if (action == QLatin1String("musteriyiGor"))
        return AfterSaveRoute{QStringLiteral("/customers/detail"), customerId};
    return std::nullopt;
}

void PostSaveSheetState::setSheet(const QVariantMap &sheet)
{
    m_sheet = sheet;
    // Sent even when the new sheet equals the old one; the other setters do the same.
    emit changed();
}

void PostSaveSheetState::setCurrency(const QString &c)
{
    // An empty currency falls back to TRY, so formatMoney is not handed an empty code.
    m_currency = c.isEmpty() ? QStringLiteral("TRY") : c;
    emit changed();
}

void PostSaveSheetState::setBusinessName(const QString &n)
{
    m_businessName = n;
    emit changed();
}

QVariantList PostSaveSheetState::summary() const
{
    QVariantList out;
    const QString name = m_sheet.value(QStringLiteral("customerName")).toString().trimmed();
    // The name row has an empty label, and a name of spaces only adds no row.
    if (!name.isEmpty())
        out.append(QVariantMap{{QStringLiteral("label"), QString()}, {QStringLiteral("value"), name}});
    if (present(m_sheet, "amount"))
        out.append(QVariantMap{
            {QStringLiteral("label"), translate(QStringLiteral("İşlem tutarı"))},
            {QStringLiteral("value"), formatMoney(m_sheet.value(QStringLiteral("amount")).toDouble(), m_currency)}});
    if (present(m_sheet, "newBalance"))
        out.append(QVariantMap{
            {QStringLiteral("label"), translate(QStringLiteral("Yeni bakiye"))},
            {QStringLiteral("value"),
             formatMoney(m_sheet.value(QStringLiteral("newBalance")).toDouble(), m_currency)},
            {QStringLiteral("emphasis"), true}});
    return out;
}

QUrl PostSaveSheetState::whatsappUrl() const
{
    const auto digits = whatsappPhone(present(m_sheet, "phone")
                                          ? std::optional<QString>(m_sheet.value(QStringLiteral("phone")).toString())
                                          : std::nullopt);
    if (!digits || !present(m_sheet, "newBalance"))
        return {};
    const QString business = m_businessName.isEmpty() ? QStringLiteral("Kalvoreniz") : m_businessName;
    // The message gives the amount without its sign, while the summary row keeps it: -250 is
    // formatted here as 250.
    const double amount = std::abs(m_sheet.value(QStringLiteral("newBalance")).toDouble());
    // The fixed 0 days picks the wording that does not mention an overdue balance.
    return whatsappChatUrl(*digits, balanceReminderText(business,
                                                        m_sheet.value(QStringLiteral("customerName")).toString(),
                                                        0, formatMoney(amount, m_currency)));
}

} // namespace kp
