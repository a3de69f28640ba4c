#include "features/customers/post_save_rules.h"

#include "features/customers/whatsapp_messages.h"
#include "core/translation_service.h"
#include "core/number_format.h"


#include <cmath>

namespace kp {

namespace {

QVariantMap button(const QString &label, const char *action, bool primary = false)
{
    return {{QStringLiteral("label"), label},
            {QStringLiteral("action"), QString::fromLatin1(action)},
            {QStringLiteral("primary"), primary}};
}

bool present(const QVariantMap &m, const char *key)
{
    const QVariant v = m.value(QString::fromLatin1(key));
    return v.isValid() && !v.isNull() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

} // namespace

QVariantList postSaveButtons(const QVariantMap &sheet)
{
    const bool hasCustomer = present(sheet, "customerId");
    const bool showPayment = sheet.value(QStringLiteral("showPaymentAction"), true).toBool();
    const QString continueLabel = present(sheet, "continueLabel")
        ? sheet.value(QStringLiteral("continueLabel")).toString()
        : translate(QStringLiteral("Aynı Müşteriye Devam"));
    const QString addAnother = sheet.value(QStringLiteral("addAnotherLabel")).toString();
    QVariantList out;
    if (hasCustomer && showPayment)
        out.append(button(translate(QStringLiteral("Ödeme Al")), "odemeAl", true));
    else if (hasCustomer)
        out.append(button(continueLabel, "devam", true));
    else if (!addAnother.isEmpty())
        out.append(button(addAnother, "birDahaEkle", true));
    if (hasCustomer) {
        if (showPayment)
            out.append(button(continueLabel, "devam"));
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
    if (customerId.isEmpty())
        return std::nullopt;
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
    emit changed();
}

void PostSaveSheetState::setCurrency(const QString &c)
{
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

QString PostSaveSheetState::whatsappUrl() const
{
    const auto digits = whatsappPhone(present(m_sheet, "phone")
                                          ? std::optional<QString>(m_sheet.value(QStringLiteral("phone")).toString())
                                          : std::nullopt);
    if (!digits || !present(m_sheet, "newBalance"))
        return {};
    // A customer in credit gets the same sentence with the amount as a positive number.
    const QString business = m_businessName.isEmpty() ? QStringLiteral("Kalvoreniz") : m_businessName;
    const double amount = std::abs(m_sheet.value(QStringLiteral("newBalance")).toDouble());
    const QString currency = m_currency;
    const QString text = balanceReminderText(business, m_sheet.value(QStringLiteral("customerName")).toString(),
                                             0, [currency](double x) { return formatMoney(x, currency); },
                                             amount);
    return whatsappChatAddress(*digits, text);
}

} // namespace kp
