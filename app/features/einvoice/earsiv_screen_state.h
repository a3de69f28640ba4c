#pragma once

// The e-Arşiv screen: drafts of simplified e-Arşiv invoices for dealer orders, created on the tax
// portal in the user's own name, then, once the user approved them there, fetched and printed or
// shared as one PDF. Opened with order ids (the order detail screen: one delivered order) or with
// dealer ids (the route-day screen: the open orders of the day's stops).
//
//   EArsivScreenState { id: invoices; orderIds: page.orderIds; customerIds: page.customerIds }
//   // then start(); signIn() opens the portal page; createPortalDrafts(), printPortalInvoices()

#include "features/einvoice/earsiv_rows.h"
#include "features/einvoice/portal_page.h"
#include "features/orders/order_repository.h"
#include "ui/screen_state_base.h"

#include <QAbstractListModel>
#include <QPointer>

#include <functional>
#include <memory>

namespace kp {

/// The lines of one row: name, "{quantity} {unit} × {price} (KDV hariç)", the rate selector.
class EArsivLineListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { ItemIdRole = Qt::UserRole + 1, NameRole, QuantityLineRole, RateIndexRole };
    using QAbstractListModel::QAbstractListModel;

    struct Line
    {
        QString itemId;
        QString name;
        QString quantityLine;
        int rateIndex = 3;
    };
    void setLines(QVector<Line> lines);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QVector<Line> m_lines;
};

/// The rows of the list view, one per order.
class EArsivRowListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        SubtitleRole,
        AmberRole,
        CheckedRole,
        CheckableRole,
        TaxableTextRole,
        DiscountTextRole,
        HasDiscountRole,
        VatTextRole,
        PayableTextRole,
        StatusRole,
    };
    using QAbstractListModel::QAbstractListModel;

    struct Row
    {
        QString name;
        QString subtitle;
        bool amber = false;
        bool checked = false;
        bool checkable = false;
        QString taxableText;
        QString discountText;
        bool hasDiscount = false;
        QString vatText;
        QString payableText;
        QString status;
    };
    void setRows(QVector<Row> rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QVector<Row> m_rows;
};

/// One command sent to the portal and its outcome.
struct PortalAnswer
{
    QJsonObject reply;
    /// The reply is the portal's own answer (not a time-out or a failure on this side).
    bool fromPortal = false;
};

class EArsivScreenState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The orders to invoice (the order detail's one delivered order).
    Q_PROPERTY(QStringList orderIds READ orderIds WRITE setOrderIds NOTIFY inputsChanged)
    /// Dealers whose open orders (draft, ready, shipped) are invoiced: the route day's stops.
    Q_PROPERTY(QStringList customerIds READ customerIds WRITE setCustomerIds NOTIFY inputsChanged)
    /// The start has not finished: only a progress indicator is shown.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    /// Why the orders could not be read; empty when they were.
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    /// A draft or print run is going on.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    /// Exactly one order: the form view; else the list view.
    Q_PROPERTY(bool single READ single NOTIFY changed)
    Q_PROPERTY(bool pricesIncludeVat READ pricesIncludeVat WRITE setPricesIncludeVat NOTIFY changed)
    Q_PROPERTY(bool testPortal READ testPortal WRITE setTestPortal NOTIFY changed)
    /// The portal page exists (after sign-in was asked); the banner replaces the preparation.
    Q_PROPERTY(kp::PortalPage *portalPage READ portalPage NOTIFY changed)
    Q_PROPERTY(bool portalReady READ portalReady NOTIFY changed)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY changed)
    // The single order's form, as typed.
    Q_PROPERTY(QString taxNumber READ taxNumber WRITE setTaxNumber NOTIFY changed)
    Q_PROPERTY(QString buyerTitle READ buyerTitle WRITE setBuyerTitle NOTIFY changed)
    Q_PROPERTY(QString taxOffice READ taxOffice WRITE setTaxOffice NOTIFY changed)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)
    Q_PROPERTY(QString city READ city WRITE setCity NOTIFY changed)
    /// "Firma unvanı" for a 10-digit tax number, else "Ad soyad".
    Q_PROPERTY(QString titleFieldLabel READ titleFieldLabel NOTIFY changed)
    /// The tax office field is shown (a 10-digit tax number).
    Q_PROPERTY(bool showTaxOffice READ showTaxOffice NOTIFY changed)
    /// The single order was drafted in an earlier run.
    Q_PROPERTY(bool createdBefore READ createdBefore NOTIFY changed)
    /// The single order's draft problems, one warning each.
    Q_PROPERTY(QStringList problems READ problems NOTIFY changed)
    /// "{count} sipariş · seçili toplam {amount}".
    Q_PROPERTY(QString listHeader READ listHeader NOTIFY changed)
    Q_PROPERTY(kp::EArsivRowListModel *rows READ rows CONSTANT)
    Q_PROPERTY(QString signInLabel READ signInText NOTIFY changed)
    Q_PROPERTY(bool canSignIn READ canSignIn NOTIFY changed)
    /// "amber", "green" or "blue".
    Q_PROPERTY(QString bannerTint READ bannerTint NOTIFY changed)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
    /// "• name: error" per failed row.
    Q_PROPERTY(QStringList failureLines READ failureLines NOTIFY changed)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    Q_PROPERTY(bool canPrint READ canPrint NOTIFY changed)

public:
    using CommandRunner
        = std::function<QCoro::Task<PortalAnswer>(QString, QString, db::OrderedJsonObject)>;
    /// The PDF of the document, asked of the view (Qt WebEngine renders it there).
    using Clock = std::function<QDateTime()>;

    explicit EArsivScreenState(QObject *parent = nullptr);
    ~EArsivScreenState() override;

    void setRepository(std::shared_ptr<OrderRepository> repository);
    void setDatabase(db::DatabaseHandle database) { m_database = std::move(database); }
    /// Sends commands elsewhere than the portal page (tests).
    void setCommandRunner(CommandRunner runner) { m_runner = std::move(runner); }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    QStringList orderIds() const { return m_orderIds; }
    void setOrderIds(const QStringList &ids);
    QStringList customerIds() const { return m_customerIds; }
    void setCustomerIds(const QStringList &ids);
    bool loading() const { return m_loading; }
    QString loadError() const { return m_loadError; }
    bool busy() const { return m_busy; }
    QString title() const;
    bool single() const { return m_rows.size() == 1; }
    bool pricesIncludeVat() const { return m_pricesIncludeVat; }
    void setPricesIncludeVat(bool on);
    bool testPortal() const { return m_testPortal; }
    void setTestPortal(bool on);
    PortalPage *portalPage() const { return m_page; }
    bool portalReady() const { return m_page && m_page->isReady(); }
    QString statusMessage() const { return m_statusMessage; }
    QString taxNumber() const { return m_form.taxNumber; }
    void setTaxNumber(const QString &v);
    QString buyerTitle() const { return m_form.title; }
    void setBuyerTitle(const QString &v);
    QString taxOffice() const { return m_form.taxOffice; }
    void setTaxOffice(const QString &v);
    QString address() const { return m_form.address; }
    void setAddress(const QString &v);
    QString city() const { return m_form.city; }
    void setCity(const QString &v);
    QString titleFieldLabel() const;
    bool showTaxOffice() const;
    bool createdBefore() const;
    QStringList problems() const;
    QString listHeader() const;
    EArsivRowListModel *rows() const { return m_rowModel; }
    QString signInText() const;
    bool canSignIn() const;
    QString bannerTint() const;
    QString bannerText() const;
    QStringList failureLines() const;
    bool canRetry() const;
    bool canPrint() const;

    /// Loads the orders (or takes the entries given), the VAT rates and the stored UUIDs.
    Q_INVOKABLE void start();
    /// The entries to show, in place of loading them by id (the start then reads only the VAT
    /// rates and the stored UUIDs).
    void setEntries(QVector<EArsivOrderEntry> entries);
    /// The row's check box.
    Q_INVOKABLE void setRowSelected(int row, bool selected);
    /// The rate chosen for an item of a row (0, 1, 10 or 20).
    Q_INVOKABLE void setItemRate(int row, const QString &itemId, double rate);
    /// The lines of a row, kept up to date with every rebuild.
    Q_INVOKABLE kp::EArsivLineListModel *linesOf(int row);
    /// Opens the portal page; once it is ready, the eligible rows' drafts are created.
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void createPortalDrafts();
    Q_INVOKABLE void printPortalInvoices(bool share);
    /// The view's PDF of the document asked by pdfRequested; empty bytes with a failure code
    /// when it could not be made.
    Q_INVOKABLE void pdfRendered(const QByteArray &pdf, const QString &failure);

    /// The rows as they stand (tests).
    const QVector<EArsivDraftRow> &draftRows() const { return m_rows; }
    /// Runs of createPortalDrafts and printPortalInvoices, to await (tests).
    QCoro::Task<> createDrafts();
    QCoro::Task<> fetchInvoices(bool share);

Q_SIGNALS:
    void inputsChanged();
    void changed();
    /// The view renders the document to PDF (A4, 2 cm margins) and hands it to pdfRendered.
    void pdfRequested(const QString &html, const QString &name);

private:
    QCoro::Task<> load();
    QCoro::Task<Result<QVector<EArsivOrderEntry>>> loadEntries();
    QCoro::Task<PortalAnswer> run(
        QString command, QString pageName, db::OrderedJsonObject arguments);
    EArsivDraftInputs inputs() const;
    void rebuild();
    void setFormField(QString EArsivBuyerForm::*field, const QString &v);

    std::shared_ptr<OrderRepository> m_repository;
    db::DatabaseHandle m_database;
    CommandRunner m_runner;
    Clock m_clock;
    QStringList m_orderIds;
    QStringList m_customerIds;
    std::optional<QVector<EArsivOrderEntry>> m_givenEntries;
    QVector<EArsivDraftRow> m_rows;
    EArsivBuyerForm m_form;
    EArsivRowListModel *m_rowModel;
    QHash<int, EArsivLineListModel *> m_lineModels;
    QPointer<PortalPage> m_page;
    bool m_loading = true;
    QString m_loadError;
    bool m_busy = false;
    bool m_pricesIncludeVat = true;
    bool m_testPortal = true;
    bool m_draftsStarted = false;
    QString m_statusMessage;
    QString m_pendingPdfName;
    bool m_pendingShare = false;
};

} // namespace kp
