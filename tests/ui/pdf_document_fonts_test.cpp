// A document never changes the application's font database: its faces are registered at the
// start, before any window draws, and a document only looks them up, on the GUI thread or on a
// worker. A change of the database while a window draws drops the font engines the window's
// render thread is drawing with (the receipt crash inside FreeType).

#include "ui/pdf_document.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using namespace kp;

namespace {

Result<QByteArray> smallDocument()
{
    PdfDocument doc(PdfDocument::a5());
    doc.text(QStringLiteral("Ayşe’nin Bakkalı · ₺1.250,00"), doc.boldFont(14));
    doc.table({ QStringLiteral("Ürün"), QStringLiteral("Tutar") },
        { { QStringLiteral("Çay 1 kg"), QStringLiteral("₺240,00") } },
        { Qt::AlignLeft, Qt::AlignRight });
    doc.signature();
    return doc.finish();
}

} // namespace

TEST(PdfDocumentFonts, DocumentsOnAnyThreadLeaveTheFontDatabaseAsTheStartLeftIt)
{
    // The program's start (the app module's) has registered every face already.
    const QStringList families = QFontDatabase::families();
    ASSERT_TRUE(families.contains(QStringLiteral("Roboto")));
    QSignalSpy changes(qGuiApp, &QGuiApplication::fontDatabaseChanged);

    struct Case
    {
        const char *where;
        std::function<Result<QByteArray>()> make;
    };
    const Case cases[] = {
        { "GUI thread", [] { return smallDocument(); } },
        { "worker thread", [] { return QtConcurrent::run(&smallDocument).result(); } },
        { "GUI thread again", [] { return smallDocument(); } },
    };
    for (const Case &c : cases) {
        const Result<QByteArray> pdf = c.make();
        ASSERT_TRUE(pdf.isSuccess()) << c.where << ": " << pdf.failure().message().toStdString();
        EXPECT_TRUE(pdf.value().contains("Roboto")) << c.where << ": the face is embedded";
        QCoreApplication::processEvents();
        EXPECT_EQ(changes.count(), 0) << c.where;
        EXPECT_EQ(QFontDatabase::families(), families) << c.where;
    }
}

TEST(PdfDocumentFonts, RegisteringAgainChangesNothing)
{
    QSignalSpy changes(qGuiApp, &QGuiApplication::fontDatabaseChanged);
    PdfDocument::registerFonts();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 0);
}
