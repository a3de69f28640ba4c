#pragma once

// The decision of one permission gate for QML, re-evaluated whenever the user's standing in
// the team changes:  GateCheck { predicate: "canManage" }  →  view, roleLabelKey.

#include "core/change_signals.h"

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
    Q_PROPERTY(QString predicate READ predicate WRITE setPredicate NOTIFY predicateChanged)
    /// What the gate shows: its waiting page, the screen, or the denied page.
    Q_PROPERTY(View view READ view NOTIFY viewChanged)
    /// The label key of the role the decision used ("Sahip", "Ortak", "Personel").
    Q_PROPERTY(QString roleLabelKey READ roleLabelKey NOTIFY roleLabelKeyChanged)

public:
    enum View { Waiting, Screen, Denied };
    Q_ENUM(View)

    /// Reads the registry's TeamService unless another is given.
    explicit GateCheck(QObject *parent = nullptr);
    GateCheck(TeamService *team, QObject *parent);

    QString predicate() const { return m_predicate; }
    void setPredicate(const QString &predicate);
    View view() const;
    QString roleLabelKey() const;

Q_SIGNALS:
    void predicateChanged();
    void viewChanged();
    void roleLabelKeyChanged();

private:
    QPointer<TeamService> m_team;
    QString m_predicate = QStringLiteral("canManage");
    ChangeSignals m_signals { this };
};

} // namespace kp
