#pragma once

// The statement preview page: the customer's statement rendered as a PDF and shown in the
// page, printed when the computer has a printer, and saved to the Desktop. Every render reads
// the ledger anew (the preview when the page opens, the print and the save each once more). A
// save or print that fails says so on the page: "Döküm oluşturulamadı: {0}".
//
//   StatementPreviewState { customerId: page.customerId; options: page.options }

#include "features/reports/statement_pdf.h"
#include "ui/screen_state_base.h"

#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>

#include <memory>

namespace kp {

class StatementPreviewState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The customer whose statement is shown.
    Q_PROPERTY(QString customerId READ customerId WRITE setCustomerId NOTIFY requestChanged)
    /// The options sheet's choices, in the form of StatementOptions::toArgument.
    Q_PROPERTY(QVariant options READ options WRITE setOptions NOTIFY requestChanged)
    /// What the page shows.
    Q_PROPERTY(View view READ view NOTIFY viewChanged)
    /// The rendered document for the PDF view; empty while none is.
    Q_PROPERTY(QUrl documentUrl READ documentUrl NOTIFY documentChanged)
    /// The title bar: the customer's name once it is known.
    Q_PROPERTY(QString title READ title NOTIFY documentChanged)
    /// The name the document is saved and printed under.
    Q_PROPERTY(QString fileName READ fileName NOTIFY documentChanged)
    /// "Döküm oluşturulamadı: {0}" with the render's failure.
    Q_PROPERTY(QString failureText READ failureText NOTIFY viewChanged)
    /// A printer is installed: the print action shows.
    Q_PROPERTY(bool canPrint READ canPrint NOTIFY canPrintChanged)
    /// A save or print runs: their buttons wait.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    enum View {
        Rendering, ///< a progress indicator
        Shown, ///< the document
        Failed, ///< the failure text in place of the document
    };
    Q_ENUM(View)

    explicit StatementPreviewState(QObject *parent = nullptr);
    ~StatementPreviewState() override;

    QString customerId() const { return m_customerId; }
    void setCustomerId(const QString &id);
    QVariant options() const { return m_options.toArgument(); }
    void setOptions(const QVariant &options);
    View view() const { return m_view; }
    QUrl documentUrl() const { return m_documentUrl; }
    QString title() const { return m_customerName; }
    QString fileName() const { return m_fileName; }
    QString failureText() const { return m_failureText; }
    bool canPrint() const { return m_canPrint; }
    bool busy() const { return m_busy; }

    /// Renders the statement again for the page.
    Q_INVOKABLE void reload();
    /// Renders once more and saves the PDF to the Desktop (the saver shows where).
    Q_INVOKABLE void save();
    /// Renders once more and hands the PDF to the printer.
    Q_INVOKABLE void printDocument();

Q_SIGNALS:
    void requestChanged();
    void viewChanged();
    void documentChanged();
    void canPrintChanged();
    void busyChanged();

private:
    enum class Action { save, print };
    StatementRequest request() const;
    void scheduleRender();
    QCoro::Task<> render();
    QCoro::Task<> runAction(Action action);
    QCoro::Task<> askPrinter();
    void setView(View view);
    void setBusy(bool busy);
    /// The failure snack bar of a save or print.
    void showFailure(const QString &reason) const;

    QString m_customerId;
    StatementOptions m_options;
    View m_view = Rendering;
    QUrl m_documentUrl;
    QString m_customerName;
    QString m_fileName;
    QString m_failureText;
    bool m_canPrint = false;
    bool m_busy = false;
    bool m_renderQueued = false;
    /// Renders started; only the newest one's answer is shown.
    int m_renders = 0;
    /// The page's copy of the document, readable by this user only, removed with the page.
    std::unique_ptr<QTemporaryDir> m_folder;
};

} // namespace kp
