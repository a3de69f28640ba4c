#pragma once

// What the post-save sheet offers after a record is saved, where each of its answers leads,
// and the WhatsApp balance message it can prepare (the program never sends it by itself).

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kp {

/// The sheet's buttons, top to bottom: maps of label, action ("odemeAl", "devam",
/// "whatsapp", "birDahaEkle", "musteriyiGor", "kapat") and primary (the main button).
/// `sheet` holds customerId, phone, newBalance, addAnotherLabel, continueLabel and
/// showPaymentAction as the caller gave them.
QVariantList postSaveButtons(const QVariantMap &sheet);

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
    Q_PROPERTY(QVariantMap sheet READ sheet WRITE setSheet NOTIFY changed)
    /// The currency of the summary.
    Q_PROPERTY(QString currency READ currency WRITE setCurrency NOTIFY changed)
    /// The business named in the balance message ("Kalvoreniz" when none).
    Q_PROPERTY(QString businessName READ businessName WRITE setBusinessName NOTIFY changed)
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY changed)
    /// Summary lines: maps of label and value (and emphasis), empty when there is none.
    Q_PROPERTY(QVariantList summary READ summary NOTIFY changed)

public:
    using QObject::QObject;
    QVariantMap sheet() const { return m_sheet; }
    void setSheet(const QVariantMap &sheet);
    QString currency() const { return m_currency; }
    void setCurrency(const QString &c);
    QString businessName() const { return m_businessName; }
    void setBusinessName(const QString &n);
    QVariantList buttons() const { return postSaveButtons(m_sheet); }
    QVariantList summary() const;
    /// The WhatsApp address of the balance message; empty when it cannot be sent.
    Q_INVOKABLE QString whatsappUrl() const;

Q_SIGNALS:
    void changed();

private:
    QVariantMap m_sheet;
    QString m_currency = QStringLiteral("TRY");
    QString m_businessName;
};

} // namespace kp
