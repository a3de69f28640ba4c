// The invoice PDF from the portal's pages, rendered by Qt WebEngine as the e-Arşiv screen does
// (the QML module Kalvoren.EInvoiceWeb): one A4 page per invoice with 2 cm margins, the pages'
// scripts not run and their remote content not loaded. Read back with poppler's tools; with
// KP_SCREENSHOT_DIR set the pages are also saved as PNG for a person to look at.

#include "features/einvoice/earsiv_rows.h"
#include "stand_in_portal.h"

#include "support/qml_harness.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace kp {
namespace {

QString invoicePage(const QString &number, const QString &buyer, quint16 remotePort)
{
    return QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style type=\"text/css\">"
        "h1{color:#1d4ed8;font-family:sans-serif} td{border:1px solid #999;padding:4px}</style>"
        "</head><body class=\"fatura\"><h1>e-Arşiv Fatura %1</h1><p>Sayın %2</p>"
        "<p id=\"betik\">Betik çalışmadı</p>"
        "<script>document.getElementById('betik').textContent='BETIK CALISTI';</script>"
        "<img src=\"http://127.0.0.1:%3/iz.png\" alt=\"\">"
        "<table><tr><td>Un 25 kg</td><td>2</td><td>200,00 TL</td></tr></table></body></html>")
        .arg(number, buyer, QString::number(remotePort));
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << qPrintable(program);
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(InvoicePdf, TwoInvoicesGiveTwoA4PagesWithoutScriptsOrRemoteContent)
{
    test::allowWebEngineAsRootInTests();
    test::TempDir dir;
    test::QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("Item { property QtObject renderer: InvoicePdfRenderer {} }"),
        QStringLiteral("import Kalvoren.EInvoiceWeb\n")))
        << qPrintable(h.errors());
    QObject *renderer = h.root()->property("renderer").value<QObject *>();
    ASSERT_NE(renderer, nullptr);
    QSignalSpy finished(renderer, SIGNAL(finished(QByteArray, QString)));
    // Where the pages' remote image points: a fetch would knock here.
    QTcpServer remote;
    ASSERT_TRUE(remote.listen(QHostAddress::LocalHost, 0));

    const QString html
        = joinInvoiceHtmlPages({ invoicePage(QStringLiteral("1"),
                                     QStringLiteral("Bakkal Ali Yılmaz"), remote.serverPort()),
            invoicePage(QStringLiteral("2"), QStringLiteral("Güneş Gıda Ltd. Şti."),
                remote.serverPort()) });
    QMetaObject::invokeMethod(renderer, "render", Q_ARG(QString, html));
    ASSERT_TRUE(h.waitFor([&] { return finished.count() == 1; }, 30000));
    const QByteArray pdf = finished.first().at(0).toByteArray();
    EXPECT_EQ(finished.first().at(1).toString(), QString());
    ASSERT_TRUE(pdf.startsWith("%PDF"));

    const QString path = dir.file(QStringLiteral("faturalar.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();

    const QString info = run(QStringLiteral("pdfinfo"), { path });
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))))
        << qPrintable(info);
    const QRegularExpressionMatch size
        = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    ASSERT_TRUE(size.hasMatch()) << qPrintable(info);
    EXPECT_NEAR(size.captured(1).toDouble(), 595.28, 1.0); // A4, as Chromium rounds it
    EXPECT_NEAR(size.captured(2).toDouble(), 841.89, 1.0);

    const QString pages = run(
        QStringLiteral("pdftotext"), { QStringLiteral("-layout"), path, QStringLiteral("-") });
    const QStringList perPage = pages.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(perPage.size(), 2);
    EXPECT_TRUE(perPage.at(0).contains(QStringLiteral("e-Arşiv Fatura 1")));
    EXPECT_TRUE(perPage.at(1).contains(QStringLiteral("e-Arşiv Fatura 2")));
    EXPECT_TRUE(pages.contains(QStringLiteral("Betik çalışmadı")));
    EXPECT_FALSE(pages.contains(QStringLiteral("BETIK CALISTI")));
    EXPECT_FALSE(remote.waitForNewConnection(0)) << "a page's remote image was fetched";

    // The text starts 2 cm (56.7 pt) from the page's left edge, plus the body's own 8 px (6 pt).
    const QString box = run(QStringLiteral("pdftotext"),
        { QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
            QStringLiteral("1"), path, QStringLiteral("-") });
    const QRegularExpressionMatch first
        = QRegularExpression(QStringLiteral("<word xMin=\"([0-9.]+)\"")).match(box);
    ASSERT_TRUE(first.hasMatch()) << qPrintable(box.left(400));
    EXPECT_NEAR(first.captured(1).toDouble(), 56.7 + 6.0, 2.0);

    const QString shots = qEnvironmentVariable("KP_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        run(QStringLiteral("pdftoppm"),
            { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), path,
                QDir(shots).filePath(QStringLiteral("earsiv_faturalar")) });
}

} // namespace
} // namespace kp
