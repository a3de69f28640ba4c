#pragma once

// The shipping list ("sevk listesi"): an A4 PDF of one dealer order that travels with the
// goods. The business heading, dealer and order, the item table (its header row repeated on
// every page), discount, total, note, and on every page's foot the two signature lines and the
// closing line, so a page that comes loose still carries who delivered and who received.
//
//   Result<QByteArray> pdf = buildShippingListPdf(input, clock.now());
//   Result<QString> path = exportShippingListPdf(input, clock.now());

#include "core/result.h"
#include "features/orders/order_draft.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kp {

class DesktopFileSaver;

struct ShippingListInput
{
    std::optional<QString> businessAddress {};
    QString businessName {};
    std::optional<QString> businessPhone {};
    QString currency = QStringLiteral("TRY");
    /// The dealer's name, or the fixed word "Bayi".
    QString dealerName {};
    OrderWithItems order {};
};

/// The document's bytes; "Tarih" is the day of `now` in local time.
Result<QByteArray> buildShippingListPdf(const ShippingListInput &input, const QDateTime &now);
/// safeFileNamePart(dealer) + "_" + yyyyMMdd_HHmm (local) + ".pdf".
QString shippingListFileName(const QString &dealerName, const QDateTime &now);
/// Builds the list, saves it to the Desktop and reveals it; the saved file's path.
Result<QString> exportShippingListPdf(
    const ShippingListInput &input, const QDateTime &now, const DesktopFileSaver &saver);
/// The same, with the list laid out and written on a worker thread, so the window keeps
/// drawing; it is saved and revealed on the calling thread.
QCoro::Task<Result<QString>> exportShippingListPdfInBackground(
    ShippingListInput input, QDateTime now, std::shared_ptr<DesktopFileSaver> saver);

} // namespace kp
