#pragma once

// Asks the owner for the shop's real name while the business still carries "Kalvoren", the name
// the account-less business starts with; customers see that name on statements and receipts.
// The home shell asks after start-up and after guest records moved into a new account.

#include "features/business/business_service.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace kp {

class AnalyticsService;

/// The current business is named "Kalvoren" (trimmed) and the user owns it: the signed-in
/// user, or without an account the account-less owner of a guest shop.
bool needsBusinessName(const BusinessService &businesses);

class BusinessNameCompletion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The business context whose current business is renamed.
    Q_PROPERTY(kp::BusinessService *businessService READ businessService WRITE setBusinessService
            NOTIFY businessServiceChanged)

public:
    explicit BusinessNameCompletion(QObject *parent = nullptr);

    BusinessService *businessService() const { return m_service; }
    void setBusinessService(BusinessService *service);
    void setAnalytics(AnalyticsService *analytics) { m_analytics = analytics; }

    /// Whether the name prompt should be shown now.
    Q_INVOKABLE bool isNeeded() const;
    /// Saves the prompted name (already checked by the prompt) through the business update;
    /// saved() and "isletme_adi_tamamlandi" on success, errorOccurred() otherwise.
    Q_INVOKABLE void save(const QString &name);

Q_SIGNALS:
    void businessServiceChanged();
    void saved();
    void errorOccurred(const QString &message);

private:
    QCoro::Task<void> rename(QString name);

    QPointer<BusinessService> m_service;
    AnalyticsService *m_analytics = nullptr;
};

} // namespace kp
