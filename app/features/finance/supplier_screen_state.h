#pragma once

// The suppliers screen ("Toptancılar"): what the shop owes each wholesaler it buys from, and in
// total. Everything is read from and written through the app's one FinanceProvider, whose
// balance rule (SupplierLedgerReader) also counts the debts a goods receipt writes. This holder
// turns the provider's suppliers and figures into the cards the screen shows, checks the sheets'
// typed names and amounts, asks before a duplicate name or a delete, and drives the statement.
//
//   SupplierScreenState { id: suppliers }   Component.onCompleted: suppliers.open()
//   suppliers.addEntry(id, "debt", "1.250,50", "")   // "Mal aldım"

#include "features/finance/finance_provider.h"
#include "ui/gadget_row_list_model.h"
#include "ui/paged_list_model.h"
#include "ui/screen_state_base.h"

#include <QPointer>

namespace kp {

/// One supplier's card.
struct SupplierCardRow
{
    Q_GADGET
    Q_PROPERTY(QString supplierId MEMBER supplierId)
    Q_PROPERTY(QString name MEMBER name)
    /// The first letter of the name in upper case (the badge).
    Q_PROPERTY(QString initial MEMBER initial)
    /// Empty when the supplier has no phone.
    Q_PROPERTY(QString phone MEMBER phone)
    Q_PROPERTY(QString address MEMBER address)
    Q_PROPERTY(QString notes MEMBER notes)
    /// |balance| as money.
    Q_PROPERTY(QString balanceText MEMBER balanceText)
    /// "borç", "borç yok" or "fazla ödeme".
    Q_PROPERTY(QString balanceLabel MEMBER balanceLabel)
    /// The shop owes this supplier: the balance is red.
    Q_PROPERTY(bool owes MEMBER owes)
    /// "Toplam mal: {0}  ·  Ödenen: {1}".
    Q_PROPERTY(QString figuresText MEMBER figuresText)
public:
    QString supplierId, name, initial, phone, address, notes, balanceText, balanceLabel;
    bool owes = false;
    QString figuresText;
    bool operator==(const SupplierCardRow &) const = default;
};

class SupplierCardListModel : public GadgetRowListModel<SupplierCardRow>
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using GadgetRowListModel::GadgetRowListModel;
};

/// One entry of a supplier's statement.
struct SupplierStatementRow
{
    Q_GADGET
    Q_PROPERTY(QString rowId MEMBER id)
    /// A "debt" entry (red, "+"); any other type is green with "-".
    Q_PROPERTY(bool isDebt MEMBER isDebt)
    Q_PROPERTY(QString amountText MEMBER amountText)
    /// "dd.MM.yyyy", then " · " and the notes when there are some.
    Q_PROPERTY(QString detailText MEMBER detailText)
public:
    QString id;
    bool isDebt = false;
    QString amountText, detailText;
};

class SupplierScreenState;

/// The open statement's entries, newest first, a page at a time. (moc is shown the QObject
/// class PagedRows derives from, as it cannot see through a template.)
#ifdef Q_MOC_RUN
class SupplierStatementModel : public kp::PagedListModel
#else
class SupplierStatementModel : public PagedRows<SupplierStatementRow>
#endif
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { RowIdRole = Qt::UserRole, IsDebtRole, AmountTextRole, DetailTextRole };
    explicit SupplierStatementModel(SupplierScreenState *state);

    void setSupplier(const QString &supplierId) { m_supplierId = supplierId; }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    /// Reloads the shown rows after a delete.
    void reload();

protected:
    QCoro::Task<Result<QList<SupplierStatementRow>>> fetchRows(int offset, int limit) override;

private:
    SupplierScreenState *m_state;
    QString m_supplierId;
};

class SupplierScreenState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    // Everything read from the provider changes together.
    /// The first load runs: a progress ring and nothing else.
    Q_PROPERTY(bool loading READ loading NOTIFY dataChanged)
    /// A supplier write runs (the sheets' buttons wait).
    Q_PROPERTY(bool saving READ saving NOTIFY dataChanged)
    /// No live supplier: the empty view, without the total card.
    Q_PROPERTY(bool empty READ empty NOTIFY dataChanged)
    Q_PROPERTY(kp::SupplierCardListModel *suppliers READ suppliers CONSTANT)
    /// |total| as money.
    Q_PROPERTY(QString totalText READ totalText NOTIFY dataChanged)
    /// The total card's line for what the total means.
    Q_PROPERTY(QString totalLine READ totalLine NOTIFY dataChanged)
    /// The shop owes its suppliers: the total card is red, else green.
    Q_PROPERTY(bool totalOwed READ totalOwed NOTIFY dataChanged)
    /// The open statement.
    Q_PROPERTY(kp::SupplierStatementModel *statement READ statement CONSTANT)
    /// "{0} — hesap dökümü".
    Q_PROPERTY(QString statementTitle READ statementTitle NOTIFY statementChanged)
    /// The statement's supplier's balance as signed money.
    Q_PROPERTY(QString statementBalance READ statementBalance NOTIFY statementChanged)
    Q_PROPERTY(bool statementOwed READ statementOwed NOTIFY statementChanged)

public:
    explicit SupplierScreenState(QObject *parent = nullptr);

    /// Reads and drives this provider (tests); the app's shared one otherwise.
    void setProvider(FinanceProvider *provider);
    FinanceProvider *provider() const;

    bool loading() const;
    bool saving() const;
    bool empty() const;
    SupplierCardListModel *suppliers() const { return m_cards; }
    QString totalText() const;
    QString totalLine() const;
    bool totalOwed() const;
    SupplierStatementModel *statement() const { return m_statement; }
    QString statementTitle() const;
    QString statementBalance() const;
    bool statementOwed() const;

    /// Points the provider at the current business and reloads it; without a business it
    /// does nothing.
    Q_INVOKABLE void open();

    /// The name field's refusal: "En az 2 harf yazın", or empty.
    Q_INVOKABLE QString nameError(const QString &name) const;
    /// The amount field's refusal: "Bir tutar yazın", or empty.
    Q_INVOKABLE QString amountError(const QString &amountText) const;
    /// The debt and payment sheet's texts; isDebt for "Mal aldım".
    Q_INVOKABLE QString entryTitle(const QString &supplierName, bool isDebt) const;
    Q_INVOKABLE QString entryHint(bool isDebt) const;
    Q_INVOKABLE QString entryAmountLabel(bool isDebt) const;
    Q_INVOKABLE QString entryButton(bool isDebt) const;

    /// "Kaydet" of the add sheet (supplierId empty) or the edit sheet: checks the name, asks
    /// before a name another supplier has, saves, and closes the sheet (formSaved).
    Q_INVOKABLE void saveSupplier(const QString &supplierId, const QString &name,
        const QString &phone, const QString &address, const QString &note);
    /// "Borca ekle" / "Borçtan düş": entryType "debt" or "payment".
    Q_INVOKABLE void addEntry(const QString &supplierId, const QString &entryType,
        const QString &amountText, const QString &note);
    /// Asks, then soft-deletes the supplier; its entries stay counted in the total.
    Q_INVOKABLE void deleteSupplier(const QString &supplierId);
    /// Opens the supplier's statement (its first page).
    Q_INVOKABLE void openStatement(const QString &supplierId);
    /// "Kaydı sil": deletes the entry at once; the statement closes when it is gone, and a
    /// failure is shown.
    Q_INVOKABLE void deleteStatementEntry(const QString &entryId);

Q_SIGNALS:
    void dataChanged();
    void statementChanged();
    /// The add or edit sheet saved: it closes.
    void formSaved();
    /// The debt or payment sheet saved: it closes.
    void entrySaved();
    /// An entry of the open statement was deleted: the statement closes.
    void statementClosed();

private:
    friend class SupplierStatementModel;
    void publish();
    QString nameOf(const QString &supplierId) const;
    /// "borç", "borç yok" or "fazla ödeme" by the balance's sign.
    static QString balanceLabel(double balance);
    QCoro::Task<> saveSupplierFlow(
        QString supplierId, QString name, QString phone, QString address, QString note);
    QCoro::Task<> addEntryFlow(QString supplierId, QString type, double amount, QString note);
    QCoro::Task<> deleteSupplierFlow(QString supplierId);
    QCoro::Task<> deleteEntryFlow(QString entryId);

    mutable QPointer<FinanceProvider> m_provider;
    SupplierCardListModel *m_cards;
    SupplierStatementModel *m_statement;
    QString m_statementSupplier;
};

} // namespace kp
