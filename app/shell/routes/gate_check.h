#pragma once

// The decision of one permission gate for QML, re-evaluated whenever the user's standing in
// the team changes:  GateCheck { predicate: "canManage" }  →  view, roleLabelKey.

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace kp {

class TeamService;

class GateCheck : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// "canManage" or "canEditProducts".
    Q_PROPERTY(QString predicate READ predicate WRITE setPredicate NOTIFY changed)
    /// What the gate shows: "waiting", "screen" or "denied".
    Q_PROPERTY(QString view READ view NOTIFY changed)
    /// The label key of the role the decision used ("Sahip", "Ortak", "Personel").
    Q_PROPERTY(QString roleLabelKey READ roleLabelKey NOTIFY changed)

public:
    /// Reads the registry's TeamService unless another is given.
    explicit GateCheck(QObject *parent = nullptr);
    GateCheck(TeamService *team, QObject *parent);

    QString predicate() const { return m_predicate; }
    void setPredicate(const QString &predicate);
    QString view() const;
    QString roleLabelKey() const;

Q_SIGNALS:
    void changed();

private:
    QPointer<TeamService> m_team;
    QString m_predicate = QStringLiteral("canManage");
};

} // namespace kp
