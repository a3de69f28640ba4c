#pragma once

// Printing a finished PDF on the computer's printer through Qt Print Support: whether a printer
// is installed at all (the print action is offered only then), and the print job itself, shown
// first in the system's print dialog where the program has one. Screens reach it through
// instance(); tests install a fake that records the jobs.

#include "core/result.h"

#include <QByteArray>
#include <QString>

namespace kp {

class DocumentPrinter
{
public:
    virtual ~DocumentPrinter() = default;

    /// A printer is installed.
    virtual bool canPrint() const = 0;
    /// Prints every page of the PDF as one job of the name. Failures: "print_cancelled" when
    /// the user closed the dialog, "print_failed" with the reason.
    virtual Result<> printPdf(const QByteArray &pdf, const QString &jobName) = 0;

    /// The process-wide printer: the system's unless a test installed another.
    static DocumentPrinter &instance();
    /// Installs a printer (tests); null goes back to the system's. Not owned.
    static void setInstance(DocumentPrinter *printer);
};

/// The system's printers through Qt Print Support; the pages are drawn from the PDF at the
/// printer's resolution.
class SystemDocumentPrinter : public DocumentPrinter
{
public:
    bool canPrint() const override;
    Result<> printPdf(const QByteArray &pdf, const QString &jobName) override;
};

} // namespace kp
