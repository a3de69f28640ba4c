#pragma once

// The customer picker dialog: one customer of the current business, searched by the customer
// search rule (name, phone, e-mail, company) over every customer in the database (not only a
// loaded page). It writes nothing.

#include "ui/screen_rows_model.h"
#include "ui/screen_state_base.h"

namespace kp {

class CustomerPickerState : public ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    /// The shown customers (customer maps plus debtText).
    Q_PROPERTY(kp::ScreenRowsModel *shown READ shown CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    /// "{0} sonuç bulundu" while a query is typed; empty otherwise.
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
    /// The empty body's text.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)

public:
    explicit CustomerPickerState(QObject *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &q);
    ScreenRowsModel *shown() const { return m_shown; }
    bool loading() const { return m_loading; }
    QString countLine() const;
    QString emptyText() const;

    Q_INVOKABLE void start();
    /// The customer of a row, as the dialog's answer.
    Q_INVOKABLE QVariant choose(int row) const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> search();

    QString m_query;
    ScreenRowsModel *m_shown;
    bool m_loading = true;
    quint64 m_serial = 0;
};

} // namespace kp
