#pragma once

// The customer list screen's state: the pages loaded while the user scrolls, the search (300 ms
// after the last key), the type chips, the order menu, the summary cards, the labels that
// depend on the business mode and the user's role, and the quick actions of a row, among them
// taking a payment without leaving the list.

#include "features/customers/customer_directory.h"
#include "features/customers/customer_list_model.h"
#include "ui/screen_state_base.h"

#include <optional>

namespace kp {

class CustomerListScreenState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// "Bayiler" in wholesale mode, else "Müşteriler".
    Q_PROPERTY(QString title READ title NOTIFY sessionChanged)
    /// "BAYİ SAYISI" in wholesale mode, else "MÜŞTERİ SAYISI".
    Q_PROPERTY(QString countLabel READ countLabel NOTIFY sessionChanged)
    /// Owners and admins see the "TOPLAM ALACAK" card; staff do not.
    Q_PROPERTY(bool showReceivable READ showReceivable NOTIFY sessionChanged)
    /// The total receivable of the matching customers in money; "…" while a search that finds
    /// more than kCountCap is still being counted.
    Q_PROPERTY(QString receivableText READ receivableText NOTIFY summaryChanged)
    /// The number of matching customers (kCountCap while a big search is still being counted).
    Q_PROPERTY(int totalCount READ totalCount NOTIFY summaryChanged)
    /// The count card's figure: the number with thousands grouped ("1.234"), or "1.000+" while a
    /// search that finds more than kCountCap is still being counted.
    Q_PROPERTY(QString countText READ countText NOTIFY summaryChanged)
    /// The business owner may import customers from a file.
    Q_PROPERTY(bool showFileImport READ showFileImport NOTIFY sessionChanged)
    /// The rows, a page at a time, as long as the matches counted; its flags say whether a page
    /// loads or failed.
    Q_PROPERTY(kp::CustomerListModel *rows READ rows CONSTANT)
    /// What the list area shows.
    Q_PROPERTY(ListView listView READ listView NOTIFY listViewChanged)
    /// The search the list was loaded with (after the debounce); empty for none.
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY searchQueryChanged)
    /// "individual", "corporate" or empty for every type.
    Q_PROPERTY(QString typeFilter READ typeFilter NOTIFY typeFilterChanged)
    /// The chosen order, an index into sortLabels.
    Q_PROPERTY(int sortIndex READ sortIndex NOTIFY sortIndexChanged)
    /// The order menu's six labels.
    Q_PROPERTY(QStringList sortLabels READ sortLabels CONSTANT)

public:
    enum ListView {
        Placeholders, ///< the first load runs: grey row shapes
        Error, ///< the load failed: the message and "Tekrar Dene"
        NoResult, ///< the search matched nobody
        NoCustomers, ///< the business has no customer yet
        List, ///< the rows
    };
    Q_ENUM(ListView)

    static constexpr int kPageSize = PagedListModel::pageSize;
    static constexpr qint64 kSearchDelayMs = 300;
    /// A search's first count stops here, so a text a hundred thousand customers share answers
    /// with its page at once; every match is then counted, and totalled, off the keystroke.
    static constexpr int kCountCap = 1000;

    explicit CustomerListScreenState(QObject *parent = nullptr);
    ~CustomerListScreenState() override;

    QString title() const;
    QString countLabel() const;
    bool showReceivable() const { return session().ownerOrAdmin(); }
    QString receivableText() const;
    int totalCount() const { return m_summary.count; }
    QString countText() const;
    bool showFileImport() const;
    CustomerListModel *rows() const { return m_rows; }
    ListView listView() const;
    QString searchQuery() const { return m_search; }
    QString typeFilter() const { return m_typeFilter; }
    int sortIndex() const { return int(m_order); }
    QStringList sortLabels() const;

    /// Loads the first page again (the screen's start, pull to refresh, "Tekrar Dene").
    Q_INVOKABLE void reload();
    /// The search field changed: the list reloads 300 ms after the last change.
    Q_INVOKABLE void typeSearch(const QString &text);
    Q_INVOKABLE void chooseType(const QString &type);
    Q_INVOKABLE void chooseSort(int index);
    /// The list was scrolled to within 200 pixels of its end: the next page, once.
    Q_INVOKABLE void loadMore();

    /// The quick-action sheet's debt line of a row ("Mevcut Borç: …"), empty at balance 0.
    Q_INVOKABLE QString debtLine(int row) const;
    /// "Ödeme Al": the advance notice when there is no debt, the amount dialog, the method
    /// sheet, then the payment.
    Q_INVOKABLE void takePayment(int row);
    Q_INVOKABLE void openQuickCredit(int row);
    Q_INVOKABLE void openHistory(int row);
    Q_INVOKABLE void openDetail(int row);
    Q_INVOKABLE void addCustomer();

Q_SIGNALS:
    void listViewChanged();
    void searchQueryChanged();
    void typeFilterChanged();
    void sortIndexChanged();
    void summaryChanged();

private:
    CustomerPageQuery query(int offset, int limit) const;
    /// The summary a new list shows first: capped for a search (see kCountCap).
    CustomerPageQuery summaryQuery() const;
    QCoro::Task<> loadPage(bool refresh);
    QCoro::Task<> reloadLoaded();
    /// sameList: the list shown, read again after a write (not a new search, filter or order).
    QCoro::Task<> refreshSummary(bool sameList);
    QCoro::Task<> countEveryMatch(quint64 asked, CustomerSummary capped);
    void showSummary(const CustomerSummary &summary);
    QCoro::Task<> paymentFlow(CustomerRow customer);
    QCoro::Task<> receivePayment(QString customerId, double amount, QString method);
    bool canLoad() const;

    CustomerListModel *m_rows;
    QString m_search;
    QString m_typeFilter;
    CustomerOrder m_order = CustomerOrder::nameAsc;
    CustomerSummary m_summary;
    /// Counts the summary reads; an older one landing late is dropped.
    quint64 m_summaryGeneration = 0;
    std::optional<quint64> m_searchTimer;
    /// The next first page is of a new list: its fetch reads the summary after it.
    bool m_summaryWithPage = false;
    /// The summary a first page's fetch read, with the list's generation it was read under.
    std::optional<std::pair<quint64, CustomerSummary>> m_pageSummary;
    QString m_pendingSearch;
};

} // namespace kp
