#pragma once

// Renders one HTML document to PDF pages with Qt WebEngine, for the e-Arşiv screen's invoices.
// The document comes from the tax portal, so the render trusts nothing in it: JavaScript is off,
// and every request but the document itself is blocked (no remote images, fonts, styles or
// frames), in an off-the-record profile that keeps nothing on disk.
//
//   InvoicePdfRenderer { id: pdf; onFinished: (bytes, failure) => ... }
//   pdf.render(html)

#include <QByteArray>
#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QTemporaryDir;
class QWebEnginePage;
class QWebEngineProfile;

namespace kp {

class InvoiceRequestFilter;

class InvoicePdfRenderer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// A render is running; a second render() waits for nothing and is refused.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    explicit InvoicePdfRenderer(QObject *parent = nullptr);
    ~InvoicePdfRenderer() override;

    bool isBusy() const { return m_busy; }

    /// A4 portrait with 2 cm margins on every side, in points.
    static QPageLayout invoicePageLayout();
    /// Starts rendering the document on invoicePageLayout(); finished() gives the PDF bytes, or
    /// empty bytes and a failure code: "busy", "write_failed", "load_failed", "print_failed".
    Q_INVOKABLE void render(const QString &html);

Q_SIGNALS:
    void busyChanged();
    void finished(const QByteArray &pdf, const QString &failure);

private:
    void finish(const QByteArray &pdf, const QString &failure);

    std::unique_ptr<InvoiceRequestFilter> m_filter;
    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;
    std::unique_ptr<QTemporaryDir> m_folder;
    bool m_busy = false;
};

} // namespace kp
