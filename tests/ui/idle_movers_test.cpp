// Nothing on a screen moves by itself while nothing happens: every endless mover of the QML
// (a busy indicator, an animation that loops forever, a repeating timer) states when it runs,
// and that is a flag of work going on, never always, never only "the item is shown" (an item
// below a list's loaded rows is shown though it is off screen, and a spinner there redraws the
// window at every frame), never "more rows may exist".

#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QAnimationDriver>
#include <QDirIterator>
#include <QFile>
#include <QQmlProperty>
#include <QQuickItem>
#include <QRegularExpression>

#include <optional>

namespace {

/// One QML object block: its type, where its braces open and close, and its direct
/// properties' expressions (nested objects left out).
struct Block
{
    QString type;
    qsizetype open = 0;
    qsizetype close = 0;
    QString id;
    QHash<QString, QString> properties;
};

/// Where the brace that closes the one at `open` stands; strings and comments are skipped.
qsizetype closingBrace(const QString &text, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"' || c == u'\'') {
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == u'\\')
                    ++i;
        } else if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'/') {
            i = text.indexOf(u'\n', i);
            if (i < 0)
                return text.size();
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}' && --depth == 0) {
            return i;
        }
    }
    return text.size();
}

/// The text of the block with every nested block blanked out, so only its own properties stay.
QString ownText(const QString &text, qsizetype open, qsizetype close)
{
    QString own = text.mid(open + 1, close - open - 1);
    for (qsizetype i = 0; i < own.size(); ++i) {
        if (own[i] != u'{')
            continue;
        const qsizetype end = closingBrace(own, i);
        for (qsizetype j = i; j <= end && j < own.size(); ++j)
            if (own[j] != u'\n')
                own[j] = u' ';
    }
    return own;
}

QList<Block> blocksOf(const QString &text)
{
    static const QRegularExpression start(
        QStringLiteral(R"((?<![\w.])([A-Z]\w*)(?:\s+on\s+[\w.]+)?\s*\{)"));
    static const QRegularExpression property(
        QStringLiteral(R"((?:^|[;{\n])\s*([a-zA-Z][\w.]*)\s*:\s*([^;\n]*))"));
    QList<Block> blocks;
    for (auto it = start.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        Block b;
        b.type = m.captured(1);
        b.open = m.capturedEnd() - 1;
        b.close = closingBrace(text, b.open);
        const QString own = ownText(text, b.open, b.close);
        for (auto p = property.globalMatch(own); p.hasNext();) {
            const auto pm = p.next();
            QString value = pm.captured(2);
            const qsizetype comment = value.indexOf(QStringLiteral("//"));
            if (comment >= 0)
                value.truncate(comment);
            b.properties.insert(pm.captured(1), value.trimmed());
        }
        b.id = b.properties.value(QStringLiteral("id"));
        blocks.append(b);
    }
    return blocks;
}

/// Whether the block never stops by itself once it runs.
bool isEndless(const Block &b)
{
    if (b.type == QLatin1String("BusyIndicator"))
        return true;
    if (b.type == QLatin1String("Timer"))
        return b.properties.value(QStringLiteral("repeat")) == QLatin1String("true");
    if (b.type.endsWith(QLatin1String("Animation")) || b.type.endsWith(QLatin1String("Animator")))
        return b.properties.value(QStringLiteral("loops")) == QLatin1String("Animation.Infinite");
    return false;
}

/// The innermost block holding the one at `index`.
std::optional<qsizetype> parentOf(const QList<Block> &blocks, qsizetype index)
{
    std::optional<qsizetype> parent;
    for (qsizetype i = 0; i < blocks.size(); ++i)
        if (i != index && blocks[i].open < blocks[index].open
            && blocks[i].close > blocks[index].close
            && (!parent || blocks[i].open > blocks[*parent].open))
            parent = i;
    return parent;
}

/// Types whose visibility is their being opened, on demand, by the code that needs them.
bool opensOnDemand(const QString &type)
{
    static const QStringList popups { QStringLiteral("Popup"), QStringLiteral("Dialog"),
        QStringLiteral("Drawer"), QStringLiteral("Menu"), QStringLiteral("ToolTip") };
    return popups.contains(type);
}

/// What makes the mover run, with "visible", "parent.visible" and "<id>.visible" followed to
/// the condition they stand for (an item without a visible binding of its own is as visible as
/// its parent); empty when it is always or not stated. A component's root named by its id
/// ("root.visible": a placeholder or a loading view, shown by its user only while the work
/// runs) and a popup (open only while it is wanted) are conditions of their own.
QString runCondition(const QList<Block> &blocks, qsizetype index)
{
    QString condition = blocks[index].properties.value(QStringLiteral("running"));
    qsizetype at = index;
    for (int step = 0; step < 8; ++step) {
        std::optional<qsizetype> source;
        bool namedById = false;
        if (condition == QLatin1String("visible")) {
            source = at;
        } else if (condition == QLatin1String("parent.visible")) {
            source = parentOf(blocks, at);
        } else if (condition.endsWith(QLatin1String(".visible"))) {
            const QString id = condition.chopped(8);
            for (qsizetype i = 0; i < blocks.size(); ++i)
                if (blocks[i].id == id)
                    source = i;
            namedById = true;
        } else {
            break;
        }
        while (source && !blocks[*source].properties.contains(QStringLiteral("visible"))) {
            if (opensOnDemand(blocks[*source].type))
                return QStringLiteral("(open on demand)");
            const std::optional<qsizetype> up = parentOf(blocks, *source);
            if (!up)
                return namedById ? QStringLiteral("(the component is shown)") : QString();
            source = up;
        }
        if (!source)
            return {};
        condition = blocks[*source].properties.value(QStringLiteral("visible"));
        at = *source;
        // "visible: running" beside "running: visible" says nothing.
        if (condition == QLatin1String("running"))
            return {};
    }
    return condition;
}

/// The fault of each endless mover of the QML text, one line each; empty when there is none.
QStringList moverFaults(const QString &text)
{
    const QList<Block> blocks = blocksOf(text);
    QStringList faults;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (!isEndless(blocks[i]))
            continue;
        const int line = int(text.left(blocks[i].open).count(u'\n')) + 1;
        const QString condition = runCondition(blocks, i);
        if (condition.isEmpty() || condition == QLatin1String("true"))
            faults << QStringLiteral("line %1: %2 runs always").arg(line).arg(blocks[i].type);
        else if (condition.contains(QLatin1String("hasMore")))
            faults << QStringLiteral("line %1: %2 runs while more may exist (%3), not while "
                                     "work runs")
                          .arg(line)
                          .arg(blocks[i].type, condition);
    }
    return faults;
}

struct MoverCase
{
    const char *name;
    const char *qml;
    int faults;
};

TEST(IdleMovers, TheCheckTellsAMoverThatRunsOnWorkFromOneThatRunsAlways)
{
    const MoverCase cases[] = {
        { "spinner without running", "Item { BusyIndicator { anchors.centerIn: parent } }", 1 },
        { "spinner on a work flag", "BusyIndicator { running: list.loading; visible: running }",
            0 },
        { "spinner shown by a work flag",
            "BusyIndicator { visible: day.loading; running: visible }", 0 },
        { "footer spinner while more may exist",
            "Item { BusyIndicator { visible: rows.hasMore && rows.count > 0; running: visible } }",
            1 },
        { "spinner on its parent's work flag",
            "ColumnLayout { visible: voice.processing\n BusyIndicator { running: parent.visible } "
            "}",
            0 },
        { "spinner on a parent that is always shown",
            "ColumnLayout { BusyIndicator { running: parent.visible } }", 1 },
        { "endless pulse without running",
            "Rectangle { SequentialAnimation on opacity { loops: Animation.Infinite\n"
            " NumberAnimation { from: 1; to: 0.5 } } }",
            1 },
        { "endless pulse on a work flag",
            "Rectangle { SequentialAnimation on opacity { loops: Animation.Infinite\n"
            " running: root.loading\n NumberAnimation { from: 1; to: 0.5 } } }",
            0 },
        { "one pass needs no condition", "NumberAnimation { running: true; duration: 200 }", 0 },
        { "repeating timer always on", "Timer { interval: 500; repeat: true; running: true }", 1 },
        { "repeating timer started by code", "Timer { id: poll; interval: 500; repeat: true }", 1 },
        { "one-shot timer", "Timer { interval: 500; onTriggered: hide() }", 0 },
        { "loading view's spinner on its root",
            "Rectangle { id: root\n Column { BusyIndicator { running: root.visible } } }", 0 },
        { "spinner of a progress dialog",
            "Dialog { id: progress\n RowLayout { BusyIndicator { running: progress.visible } } }",
            0 },
        { "ring shown by its holder's flag",
            "Item { visible: backup.running\n Canvas { id: ring\n RotationAnimator on rotation "
            "{ loops: Animation.Infinite; running: ring.visible } } }",
            0 },
        { "spinner on an item's id",
            "Item { id: box; visible: sync.running\n"
            " RotationAnimator on rotation { loops: Animation.Infinite; "
            "running: box.visible } }",
            0 },
    };
    for (const MoverCase &c : cases)
        EXPECT_EQ(moverFaults(QString::fromUtf8(c.qml)).size(), c.faults)
            << c.name << ": " << moverFaults(QString::fromUtf8(c.qml)).join(u'\n').toStdString();
}

TEST(IdleMovers, EveryEndlessMoverOfTheAppRunsOnlyWhileItsWorkRuns)
{
    QDirIterator files(QStringLiteral(KP_SOURCE_DIR "/app"), { QStringLiteral("*.qml") },
        QDir::Files, QDirIterator::Subdirectories);
    int movers = 0;
    QStringList faults;
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        const QList<Block> blocks = blocksOf(text);
        movers += int(std::count_if(blocks.cbegin(), blocks.cend(), isEndless));
        for (const QString &fault : moverFaults(text))
            faults << path.mid(path.indexOf(QLatin1String("/app/")) + 1) + u' ' + fault;
    }
    // The walk found the app's spinners at all (a wrong folder would pass with none).
    EXPECT_GT(movers, 20);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

/// The names of the objects under the item (itself included) that run now: transitions and
/// animations, by their type.
QStringList runningUnder(QObject *root)
{
    QStringList running;
    QList<QObject *> objects = root->findChildren<QObject *>();
    objects.prepend(root);
    for (QObject *o : objects) {
        const QQmlProperty flag(o, QStringLiteral("running"));
        if (flag.isValid() && flag.read().toBool())
            running << QString::fromLatin1(o->metaObject()->className());
    }
    return running;
}

// A scroll bar that is on while the content overflows and off while it fits: a sheet or page
// not open yet switches its bar off once it is first laid out, and the style's fade then played
// on the hidden bar and redrew the still window some 2.5 s later. The kit's bar switches at
// once; the style's own bar is the check's counterpart (it fades).
TEST(IdleMovers, AScrollBarSwitchedOffByItsContentPlaysNoFade)
{
    struct Case
    {
        const char *bar;
        bool fades;
    };
    for (const Case c : {
             Case { "OverflowScrollBar { overflowing: f.contentHeight > f.height }", false },
             Case { "ScrollBar { policy: f.contentHeight > f.height ? ScrollBar.AlwaysOn : "
                    "ScrollBar.AlwaysOff }",
                 true },
         }) {
        kp::test::QmlHarness h;
        ASSERT_TRUE(h.load(QStringLiteral("Item { Flickable { id: f; objectName: \"view\"; "
                                          "width: 200; height: 100; contentHeight: 300\n "
                                          "ScrollBar.vertical: %1 } }")
                               .arg(QLatin1String(c.bar))));
        QQuickItem *view = h.findByObjectName(QStringLiteral("view"));
        ASSERT_NE(view, nullptr);
        QObject *bar
            = QQmlProperty::read(view, QStringLiteral("ScrollBar.vertical"), qmlContext(view))
                  .value<QObject *>();
        ASSERT_NE(bar, nullptr) << c.bar;
        EXPECT_EQ(bar->property("visible").toBool(), true) << c.bar;
        ASSERT_TRUE(h.waitFor([&] { return runningUnder(bar).isEmpty(); })) << c.bar;
        // Shown at full strength while the content overflows.
        const auto *thumb = bar->property("contentItem").value<QQuickItem *>();
        ASSERT_NE(thumb, nullptr) << c.bar;
        EXPECT_EQ(thumb->opacity(), 1.0) << c.bar;

        view->setProperty("contentHeight", 50);
        EXPECT_EQ(bar->property("visible").toBool(), false) << c.bar;
        EXPECT_EQ(!runningUnder(bar).isEmpty(), c.fades)
            << c.bar << ": " << runningUnder(bar).join(u' ').toStdString();
    }
}

// Every bar of the app that is on or off by a condition is the kit's.
TEST(IdleMovers, EveryScrollBarSwitchedByAConditionIsTheKitsOne)
{
    static const QRegularExpression switched(
        QStringLiteral(R"((?<![\w.])ScrollBar\s*\{[^{}]*policy\s*:[^{}\n]*\?[^{}\n]*AlwaysO)"));
    QDirIterator files(QStringLiteral(KP_SOURCE_DIR "/app"), { QStringLiteral("*.qml") },
        QDir::Files, QDirIterator::Subdirectories);
    QStringList faults;
    int kitBars = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        kitBars += int(text.count(QStringLiteral("OverflowScrollBar {")));
        if (path.endsWith(QLatin1String("/OverflowScrollBar.qml")))
            continue;
        for (auto m = switched.globalMatch(text); m.hasNext();) {
            const auto found = m.next();
            faults << QStringLiteral("%1 line %2")
                          .arg(path.mid(path.indexOf(QLatin1String("/app/")) + 1))
                          .arg(text.left(found.capturedStart()).count(u'\n') + 1);
        }
    }
    // The walk found the kit's bars at all (a wrong folder would pass with none).
    EXPECT_GE(kitBars, 4);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

/// The animation clock of the test's thread, moved only when told: an animation's progress is
/// read after a known span of its time, whatever the machine's load.
class SteppedClock : public QAnimationDriver
{
public:
    SteppedClock() { install(); }
    ~SteppedClock() override { uninstall(); }
    void step(qint64 ms)
    {
        m_now += ms;
        advance();
    }
    qint64 elapsed() const override { return m_now; }

private:
    qint64 m_now = 0;
};

// A list with rows has a current row and, with no highlight of its own, an invisible highlight
// that follows it; the style's follows it at 400 px a second, so a tab shown for the first time
// (its rows laid out from nothing to the window's width) kept every frame of the window drawn
// for more than a second with nothing to see. The kit's list takes the row's size and place in
// one step of the clock; the plain list is the check's counterpart (it glides).
TEST(IdleMovers, AListsHighlightTakesItsRowsNewSizeInOneStep)
{
    struct Case
    {
        const char *view;
        bool glides;
    };
    for (const Case c : { Case { "AppListView", false }, Case { "ListView", true } }) {
        kp::test::QmlHarness h;
        ASSERT_TRUE(h.load(QStringLiteral("Item { %1 { id: v; objectName: \"view\"; width: 100; "
                                          "height: 300; model: 3\n delegate: Rectangle { "
                                          "width: v.width; height: 40 } } }")
                               .arg(QLatin1String(c.view))));
        QQuickItem *view = h.findByObjectName(QStringLiteral("view"));
        ASSERT_NE(view, nullptr);
        const auto item
            = [&](const char *name) { return view->property(name).value<QQuickItem *>(); };
        ASSERT_TRUE(h.waitFor([&] {
            return item("currentItem") && item("highlightItem")
                && item("highlightItem")->width() == 100;
        })) << c.view;

        SteppedClock clock;
        view->setWidth(900);
        ASSERT_EQ(item("currentItem")->width(), 900) << c.view;
        clock.step(16);
        clock.step(16);
        EXPECT_EQ(item("highlightItem")->width() < 900, c.glides)
            << c.view << ": the highlight is " << item("highlightItem")->width() << " wide";
    }
}

// Every list view of the app is the kit's.
TEST(IdleMovers, EveryListViewOfTheAppIsTheKitsOne)
{
    static const QRegularExpression plain(QStringLiteral(R"((?<![\w.])ListView\s*\{)"));
    QDirIterator files(QStringLiteral(KP_SOURCE_DIR "/app"), { QStringLiteral("*.qml") },
        QDir::Files, QDirIterator::Subdirectories);
    QStringList faults;
    int kitLists = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        kitLists += int(text.count(QStringLiteral("AppListView {")));
        if (path.endsWith(QLatin1String("/AppListView.qml")))
            continue;
        for (auto m = plain.globalMatch(text); m.hasNext();) {
            const auto found = m.next();
            faults << QStringLiteral("%1 line %2")
                          .arg(path.mid(path.indexOf(QLatin1String("/app/")) + 1))
                          .arg(text.left(found.capturedStart()).count(u'\n') + 1);
        }
    }
    // The walk found the kit's lists at all (a wrong folder would pass with none).
    EXPECT_GE(kitLists, 20);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

} // namespace
