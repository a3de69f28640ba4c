#pragma once

// Deleting a business from the selection screen: only the owner is offered it, the owner types
// the business's name to confirm, then the business context deletes it and chooses the next
// one. The dialog binds to this holder; the rules live here so tests reach them without a
// window.

#include "features/business/business_service.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace kp {

/// Whether the typed confirmation names the business: both trimmed and lower-cased by the
/// language-independent Unicode mapping, then equal. An empty name never matches.
bool deletionNameMatches(const QString &typed, const QString &businessName);

class BusinessDeletion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The business context that deletes; the app's own unless given.
    Q_PROPERTY(kp::BusinessService *businessService READ businessService WRITE setBusinessService
            NOTIFY businessServiceChanged)
    /// The business being deleted and its name (the dialog's hint and message).
    Q_PROPERTY(QString businessId READ businessId NOTIFY targetChanged)
    Q_PROPERTY(QString businessName READ businessName NOTIFY targetChanged)
    /// What the user typed into the confirmation field.
    Q_PROPERTY(QString typedName READ typedName WRITE setTypedName NOTIFY typedNameChanged)
    /// "Sil" is enabled: the typed text names the business and no deletion runs.
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY canConfirmChanged)
    /// A deletion runs.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// The dialog's message with the business name.
    Q_PROPERTY(QString message READ message NOTIFY targetChanged)

public:
    explicit BusinessDeletion(QObject *parent = nullptr);

    BusinessService *businessService() const { return m_service; }
    void setBusinessService(BusinessService *service);
    QString businessId() const { return m_businessId; }
    QString businessName() const { return m_businessName; }
    QString typedName() const { return m_typedName; }
    void setTypedName(const QString &text);
    bool canConfirm() const;
    bool busy() const { return m_busy; }
    QString message() const;

    /// The card's "İşletmeyi sil": true when the dialog may open (the user owns the business);
    /// otherwise refused() is raised with the reason and nothing else happens.
    Q_INVOKABLE bool begin(const QString &businessId);
    /// "Sil": deletes when the typed name matches; finished with deleted() or failed().
    Q_INVOKABLE void confirm();
    /// The deletion behind confirm(), for tests: true when the business was deleted.
    QCoro::Task<bool> run();

Q_SIGNALS:
    void businessServiceChanged();
    void targetChanged();
    void typedNameChanged();
    void canConfirmChanged();
    void busyChanged();
    /// The business is not the user's: the error snack bar with this text.
    void refused(const QString &message);
    /// Deleted: the success snack bar "{0} silindi".
    void deleted(const QString &message);
    /// Not deleted: the error snack bar with the service's message, or "Silinemedi".
    void failed(const QString &message);

private:
    void setBusy(bool busy);

    QPointer<BusinessService> m_service;
    QString m_businessId;
    QString m_businessName;
    QString m_typedName;
    bool m_busy = false;
};

} // namespace kp
