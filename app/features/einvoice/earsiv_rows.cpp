/*
 * Turns loaded orders into what the e-Arşiv screen lists, counts and sends. The eligibility rule
 * and both draft functions work on a draft built afresh from a row and the shared inputs; of all
 * that is computed, only the UUID made by draftToSend stays in the row. The sign-in label depends
 * on the number of sendable rows, while the summary counts finished and failed rows by status
 * alone. The last functions wrap the portal's pages into one printable HTML document and keep an
 * order's UUID in the preferences, where a later run finds it again.
 */
#include "features/einvoice/earsiv_rows.h"

#include "core/preferences.h"
#include "core/translation_service.h"

#include <QRegularExpression>

#include <algorithm>

namespace kp {

namespace {

EArsivDraft draftWith(
    const EArsivDraftRow &row, const EArsivDraftInputs &inputs, std::optional<QString> &uuid)
{
    return buildEArsivDraft(row.entry, row.vatRates, uuid, inputs.pricesIncludeVat,
        buildEArsivBuyer(row.entry, inputs.form), inputs.issuedAt);
}

} // namespace

EArsivDraft currentDraft(const EArsivDraftRow &row, const EArsivDraftInputs &inputs)
{
    // buildEArsivDraft makes a new UUID when handed an empty one, so the dash stands in for a
    // missing UUID and is cleared again below. Working on a local copy also leaves the row
    // untouched.
    std::optional<QString> uuid = row.uuid.value_or(QStringLiteral("-"));
    EArsivDraft draft = draftWith(row, inputs, uuid);
    if (!row.uuid)
        draft.uuid.clear();
    return draft;
}

EArsivDraft draftToSend(EArsivDraftRow &row, const EArsivDraftInputs &inputs)
{
    // row.uuid goes in by reference: a UUID made here stays in the row, so a second attempt sends
    // the same one.
    return draftWith(row, inputs, row.uuid);
}

bool isEligible(const EArsivDraftRow &row, const EArsivDraftInputs &inputs)
{
    // The cheap tests come first, so a draft is built only for a selected row that is waiting or
    // has failed. A failed row therefore counts again for the next attempt, while one being sent
    // or already created does not.
    return row.selected
        && (row.status == EArsivDraftStatus::bekliyor || row.status == EArsivDraftStatus::hata)
        && validateInvoiceDraft(currentDraft(row, inputs)).isEmpty();
}

bool isReady(const EArsivDraftRow &row)
{
    return row.status == EArsivDraftStatus::tamam || row.status == EArsivDraftStatus::oncedenVar;
}

bool isFailed(const EArsivDraftRow &row)
{
    return row.status == EArsivDraftStatus::hata;
}

int countEligible(const QVector<EArsivDraftRow> &rows, const EArsivDraftInputs &inputs)
{
    return int(std::count_if(
        rows.begin(), rows.end(), [&](const EArsivDraftRow &r) { return isEligible(r, inputs); }));
}

int countReady(const QVector<EArsivDraftRow> &rows)
{
    return int(std::count_if(rows.begin(), rows.end(), isReady));
}

int countFailed(const QVector<EArsivDraftRow> &rows)
{
    return int(std::count_if(rows.begin(), rows.end(), isFailed));
}

QString rowName(const EArsivDraftRow &row)
{
    const std::optional<db::Customer> &customer = row.entry.customer;
    if (customer && !customer->name.trimmed().isEmpty())
        return customer->name;
    return row.entry.order.orderNumber;
}

QString rowStateText(
    const EArsivDraftRow &row, const EArsivDraft &draft, const QStringList &problems)
{
    // The order of the tests matters: an existing draft is only printed, so its missing fields no
    // longer count, and problems outrank the end-consumer note.
    if (row.status == EArsivDraftStatus::oncedenVar)
        return translate(QStringLiteral("Taslağı zaten var — yalnız yazdırılır"));
    if (!problems.isEmpty())
        return translate(QStringLiteral("Bayi kartında eksik: "))
            + problems.join(QStringLiteral(", "));
    if (draft.buyer.taxId == QLatin1String(kEndConsumerTaxId))
        return translate(QStringLiteral("Vergi no yok — nihai tüketici olarak kesilir"));
    return translate(QStringLiteral("VKN ")) + draft.buyer.taxId;
}

QString signInLabel(int eligible)
{
    if (eligible >= 1)
        return translate(QStringLiteral("GİB'e giriş yap, {0} taslak oluştur"), { eligible });
    return translate(QStringLiteral("GİB'e giriş yap (yazdırmak için)"));
}

QString draftSummaryText(const QVector<EArsivDraftRow> &rows)
{
    QString text = translate(QStringLiteral("{0} taslak hazır"), { countReady(rows) });
    if (const int failed = countFailed(rows); failed > 0)
        text += translate(QStringLiteral(", {0} hata"), { failed });
    return text
        + translate(QStringLiteral(". GİB'de \"Belge İşlemleri → 5000/30000 TL Fatura "
                                   "Taslakları\"ndan hepsini seçip \"Onayla\" deyin (tek SMS). "
                                   "Sonra Yazdır'a basın."));
}

EArsivBuyerForm initialBuyerForm(const EArsivOrderEntry &first)
{
    EArsivBuyerForm form;
    if (!first.customer)
        return form;
    const db::Customer &c = *first.customer;
    // Keeps ASCII digits only, so a stored "123 456 78 90" fills the field as "1234567890".
    for (const QChar ch : c.taxNumber.value_or(QString())) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            form.taxNumber += ch;
    }
    form.title = buildEArsivBuyer(first).title;
    form.taxOffice = c.taxOffice.value_or(QString());
    form.address = c.address.value_or(QString());
    return form;
}

QString joinInvoiceHtmlPages(const QStringList &pages)
{
    // The lazy .*? ends a match at the nearest closing tag, so two style blocks stay two matches,
    // and the dot option lets a block span several lines.
    static const QRegularExpression styleBlock(QStringLiteral("<style\\b[^>]*>.*?</style\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression bodyOpen(
        QStringLiteral("<body\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bodyClose(
        QStringLiteral("</body\\s*>"), QRegularExpression::CaseInsensitiveOption);

    QStringList styles;
    // The first page's style blocks serve the whole document; from the later pages only the body
    // is used.
    if (!pages.isEmpty()) {
        auto it = styleBlock.globalMatch(pages.first());
        while (it.hasNext())
            styles << it.next().captured(0);
    }
    QString contents;
    for (const QString &page : pages) {
        QString content = page;
        const QRegularExpressionMatch open = bodyOpen.match(page);
        if (open.hasMatch()) {
            const qsizetype start = open.capturedEnd(0);
            // The last closing tag after the opening one ends the body. With none, end stays -1
            // and mid() takes the rest of the page. A page without an opening tag is used whole.
            qsizetype end = -1;
            auto closes = bodyClose.globalMatch(page, start);
            while (closes.hasNext())
                end = closes.next().capturedStart(0);
            content = page.mid(start, end < 0 ? -1 : end - start);
        }
        contents += QStringLiteral("<div class=\"kalvoren-sayfa\">") + content
            + QStringLiteral("</div>");
    }
    // The div of a page forces a break after it unless it is the last: three invoices give two
    // forced breaks.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">")
        + styles.join(QLatin1Char('\n'))
        + QStringLiteral("<style>.kalvoren-sayfa{page-break-after:always}"
                         ".kalvoren-sayfa:last-child{page-break-after:auto}</style></head><body>")
        + contents + QStringLiteral("</body></html>");
}

QString invoiceDocumentName(const QDateTime &now)
{
    return QStringLiteral("faturalar_") + QString::number(now.toMSecsSinceEpoch());
}

QString invoiceUuidKey(const QString &orderId)
{
    // Stored UUIDs are found by this exact key. With another prefix, orders drafted earlier would
    // load as not sent.
    return QStringLiteral("gib_fatura_ettn_") + orderId;
}

void rememberInvoiceUuid(const QString &orderId, const QString &uuid)
{
    Preferences::instance().setValue(invoiceUuidKey(orderId), uuid);
}

std::optional<QString> storedInvoiceUuid(const QString &orderId)
{
    const QString uuid = Preferences::instance().string(invoiceUuidKey(orderId));
    if (uuid.isEmpty())
        return std::nullopt;
    return uuid;
}

} // namespace kp
