#pragma once

// The stand-in of a shared state holder whose feature is not built yet. It has the name of
// the holder, the state "initial" and the values its first lookup must show (an empty list,
// the default sort, the default period, ...), so a screen built early can bind to it. The
// feature replaces the registry entry with its real holder.

#include <QObject>
#include <QVariantMap>

namespace kp {

class PendingStateHolder : public QObject
{
    Q_OBJECT
    /// The holder's name, e.g. "OrdersProvider".
    Q_PROPERTY(QString holderName READ holderName CONSTANT)
    /// The holder's state: always "initial" until the feature lands.
    Q_PROPERTY(QString state READ state CONSTANT)
    /// The values of the holder at creation.
    Q_PROPERTY(QVariantMap initial READ initial CONSTANT)

public:
    PendingStateHolder(QString name, QVariantMap initial, QObject *parent = nullptr)
        : QObject(parent)
        , m_name(std::move(name))
        , m_initial(std::move(initial))
    { }
    QString holderName() const { return m_name; }
    QString state() const { return QStringLiteral("initial"); }
    QVariantMap initial() const { return m_initial; }

private:
    QString m_name;
    QVariantMap m_initial;
};

} // namespace kp
