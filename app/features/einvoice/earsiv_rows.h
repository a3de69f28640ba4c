#pragma once

// The e-Arşiv screen's rows and the rules that decide what it shows: each order's draft state,
// which rows may be sent or printed, the texts of the rows, the sign-in button and the summary,
// the stored invoice UUIDs and the joining of the portal's invoice pages into one document.
// Pure functions over the rows; the screen state holds the rows and runs the portal commands.

#include "features/einvoice/earsiv_draft.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace kp {

/// The state of one order's draft.
enum class EArsivDraftStatus {
    bekliyor, ///< not sent yet
    gonderiliyor, ///< being sent to the portal
    tamam, ///< created on the portal in this run
    hata, ///< the last attempt failed
    oncedenVar, ///< created in an earlier run (its UUID is stored)
};

struct EArsivDraftRow
{
    EArsivOrderEntry entry;
    VatRateMap vatRates;
    std::optional<QString> uuid;
    EArsivDraftStatus status = EArsivDraftStatus::bekliyor;
    std::optional<QString> error;
    bool selected = true;
};

/// The VAT rates the screen offers per line.
inline constexpr double kEArsivVatChoices[] = { 0, 1, 10, 20 };

/// What the rows are drafted with: the single order's form (only when the list holds exactly
/// one row) and whether the order prices include VAT.
struct EArsivDraftInputs
{
    std::optional<EArsivBuyerForm> form;
    bool pricesIncludeVat = true;
    QDateTime issuedAt;
};

/// The row's draft as shown now. The row's UUID is used when it has one; a draft for display
/// carries none, so showing a row never gives it a UUID.
EArsivDraft currentDraft(const EArsivDraftRow &row, const EArsivDraftInputs &inputs);
/// The draft to send: gives the row a UUID when it has none and keeps it in the row.
EArsivDraft draftToSend(EArsivDraftRow &row, const EArsivDraftInputs &inputs);

bool isEligible(const EArsivDraftRow &row, const EArsivDraftInputs &inputs);
bool isReady(const EArsivDraftRow &row);
bool isFailed(const EArsivDraftRow &row);
int countEligible(const QVector<EArsivDraftRow> &rows, const EArsivDraftInputs &inputs);
int countReady(const QVector<EArsivDraftRow> &rows);
int countFailed(const QVector<EArsivDraftRow> &rows);

/// The customer's name, or the order number when there is no customer or no name.
QString rowName(const EArsivDraftRow &row);
/// The state part of a list row's subtitle.
QString rowStateText(
    const EArsivDraftRow &row, const EArsivDraft &draft, const QStringList &problems);
/// "GİB'e giriş yap, {n} taslak oluştur", or the print-only label when n is 0.
QString signInLabel(int eligible);
/// "{r} taslak hazır", the failures, and the approval advice.
QString draftSummaryText(const QVector<EArsivDraftRow> &rows);
/// The five form fields filled from the first entry's customer.
EArsivBuyerForm initialBuyerForm(const EArsivOrderEntry &first);

/// The portal's invoice pages as one document, each on pages of its own.
QString joinInvoiceHtmlPages(const QStringList &pages);
/// "faturalar_" followed by the milliseconds since the Unix epoch.
QString invoiceDocumentName(const QDateTime &now);

/// The preference key of an order's invoice UUID.
QString invoiceUuidKey(const QString &orderId);
void rememberInvoiceUuid(const QString &orderId, const QString &uuid);
std::optional<QString> storedInvoiceUuid(const QString &orderId);

} // namespace kp
