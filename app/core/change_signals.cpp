/*
 * Compares a holder's notifying properties with the values recorded last and emits the notify
 * signals of those that differ. track() fills the record through the meta-object; publish()
 * compares against it, updates it and then emits. Until track() has run the record is empty, so
 * publish() sends nothing.
 */
#include "core/change_signals.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>

#include <set>

namespace kp {

void ChangeSignals::track()
{
    m_tracked.clear();
    const QMetaObject *meta = m_holder->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal())
            m_tracked.append({ i, property.read(m_holder) });
    }
}

void ChangeSignals::publish()
{
    const QMetaObject *meta = m_holder->metaObject();
    std::set<int> signalIndexes; // ordered by declaration; each signal once
    for (Tracked &tracked : m_tracked) {
        QVariant now = meta->property(tracked.property).read(m_holder);
        if (now == tracked.value)
            continue;
        tracked.value = std::move(now);
        // Two changed properties that share one notify signal insert the same index, so their
        // listeners are called once.
        signalIndexes.insert(meta->property(tracked.property).notifySignalIndex());
    }
    for (const int index : signalIndexes) {
        const QMetaMethod signal = meta->method(index);
        // Notify signals carry no value, or the new value of their one property.
        if (signal.parameterCount() == 0) {
            signal.invoke(m_holder, Qt::DirectConnection);
            continue;
        }
        // A signal with a parameter takes its argument from the record, using the first property
        // that names this signal.
        for (const Tracked &tracked : std::as_const(m_tracked)) {
            if (meta->property(tracked.property).notifySignalIndex() != index)
                continue;
            signal.invoke(m_holder, Qt::DirectConnection,
                QGenericArgument(tracked.value.typeName(), tracked.value.constData()));
            break;
        }
    }
}

} // namespace kp
