#pragma once

// The first-run set-up "/business-setup": a name, how the shop sells, an optional sector and
// the currency; "Başla" creates the business and goes home.

#include "features/business/business_service.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace kp {

class BusinessSetupController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The business context the new business is created in.
    Q_PROPERTY(kp::BusinessService *businessService READ businessService WRITE setBusinessService
            NOTIFY businessServiceChanged)
    /// The typed name.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    /// "retail" (a shop) or "wholesale" (selling from a vehicle).
    Q_PROPERTY(QString setupChoice READ setupChoice WRITE setSetupChoice NOTIFY formChanged)
    /// The chosen sector key; empty while none is chosen.
    Q_PROPERTY(QString sectorKey READ sectorKey WRITE setSectorKey NOTIFY formChanged)
    /// "TRY" at first.
    Q_PROPERTY(QString currency READ currency WRITE setCurrency NOTIFY formChanged)
    /// The name rule's message after a try to start; empty when the name is valid.
    Q_PROPERTY(QString nameError READ nameError NOTIFY formChanged)

public:
    explicit BusinessSetupController(QObject *parent = nullptr);

    BusinessService *businessService() const { return m_service; }
    void setBusinessService(BusinessService *service);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString setupChoice() const { return m_choice; }
    void setSetupChoice(const QString &choice);
    QString sectorKey() const { return m_sector; }
    void setSectorKey(const QString &key);
    QString currency() const { return m_currency; }
    void setCurrency(const QString &currency);
    QString nameError() const { return m_nameError; }

    /// What "Başla" creates: the choice's mode, the chosen sector or the mode's own, the
    /// currency and the trimmed name.
    NewBusiness input() const;
    /// "Başla": validates, creates the business, then homeRequested() or errorOccurred().
    Q_INVOKABLE void start();

Q_SIGNALS:
    void businessServiceChanged();
    void formChanged();
    /// Open "/home", removing every earlier route.
    void homeRequested();
    void errorOccurred(const QString &message);

private:
    QCoro::Task<void> create(NewBusiness input);

    QPointer<BusinessService> m_service;
    QString m_name;
    QString m_choice = QStringLiteral("retail");
    QString m_sector;
    QString m_currency = QStringLiteral("TRY");
    QString m_nameError;
};

} // namespace kp
