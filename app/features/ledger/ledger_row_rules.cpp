/*
 * Turns the raw type, status, amount and date of a sales row into labels, colour roles and signed
 * money text. The free functions hold the rules for kind, label, badge and amount, and the
 * LedgerRowViews methods of the same purpose forward to them, so C++ and QML callers get the same
 * answers. Only the chip label and the date text are worked out in the class itself. Nothing is
 * stored between calls.
 */
#include "features/ledger/ledger_row_rules.h"

#include "core/number_format.h"
#include "core/translation_service.h"

#include <QDateTime>

namespace kp {

QString ledgerRowKind(const QString &saleType, const QString &status)
{
    // Status is tested before type, so a cancelled credit sale answers "cancelled" and not
    // "credit".
    if (status == QLatin1String("cancelled"))
        return QStringLiteral("cancelled");
    if (saleType == QLatin1String("credit"))
        return QStringLiteral("credit");
    return QStringLiteral("other");
}

QString transactionKindLabel(const QString &saleType)
{
    const QString t = saleType.toLower();
    if (t == QLatin1String("credit"))
        return translate(QStringLiteral("Veresiye"));
    if (t == QLatin1String("payment"))
        return translate(QStringLiteral("Ödeme"));
    if (t == QLatin1String("cash"))
        return translate(QStringLiteral("Nakit Satış"));
    if (t == QLatin1String("sale"))
        return translate(QStringLiteral("Satış"));
    // The original value goes back rather than the lowercased copy, so an unknown "Refund" keeps
    // its capital.
    return saleType;
}

LedgerStatusBadge ledgerStatusBadge(const QString &status)
{
    const auto badge = [](const QString &text, const char *tone) {
        return LedgerStatusBadge { text, QString::fromLatin1(tone) };
    };
    if (status == QLatin1String("pending"))
        return badge(translate(QStringLiteral("Bekliyor")), "warning");
    if (status == QLatin1String("completed"))
        return badge(translate(QStringLiteral("Tamamlandı")), "success");
    // This word is translated with "durum" as a second argument, unlike the other badge texts.
    if (status == QLatin1String("cancelled"))
        return badge(translateAs(QStringLiteral("İptal"), QStringLiteral("durum")), "danger");
    return badge(translate(status), "neutral");
}

QString signedLedgerAmount(const QString &saleType, double totalAmount, const QString &currency)
{
    const QString sign
        = saleType == QLatin1String("credit") ? QStringLiteral("+") : QStringLiteral("-");
    return sign + formatMoney(totalAmount, currency);
}

QString LedgerRowViews::kind(const QString &saleType, const QString &status) const
{
    return ledgerRowKind(saleType, status);
}

QString LedgerRowViews::kindLabel(const QString &saleType, const QString &) const
{
    return transactionKindLabel(saleType);
}

LedgerStatusBadge LedgerRowViews::statusBadge(const QString &status, const QString &) const
{
    return ledgerStatusBadge(status);
}

QString LedgerRowViews::signedAmount(
    const QString &saleType, double totalAmount, const QString &currency, const QString &) const
{
    return signedLedgerAmount(saleType, totalAmount, currency);
}

QString LedgerRowViews::chipLabel(const QString &saleType, const QString &) const
{
    // Unlike kindLabel, this has just two outcomes, so a "cash" row also reads as "Ödeme" here.
    return saleType == QLatin1String("credit") ? translate(QStringLiteral("Veresiye"))
                                               : translate(QStringLiteral("Ödeme"));
}

QString LedgerRowViews::dateText(const QDateTime &saleDate, bool withTime) const
{
    // Conversion to local time comes before formatting and can change the day: 22:30 UTC on the
    // 4th shows as 01:30 on the 5th at UTC+3.
    return saleDate.toLocalTime().toString(
        withTime ? QStringLiteral("dd.MM.yyyy HH:mm") : QStringLiteral("dd.MM.yyyy"));
}

} // namespace kp
