/*
 * Builds the texts around a team invitation from values the caller passes in, including the
 * current time, so the functions keep no state. teamInviteMessage() combines the other two
 * invitation helpers: the link and the validity text become lines of the message.
 */
#include "features/business/team_invite_text.h"

#include "core/translation_service.h"

#include <QLocale>
#include <QUrl>

namespace kp {

QString inviteValidityText(const QDateTime &expiresAt, const QDateTime &now)
{
    // Whole units are cut, not rounded: 26 hours give 1 day, 90 minutes give 1 hour, and 59
    // seconds give 0 minutes. The day test must come before the hour text, which would otherwise
    // take long periods too.
    const qint64 seconds = now.secsTo(expiresAt);
    if (seconds < 0)
        return translate(QStringLiteral("Süresi doldu"));
    const qint64 day = 24 * 3600;
    if (seconds >= day)
        return translate(QStringLiteral("{0} gün geçerli"), { seconds / day });
    if (seconds < 3600)
        return translate(QStringLiteral("{0} dakika geçerli"), { seconds / 60 });
    return translate(QStringLiteral("{0} saat geçerli"), { seconds / 3600 });
}

QString teamJoinLink(const QString &code)
{
    // Encoding keeps characters such as & or # in a code from ending the query value early.
    return QStringLiteral("https://") + kTeamJoinLinkHost
        + QStringLiteral("/kalvoren-plus/ekibe-katil?kod=")
        + QString::fromLatin1(QUrl::toPercentEncoding(code));
}

QString teamInviteMessage(
    const QString &businessName, const TeamInvite &invite, const QDateTime &now)
{
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    // The empty entries become blank lines after the join. The code stands alone on its line,
    // apart from the link, for a reader who types or copies it.
    const QStringList lines {
        translate(QStringLiteral("{0} işletmesine {1} olarak davet edildiniz."),
            { businessName, turkish.toLower(roleLabel(invite.role)) }),
        QString(),
        translate(QStringLiteral("Katılmak için: {0}"), { teamJoinLink(invite.code) }),
        QString(),
        translate(QStringLiteral("Bağlantı açılmazsa Kalvoren+ uygulamasını indirip Ayarlar → "
                                 "Ekibe Katıl bölümüne şu kodu girin:")),
        invite.code,
        QString(),
        translate(QStringLiteral("Katılım işletme sahibinin onayından sonra açılır.")),
        translate(QStringLiteral("Kod {0}."),
            { turkish.toLower(inviteValidityText(invite.expiresAt, now)) }),
    };
    return lines.join(QLatin1Char('\n'));
}

QStringList teamSetupSteps()
{
    return { translate(QStringLiteral("Ekip ekranında \"Kişi davet et\"e dokunup rolü seçin.")),
        translate(QStringLiteral("\"WhatsApp ile gönder\" deyip kodu personelinize yollayın.")),
        translate(QStringLiteral("Personeliniz uygulamayı indirip \"Patronumdan davet kodu "
                                 "aldım\" deyip kodu girer.")),
        translate(QStringLiteral(
            "Katılım talebi ekip ekranında görünür; \"Onayla\" deyince ekibe katılır.")) };
}

} // namespace kp
