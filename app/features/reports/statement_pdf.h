#pragma once

// The customer statement as an A4 document: the business and customer heading, the summary
// cards, the table of records with its column bar, a total bar, a page header on every page
// after the first (with the column bar only while the table still runs) and "Sayfa {0} / {1}"
// at every page's foot. Laid out in two passes: the first learns on which page the table ends
// and how many pages there are, the second writes the final bytes with both known.
//
//   StatementPdfBuilder builder(data, header, currency, now);
//   Result<QByteArray> pdf = builder.render();

#include "core/result.h"
#include "features/reports/statement_data.h"

#include "database/database_handle.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kp {

class PdfDocument;

/// Who the statement is from and for.
struct StatementHeader
{
    QString businessName {};
    std::optional<QString> businessPhone {};
    QString customerName {};
    std::optional<QString> customerPhone {};
};

/// The statement the preview asks for: the customer, the business it is sent from and the
/// options of the sheet.
struct StatementRequest
{
    QString customerId {};
    /// The business whose phone the heading shows (none: no phone).
    QString businessId {};
    /// "Kalvoren+" when the business has no name.
    QString businessName {};
    /// "TRY" when the business has none.
    QString currency {};
    StatementOptions options {};
};

/// The empty text for none; "Nakit", "Kart", "Havale / EFT" for the stored methods; any other
/// text as it is.
QString paymentMethodLabel(const QString &method);
/// The absolute value with `decimals` decimals, the whole part grouped by "." in threes, the
/// decimals after ","; "-" in front of a negative value.
QString formatGroupedNumber(double value, int decimals = 2);
/// A quantity: no decimals when whole, else up to three without trailing zeros ("1,5").
QString statementQuantityText(double quantity);
/// The trimmed name's first letter in capitals by the Turkish rule (i → İ, ı → I); "İ" for an
/// empty name.
QString initialLetter(const QString &name);
/// "dokum_" + the name with each run of other characters than ASCII letters, digits, "_" and
/// the Turkish letters made one "_" (runs of "_" collapsed) + "_" + yyyyMMdd + ".pdf".
QString statementFileName(const QString &customerName, const QDate &today);

class StatementPdfBuilder
{
public:
    StatementPdfBuilder(
        StatementData data, StatementHeader header, QString currency, QDateTime generatedAt);

    /// Both passes; the second pass's bytes. Failures are the PDF service's.
    Result<QByteArray> render();

    /// The page the table's last row landed on in the first pass; none before render().
    std::optional<int> tableEndPage() const { return m_tableEndPage; }

private:
    Result<QByteArray> pass();
    QString money(double amount) const;
    void title(PdfDocument &doc) const;
    void summary(PdfDocument &doc) const;
    void pageHeader(PdfDocument &doc, int page) const;
    void table(PdfDocument &doc);
    void totalBar(PdfDocument &doc) const;

    StatementData m_data;
    StatementHeader m_header;
    QString m_currency;
    QDateTime m_generatedAt;
    std::optional<int> m_tableEndPage;
    /// The page count of the first pass, for the footers of the second.
    int m_pageCount = 0;
};

/// A rendered statement and whom it is for.
struct StatementDocument
{
    QByteArray pdf {};
    QString customerName {};
    /// statementFileName of the customer on the day of the rendering.
    QString fileName {};
};

/// Reads the customer and its records, computes the statement and lays it out, off the UI
/// thread; each call reads the database anew. Failures: "customer_not_found", the reading's
/// "statement_read_failed", the PDF service's.
QCoro::Task<Result<StatementDocument>> renderStatementPdf(
    db::DatabaseHandle database, StatementRequest request, QDateTime now);

} // namespace kp
