#pragma once

// The state of "/business-selection": the automatic continuation once the list is loaded, and
// choosing a business. With isSwitch the user changes the current business on purpose, so the
// screen never continues by itself.

#include "features/business/business_service.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace kp {

class BusinessSelectionController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The business context whose list is shown.
    Q_PROPERTY(kp::BusinessService *businessService READ businessService WRITE setBusinessService
            NOTIFY businessServiceChanged)
    /// The route argument was true: changing the current business.
    Q_PROPERTY(bool isSwitch READ isSwitch WRITE setSwitch NOTIFY isSwitchChanged)

public:
    explicit BusinessSelectionController(QObject *parent = nullptr);

    BusinessService *businessService() const { return m_service; }
    void setBusinessService(BusinessService *service);
    bool isSwitch() const { return m_isSwitch; }
    void setSwitch(bool isSwitch);

    /// After the first frame, once: loads the list (from the backend first when switching)
    /// and, unless switching, goes home when a stored selection was restored.
    Q_INVOKABLE void autoContinue();
    /// A tap on a card.
    Q_INVOKABLE void choose(const QString &businessId);
    /// Pull to refresh: a load from the backend.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void businessServiceChanged();
    void isSwitchChanged();
    /// Open "/home", removing every earlier route.
    void homeRequested();
    /// Go back (the current business was tapped while switching).
    void backRequested();
    void errorOccurred(const QString &message);

private:
    QCoro::Task<void> runAutoContinue();
    QCoro::Task<void> select(db::Business business);

    QPointer<BusinessService> m_service;
    bool m_isSwitch = false;
    bool m_autoContinueStarted = false;
    bool m_autoContinueDone = false;
};

} // namespace kp
