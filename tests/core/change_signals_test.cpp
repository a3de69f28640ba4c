/*
 * Checks that publish() works out by itself which properties of a QObject have changed and emits
 * their notify signals. The Sample holder has plain public fields that the tests write directly,
 * so nothing is announced until publish() is called. Its constructor calls track() first, and the
 * values seen then are the ones the first publish() compares with. The tests cover derived and
 * shared signals, a signal with an argument, and a listener that publishes again from inside an
 * announcement.
 */
#include "core/change_signals.h"

#include "support/notify_spy.h"

#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kp {
namespace {

// A small holder with the shapes real holders have: a plain value, a derived value, two
// properties sharing one signal and a signal that carries the new value.
class Sample : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(QString first READ first NOTIFY nameChanged)
    Q_PROPERTY(QString last READ last NOTIFY nameChanged)
    Q_PROPERTY(QString id READ id NOTIFY idChanged)
    Q_PROPERTY(int constant READ count CONSTANT)

public:
    // Runs in the constructor body, when the fields already hold their defaults. A new Sample
    // therefore has nothing to announce until a field really changes.
    Sample() { m_signals.track(); }
    int count() const { return m_count; }
    bool empty() const { return m_count == 0; }
    QString first() const { return m_first; }
    QString last() const { return m_last; }
    QString id() const { return m_id; }

    int m_count = 0;
    QString m_first;
    QString m_last;
    QString m_id;
    ChangeSignals m_signals { this };

Q_SIGNALS:
    void countChanged();
    void emptyChanged();
    void nameChanged();
    void idChanged(const QString &id);
};

// Each case gets a fresh Sample, and the spy is attached before the change so that it also hears a
// publish() made inside the change itself.
TEST(ChangeSignals, EachChangedPropertyAnnouncesItsOwnSignalOnce)
{
    struct Case
    {
        const char *name;
        std::function<void(Sample &)> change;
        QStringList fired;
    };
    const Case cases[] = {
        { "nothing changed", [](Sample &) {}, {} },
        { "a value and what derives from it", [](Sample &s) { s.m_count = 2; },
            { "countChanged", "emptyChanged" } },
        { "a value whose derived value stays",
            [](Sample &s) {
                // The first publish() sees count go from 0 to 2 and empty from true to false. The
                // second sees 2 become 3 while empty stays false, so only countChanged goes out
                // again. The expected list groups equal names and is not the order of emission.
                s.m_count = 2;
                s.m_signals.publish();
                s.m_count = 3;
            },
            { "countChanged", "countChanged", "emptyChanged" } },
        { "a shared signal goes out once for both",
            [](Sample &s) {
                s.m_first = "Ayşe";
                s.m_last = "Yılmaz";
            },
            { "nameChanged" } },
        { "a value set back before publishing",
            [](Sample &s) {
                // The count goes 0, 5, 0 with no publish() between, and only the value at
                // publishing time is compared, so the detour leaves no trace.
                s.m_count = 5;
                s.m_count = 0;
            },
            {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sample sample;
        test::NotifySpy spy(&sample);
        c.change(sample);
        sample.m_signals.publish();
        EXPECT_EQ(spy.fired(), c.fired);
    }
}

TEST(ChangeSignals, ASignalWithAValueCarriesTheNewOne)
{
    Sample sample;
    QSignalSpy ids(&sample, &Sample::idChanged);
    sample.m_id = QStringLiteral("b-7");
    sample.m_signals.publish();
    ASSERT_EQ(ids.count(), 1);
    // The first index picks the emission, the second its argument.
    EXPECT_EQ(ids.at(0).at(0).toString(), QStringLiteral("b-7"));
}

TEST(ChangeSignals, AListenerThatChangesTheHolderAgainGetsItsOwnAnnouncement)
{
    Sample sample;
    QStringList seen;
    QObject::connect(&sample, &Sample::countChanged, [&] {
        seen << QStringLiteral("count %1").arg(sample.count());
        // The condition ends the recursion: the nested publish() calls this listener again with
        // count 2, which changes nothing more. The outer publish() must then not announce 2 a
        // second time.
        if (sample.m_count == 1) {
            sample.m_count = 2;
            sample.m_signals.publish();
        }
    });
    sample.m_count = 1;
    sample.m_signals.publish();
    EXPECT_EQ(seen, (QStringList { QStringLiteral("count 1"), QStringLiteral("count 2") }));
    // Nothing is announced twice once the values have settled.
    test::NotifySpy spy(&sample);
    sample.m_signals.publish();
    EXPECT_EQ(spy.fired(), QStringList());
}

} // namespace
} // namespace kp

#include "change_signals_test.moc"
