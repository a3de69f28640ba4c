#pragma once

// What the post-save sheet offers after a record is saved, where each of its answers leads,
// and the WhatsApp balance message it can prepare (the program never sends it by itself).

#include "features/customers/post_save_button_list_model.h"
#include "features/customers/post_save_summary_list_model.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kp {

/// The sheet's buttons, top to bottom. `sheet` holds customerId, phone, newBalance,
/// addAnotherLabel, continueLabel and showPaymentAction as the caller gave them.
QVector<PostSaveButton> postSaveButtons(const QVariantMap &sheet);

/// Where an answer leads: the route and its argument, or none (close, no customer, or "add
/// another", which the caller handles).
struct AfterSaveRoute
{
    QString route;
    QVariant argument;
};
std::optional<AfterSaveRoute> afterSaveRoute(
    const QString &action, const QString &customerId, bool asOrder = false);

/// The post-save sheet's state.
class PostSaveSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The caller's fields (title, customerName, customerId, phone, amount, newBalance,
    /// addAnotherLabel, continueLabel, showPaymentAction, saleId).
    Q_PROPERTY(QVariantMap sheet READ sheet WRITE setSheet NOTIFY sheetChanged)
    /// The currency of the summary.
    Q_PROPERTY(QString currency READ currency WRITE setCurrency NOTIFY currencyChanged)
    /// The business named in the balance message ("Kalvoreniz" when none).
    Q_PROPERTY(
        QString businessName READ businessName WRITE setBusinessName NOTIFY businessNameChanged)
    /// The buttons, top to bottom.
    Q_PROPERTY(kp::PostSaveButtonListModel *buttons READ buttons CONSTANT)
    /// The summary lines; none when the caller gave no name, amount or balance.
    Q_PROPERTY(kp::PostSaveSummaryListModel *summary READ summary CONSTANT)

public:
    explicit PostSaveSheetState(QObject *parent = nullptr);
    QVariantMap sheet() const { return m_sheet; }
    void setSheet(const QVariantMap &sheet);
    QString currency() const { return m_currency; }
    void setCurrency(const QString &c);
    QString businessName() const { return m_businessName; }
    void setBusinessName(const QString &n);
    PostSaveButtonListModel *buttons() const { return m_buttons; }
    PostSaveSummaryListModel *summary() const { return m_summary; }
    /// The WhatsApp address of the balance message; empty when it cannot be sent.
    Q_INVOKABLE QString whatsappUrl() const;

Q_SIGNALS:
    void sheetChanged();
    void currencyChanged();
    void businessNameChanged();

private:
    /// The summary lines of the caller's fields in the currency.
    QVector<PostSaveSummaryLine> summaryLines() const;
    void refresh();

    PostSaveButtonListModel *m_buttons;
    PostSaveSummaryListModel *m_summary;
    QVariantMap m_sheet;
    QString m_currency = QStringLiteral("TRY");
    QString m_businessName;
};

} // namespace kp
