/*
 * Writes the HTML to a private temporary file, loads that file into a web page made on first use,
 * and prints the loaded page to PDF. render() starts the chain, the page's loadFinished handler
 * asks for the print, and finish() ends it. m_busy spans that chain and admits one render at a
 * time. The filter has to know the file's address before the load starts, or the document itself
 * would be blocked.
 */
#include "invoice_pdf_renderer.h"

#include <QFile>
#include <QMarginsF>
#include <QMutex>
#include <QPageSize>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

namespace kp {

/// Lets through only the document being rendered; everything it would fetch is blocked.
class InvoiceRequestFilter : public QWebEngineUrlRequestInterceptor
{
public:
    void allowOnly(const QUrl &document)
    {
        QMutexLocker lock(&m_mutex);
        m_document = document;
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        // Called on Qt WebEngine's network thread.
        QMutexLocker lock(&m_mutex);
        // The match is exact, so allowOnly() must get the very address that is loaded; render()
        // uses one QUrl for both.
        if (info.requestUrl() == m_document)
            return;
        info.block(true);
    }

private:
    QMutex m_mutex;
    QUrl m_document;
};

namespace {

// 2 cm / 2.54 cm per inch * 72 points per inch = 56.69 points.
constexpr qreal kMarginPoints = 56.69; // 2 cm

} // namespace

InvoicePdfRenderer::InvoicePdfRenderer(QObject *parent)
    : QObject(parent)
    , m_filter(std::make_unique<InvoiceRequestFilter>())
{ }

InvoicePdfRenderer::~InvoicePdfRenderer()
{
    // The page goes before its profile, as Qt WebEngine requires.
    delete m_page;
    // m_filter is a member and is freed after this body, so the interceptor outlives the profile
    // that uses it.
    delete m_profile;
}

QPageLayout InvoicePdfRenderer::invoicePageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
        QMarginsF(kMarginPoints, kMarginPoints, kMarginPoints, kMarginPoints), QPageLayout::Point);
}

void InvoicePdfRenderer::render(const QString &html)
{
    if (m_busy) {
        Q_EMIT finished({}, QStringLiteral("busy"));
        return;
    }
    // Made once and kept for later renders, so loadFinished is connected once and a load is not
    // printed twice.
    if (!m_profile) {
        m_profile = new QWebEngineProfile(); // no storage name: off the record
        m_profile->setUrlRequestInterceptor(m_filter.get());
        m_page = new QWebEnginePage(m_profile);
        QWebEngineSettings *settings = m_page->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (!m_busy)
                return;
            if (!ok) {
                finish({}, QStringLiteral("load_failed"));
                return;
            }
            m_page->printToPdf(
                [this](const QByteArray &pdf) {
                    finish(pdf, pdf.isEmpty() ? QStringLiteral("print_failed") : QString());
                },
                invoicePageLayout());
        });
    }
    // The document goes through a private file rather than a data address, which Chromium
    // limits to 2 MB: a day's invoices together may be larger.
    m_folder = std::make_unique<QTemporaryDir>();
    QFile file(m_folder->filePath(QStringLiteral("faturalar.html")));
    // flush() belongs to the test because buffered bytes are written out only then, and a full
    // disk would otherwise go unnoticed.
    if (!m_folder->isValid() || !file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0
        || !file.flush()) {
        Q_EMIT finished({}, QStringLiteral("write_failed"));
        return;
    }
    file.close();
    const QUrl document = QUrl::fromLocalFile(file.fileName());
    m_filter->allowOnly(document);
    m_busy = true;
    Q_EMIT busyChanged();
    m_page->load(document);
}

void InvoicePdfRenderer::finish(const QByteArray &pdf, const QString &failure)
{
    // State and folder are cleared before the signals go out, so a finished() handler can call
    // render() again at once without being told "busy".
    m_busy = false;
    m_folder.reset();
    Q_EMIT busyChanged();
    Q_EMIT finished(pdf, failure);
}

} // namespace kp
