#pragma once

// Listens to every notify signal of a state holder and answers which of them went out, so a
// test states "this change notifies exactly these properties" in one line.

#include <QMetaProperty>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>

#include <map>
#include <memory>

namespace kp::test {

class NotifySpy
{
public:
    explicit NotifySpy(QObject *holder)
    {
        const QMetaObject *meta = holder->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!property.hasNotifySignal())
                continue;
            const QMetaMethod signal = property.notifySignal();
            if (!m_spies.count(signal.name()))
                m_spies.emplace(signal.name(), std::make_unique<QSignalSpy>(holder, signal));
        }
    }

    /// The names of the notify signals emitted since the start or the last clear(), sorted;
    /// a signal emitted twice is listed twice.
    QStringList fired() const
    {
        QStringList names;
        for (const auto &[name, spy] : m_spies) {
            for (int i = 0; i < spy->count(); ++i)
                names << QString::fromLatin1(name);
        }
        return names;
    }

    void clear()
    {
        for (const auto &entry : m_spies)
            entry.second->clear();
    }

private:
    std::map<QByteArray, std::unique_ptr<QSignalSpy>> m_spies;
};

} // namespace kp::test
