/*
 * Builds a QML scene from source text in a real window, then finds, clicks and scrolls its items
 * the way a test needs. Loading puts the new root into the one view that the lookups, the input
 * and the frame grabs share. The lookups walk the visual item tree afresh on each call, so they
 * see items created since the last one. Waiting runs the event loop, and stillness is judged by
 * comparing grabbed frames.
 */
#include "support/qml_harness.h"

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>

namespace kp::test {

namespace {
// Parents come before their children, so a search that takes the first match gets the outer item,
// such as a button ahead of the label inside it with the same text.
void collectItems(QQuickItem *item, QList<QQuickItem *> &out)
{
    if (!item)
        return;
    out << item;
    for (QQuickItem *child : item->childItems())
        collectItems(child, out);
}

// Opacity is not inherited as a property value, so every ancestor is checked. Clipping and scroll
// position play no part: an item scrolled out of view still counts as visible.
bool effectivelyVisible(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible() || i->opacity() <= 0.0)
            return false;
    return true;
}
} // namespace

QmlHarness::QmlHarness(QSize size)
    : m_view(std::make_unique<QQuickView>())
{
    m_view->engine()->addImportPath(QStringLiteral(KP_QML_IMPORT_DIR));
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->resize(size);
}

QmlHarness::~QmlHarness() = default;

QQmlEngine *QmlHarness::engine() const
{
    return m_view->engine();
}

// Bindings look the name up in the context that load() creates the scene in, so set it before
// loading. The context does not take ownership; the object must outlive its use.
void QmlHarness::setContextProperty(const QString &name, QObject *object)
{
    m_view->rootContext()->setContextProperty(name, object);
}

bool QmlHarness::load(const QString &body, const QString &extraImports)
{
    const QString source
        = QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Kalvoren\n")
        + extraImports + QLatin1Char('\n') + body + QLatin1Char('\n');
    // Drops the previous scene first, so after a failed load there is no old root left to find.
    m_view->setSource(QUrl());
    QQmlComponent component(m_view->engine());
    component.setData(source.toUtf8(), QUrl(QStringLiteral("file:///harness.qml")));
    if (component.isError()) {
        m_errors = component.errorString();
        qWarning().noquote() << m_errors;
        return false;
    }
    QObject *object = component.create(m_view->rootContext());
    if (!object) {
        m_errors = component.errorString();
        qWarning().noquote() << m_errors;
        return false;
    }
    m_view->setContent(component.url(), nullptr, object);
    m_view->show();
    if (!QTest::qWaitForWindowExposed(m_view.get()))
        qWarning("harness window was not exposed");
    settle();
    return true;
}

QQuickItem *QmlHarness::root() const
{
    return m_view->rootObject();
}

QQuickItem *QmlHarness::findText(const QString &text) const
{
    QList<QQuickItem *> items;
    collectItems(m_view->contentItem(), items);
    for (QQuickItem *item : items) {
        const QVariant t = item->property("text");
        if (t.isValid() && t.toString() == text && effectivelyVisible(item))
            return item;
    }
    return nullptr;
}

QStringList QmlHarness::visibleTexts() const
{
    QList<QQuickItem *> items;
    collectItems(m_view->contentItem(), items);
    QStringList texts;
    for (QQuickItem *item : items) {
        const QVariant t = item->property("text");
        if (t.isValid() && !t.toString().isEmpty() && effectivelyVisible(item))
            texts << t.toString();
    }
    return texts;
}

// Unlike findText(), this also returns hidden items.
QQuickItem *QmlHarness::findByObjectName(const QString &name) const
{
    QList<QQuickItem *> items;
    collectItems(m_view->contentItem(), items);
    for (QQuickItem *item : items)
        if (item->objectName() == name)
            return item;
    return nullptr;
}

// Nothing is scrolled here; an item outside the window needs scrollIntoView() first.
void QmlHarness::click(QQuickItem *item)
{
    if (!item)
        return;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    settle(1000);
}

void QmlHarness::wait(int ms)
{
    QTest::qWait(ms);
}

bool QmlHarness::waitFor(const std::function<bool()> &predicate, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The predicate is tried before the clock, so a condition that already holds succeeds even
    // with a timeout of zero.
    while (!predicate()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Moves only the nearest enclosing flickable, and only as far as needed. In a view 400 high at
// contentY 0, an item from 500 to 540 gives 540 - 400 + 8 = 148.
void QmlHarness::scrollIntoView(QQuickItem *item)
{
    if (!item)
        return;
    QQuickItem *flickable = item->parentItem();
    while (flickable && !flickable->inherits("QQuickFlickable"))
        flickable = flickable->parentItem();
    if (!flickable || flickable->height() <= 0)
        return;
    auto *content = flickable->property("contentItem").value<QQuickItem *>();
    if (!content)
        return;
    constexpr qreal kMargin = 8;
    const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
    const qreal bottom = top + item->height();
    const qreal contentY = flickable->property("contentY").toReal();
    // A list view's content can start above zero (its originY, once delegates above the first
    // shown one were measured); the scroll range runs from there.
    const qreal lowest = flickable->property("originY").toReal();
    // Content shorter than the view would put the upper bound below the lower one, which
    // std::clamp does not allow; the max makes both equal.
    const qreal highest = std::max<qreal>(
        lowest, lowest + flickable->property("contentHeight").toReal() - flickable->height());
    qreal wanted = contentY;
    if (top < contentY)
        wanted = top - kMargin;
    else if (bottom > contentY + flickable->height())
        wanted = bottom - flickable->height() + kMargin;
    wanted = std::clamp<qreal>(wanted, lowest, highest);
    if (wanted != contentY)
        flickable->setProperty("contentY", wanted);
}

bool QmlHarness::settle(int timeoutMs)
{
    // Frames 20 ms apart: a running animation changes every one of them, so three alike in a
    // row mean nothing moves (a caret's blink, every half second, only delays the verdict).
    constexpr int kAlikeFrames = 3;
    constexpr int kFrameGapMs = 20;
    QElapsedTimer timer;
    timer.start();
    QImage last = grab();
    for (int alike = 0; alike < kAlikeFrames;) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(kFrameGapMs);
        QImage next = grab();
        // One differing frame restarts the count, so a still scene takes at least three gaps, 60
        // ms.
        alike = next == last ? alike + 1 : 0;
        last = std::move(next);
    }
    return true;
}

QImage QmlHarness::grab()
{
    return m_view->grabWindow();
}

} // namespace kp::test
