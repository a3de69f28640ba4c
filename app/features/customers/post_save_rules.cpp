/*
 * Turns the fields of a just-saved record into the sheet's buttons, its summary lines, the route
 * behind an answer and a WhatsApp link. The two free functions depend only on their arguments and
 * the language. The state object keeps the sheet and currency and, through refresh(), pushes newly
 * computed rows into two list models it owns. The link is not stored: it is built from the current
 * fields when asked for.
 */
#include "features/customers/post_save_rules.h"

#include "core/language_change.h"

#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/customers/whatsapp_messages.h"

#include <cmath>

namespace kp {

namespace {

PostSaveButton button(const QString &label, const char *action, bool primary = false)
{
    return { label, QString::fromLatin1(action), primary };
}

// A missing key, a null and an empty string all count as absent. A number 0 counts as present, so
// a balance of 0 still gets its summary line.
bool present(const QVariantMap &m, const char *key)
{
    const QVariant v = m.value(QString::fromLatin1(key));
    return v.isValid() && !v.isNull()
        && !(v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

} // namespace

// At most one button is primary, and it comes first. With a customer, payment allowed and no other
// field, the result is odemeAl (primary), devam, musteriyiGor, kapat; with neither a customer nor
// addAnotherLabel it is kapat alone.
QVector<PostSaveButton> postSaveButtons(const QVariantMap &sheet)
{
    const bool hasCustomer = present(sheet, "customerId");
    const bool showPayment = sheet.value(QStringLiteral("showPaymentAction"), true).toBool();
    const QString continueLabel = present(sheet, "continueLabel")
        ? sheet.value(QStringLiteral("continueLabel")).toString()
        : translate(QStringLiteral("Aynı Müşteriye Devam"));
    const QString addAnother = sheet.value(QStringLiteral("addAnotherLabel")).toString();
    QVector<PostSaveButton> out;
    if (hasCustomer && showPayment)
        out.append(button(translate(QStringLiteral("Ödeme Al")), "odemeAl", true));
    else if (hasCustomer)
        out.append(button(continueLabel, "devam", true));
    else if (!addAnother.isEmpty())
        out.append(button(addAnother, "birDahaEkle", true));
    if (hasCustomer) {
        // Without the payment button, "devam" is already the primary one above, so it must not be
        // added twice.
        if (showPayment)
            out.append(button(continueLabel, "devam"));
        // The same two conditions as in whatsappUrl(), so the button is offered only when that
        // gives an address; keep them in step.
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

// The argument's shape depends on the route: "devam" passes a map with customerId and asOrder, the
// others the bare customer id.
std::optional<AfterSaveRoute> afterSaveRoute(
    const QString &action, const QString &customerId, bool asOrder)
{
    if (customerId.isEmpty())
        return std::nullopt;
    if (action == QLatin1String("odemeAl"))
        return AfterSaveRoute { QStringLiteral("/transactions/quick"), customerId };
    if (action == QLatin1String("devam"))
        return AfterSaveRoute { QStringLiteral("/transactions/add"),
            QVariantMap { { QStringLiteral("customerId"), customerId },
                { QStringLiteral("asOrder"), asOrder } } };
    if (action == QLatin1String("musteriyiGor"))
        return AfterSaveRoute { QStringLiteral("/customers/detail"), customerId };
    return std::nullopt;
}

PostSaveSheetState::PostSaveSheetState(QObject *parent)
    : QObject(parent)
    , m_buttons(new PostSaveButtonListModel(this))
    , m_summary(new PostSaveSummaryListModel(this))
{
    followLanguage(this);
    refresh();
}

void PostSaveSheetState::setSheet(const QVariantMap &sheet)
{
    if (sheet == m_sheet)
        return;
    // Stored before the signal, so a handler reads the new sheet; the models follow only in
    // refresh().
    m_sheet = sheet;
    emit sheetChanged();
    refresh();
}

void PostSaveSheetState::setCurrency(const QString &c)
{
    // Empty is replaced before the comparison, so clearing a currency that is already TRY signals
    // nothing.
    const QString currency = c.isEmpty() ? QStringLiteral("TRY") : c;
    if (currency == m_currency)
        return;
    m_currency = currency;
    emit currencyChanged();
    refresh();
}

void PostSaveSheetState::setBusinessName(const QString &n)
{
    if (n == m_businessName)
        return;
    // No refresh() here: neither list shows the business name, only whatsappUrl() reads it.
    m_businessName = n;
    emit businessNameChanged();
}

// Both models ignore rows equal to their own, so a currency change leaves the buttons untouched.
void PostSaveSheetState::refresh()
{
    m_buttons->setRows(postSaveButtons(m_sheet));
    m_summary->setRows(summaryLines());
}

QVector<PostSaveSummaryLine> PostSaveSheetState::summaryLines() const
{
    QVector<PostSaveSummaryLine> out;
    const QString name = m_sheet.value(QStringLiteral("customerName")).toString().trimmed();
    if (!name.isEmpty())
        out.append({ QString(), name, false });
    if (present(m_sheet, "amount"))
        out.append({ translate(QStringLiteral("İşlem tutarı")),
            formatMoney(m_sheet.value(QStringLiteral("amount")).toDouble(), m_currency), false });
    if (present(m_sheet, "newBalance"))
        out.append({ translate(QStringLiteral("Yeni bakiye")),
            formatMoney(m_sheet.value(QStringLiteral("newBalance")).toDouble(), m_currency),
            true });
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
    const QString business
        = m_businessName.isEmpty() ? QStringLiteral("Kalvoreniz") : m_businessName;
    // A newBalance of -150 is written as 150.
    const double amount = std::abs(m_sheet.value(QStringLiteral("newBalance")).toDouble());
    const QString currency = m_currency;
    const QString text = balanceReminderText(
        business, m_sheet.value(QStringLiteral("customerName")).toString(), 0,
        [currency](double x) { return formatMoney(x, currency); }, amount);
    return whatsappChatAddress(*digits, text);
}

} // namespace kp
