/*
 * Prints a PDF held in memory by drawing each page as an image that fills the sheet. The
 * process-wide accessor hands out the installed replacement when there is one, else a system
 * printer. A job loads the document, sizes the paper, asks the user where widgets exist, then
 * paints page by page; any step that fails ends the job with a failure.
 */
#include "ui/document_printer.h"

#include "core/translation_service.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace kp {

namespace {

DocumentPrinter *&installed()
{
    // Not owned: whoever installs a printer keeps it alive until another, or null, takes its
    // place.
    static DocumentPrinter *printer = nullptr;
    return printer;
}

Result<> printFailure(const QString &reason)
{
    return Failure(AppFailure(translate(QStringLiteral("Yazdırılamadı: {0}"), { reason }),
        QStringLiteral("print_failed")));
}

} // namespace

DocumentPrinter &DocumentPrinter::instance()
{
    static SystemDocumentPrinter system;
    return installed() ? *installed() : system;
}

void DocumentPrinter::setInstance(DocumentPrinter *printer)
{
    installed() = printer;
}

bool SystemDocumentPrinter::canPrint() const
{
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

Result<> SystemDocumentPrinter::printPdf(const QByteArray &pdf, const QString &jobName)
{
    // The document reads through the buffer, and the buffer through these bytes, so they are
    // declared in this order and destroyed in reverse.
    QByteArray bytes = pdf;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // The page count is tested too, because page 0 supplies the paper size below.
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() == 0)
        return printFailure(translate(QStringLiteral("belge okunamadı")));

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(document.pagePointSize(0), QPageSize::Point));
    // The system's dialog where the program runs with widgets; else the default printer.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QPrintDialog dialog(&printer);
        dialog.setMinMax(1, document.pageCount());
        if (dialog.exec() != QDialog::Accepted)
            return Failure(AppFailure(translate(QStringLiteral("Yazdırma iptal edildi")),
                QStringLiteral("print_cancelled")));
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return printFailure(translate(QStringLiteral("yazıcı açılamadı")));
    // Full page mode puts the painter's origin at the paper's corner, so this rectangle covers the
    // whole sheet. A page of 595 by 842 points at 600 dpi gives about 4958 by 7017 pixels.
    const QRect paper = printer.pageLayout().fullRectPixels(printer.resolution());
    for (int page = 0; page < document.pageCount(); ++page) {
        // Starting the painter already opened the first sheet; three pages need two new ones.
        if (page > 0 && !printer.newPage())
            return printFailure(translate(QStringLiteral("sayfa gönderilemedi")));
        const QImage image = document.render(page, paper.size());
        if (image.isNull())
            return printFailure(translate(QStringLiteral("sayfa çizilemedi")));
        painter.drawImage(paper, image);
    }
    // Ended by hand because the painter's destructor could not report a failure.
    if (!painter.end())
        return printFailure(translate(QStringLiteral("yazıcı işi bitiremedi")));
    return Success();
}

} // namespace kp
