#pragma once

// The customer picker dialog: one customer of the current business, searched by the customer
// search rule (name, phone, e-mail, company) over every customer in the database (not only a
// loaded page). It writes nothing.

#include "features/customers/customer_list_model.h"
#include "ui/screen_state_base.h"

namespace kp {

class CustomerPickerState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The search text; every change searches again.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    /// The shown customers (every match, up to 200; debtText on each row).
    Q_PROPERTY(kp::CustomerListModel *shown READ shown CONSTANT)
    /// The first search has not answered yet.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    /// "{0} sonuç bulundu" while a query is typed; empty otherwise.
    Q_PROPERTY(QString countLine READ countLine NOTIFY countLineChanged)
    /// The empty body's text.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY queryChanged)

public:
    explicit CustomerPickerState(QObject *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &q);
    CustomerListModel *shown() const { return m_shown; }
    bool loading() const { return m_loading; }
    QString countLine() const;
    QString emptyText() const;

    Q_INVOKABLE void start();
    /// The customer of a row as the dialog's answer (the map the entry screens read); null
    /// when out of range.
    Q_INVOKABLE QVariant choose(int row) const;

Q_SIGNALS:
    void queryChanged();
    void loadingChanged();
    void countLineChanged();

private:
    QCoro::Task<> search();
    void setLoading(bool loading);

    QString m_query;
    CustomerListModel *m_shown;
    bool m_loading = true;
    quint64 m_serial = 0;
};

} // namespace kp
