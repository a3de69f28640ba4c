#pragma once

// Sends a state holder's change signals for exactly the properties whose values changed, each
// signal once, so a QML binding or a C++ listener re-reads only what it depends on and never
// hears of a change that did not happen. Derived properties (a role label, a gate's view) need
// no bookkeeping of their own: their values are compared like any other.
//
//   MyHolder::MyHolder() { m_signals.track(); }      // records the starting values
//   void MyHolder::setBusy(bool busy) { m_busy = busy; m_signals.publish(); }

#include <QList>
#include <QVariant>

class QObject;

namespace kp {

class ChangeSignals
{
public:
    explicit ChangeSignals(QObject *holder)
        : m_holder(holder)
    { }

    /// Records the current value of every notifying property; call it once the holder is
    /// fully built (at the end of its constructor).
    void track();
    /// Emits the notify signal of every property whose value differs from the recorded one,
    /// each signal once, in declaration order. The new values are recorded before the first
    /// signal goes out, so a listener that changes the holder again gets its own publish.
    void publish();

private:
    struct Tracked
    {
        int property;
        QVariant value;
    };
    QObject *m_holder;
    QList<Tracked> m_tracked;
};

} // namespace kp
