#pragma once

// The number of other members' cash handovers that wait for the viewer's decision, for a
// badge on the field screens. It asks the backend when told to (the screen opens, or comes
// back from the handover screen); offline or signed out it is 0.
//
//   CashHandoverBadge { id: badge }   Component.onCompleted: badge.refresh()

#include "features/field/cash_handover_service.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kp {

class CashHandoverBadge : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// Pending handovers of other members of the current business.
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingCountChanged)

public:
    explicit CashHandoverBadge(QObject *parent = nullptr);
    int pendingCount() const { return m_count; }
    Q_INVOKABLE void refresh();
    void setService(CashHandoverService *service) { m_service = service; }

Q_SIGNALS:
    void pendingCountChanged();

private:
    QCoro::Task<> count();

    CashHandoverService *m_service = nullptr;
    int m_count = 0;
};

} // namespace kp
