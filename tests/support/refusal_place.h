#pragma once

// Where a money field's refusal is shown, judged alike by the in-process money walk and by the
// driver loaded into the real program: the shown texts that read the refusal, and whether one
// of them sits beside the field's input (under or over it within a line, starting or centred
// within the field's columns, or just after it on its line), never under another field of its
// row or somewhere else on the page.

#include <QList>
#include <QQuickItem>
#include <QRectF>
#include <QString>

#include <algorithm>

namespace kp::test {

/// The shown text items under `root` that read exactly `text`.
inline QList<QQuickItem *> shownTextsReading(QQuickItem *root, const QString &text)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> pending { root };
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (!item->isVisible() || item->opacity() <= 0)
            continue;
        pending << item->childItems();
        if (item->inherits("QQuickText") && item->property("text").toString() == text)
            found << item;
    }
    return found;
}

/// The whole input in the scene (a text input's bounding rectangle is only its text's).
inline QRectF sceneRectOf(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

/// Whether one of the labels lies beside the input, as the header says.
inline bool refusalBeside(QQuickItem *input, const QList<QQuickItem *> &labels)
{
    const QRectF field = sceneRectOf(input);
    for (QQuickItem *label : labels) {
        const QRectF at = label->mapRectToScene(label->boundingRect());
        const double dy = std::max({ 0.0, at.top() - field.bottom(), field.top() - at.bottom() });
        const double dx = std::max({ 0.0, at.left() - field.right(), field.left() - at.right() });
        // A text longer than a narrow field runs on past it: its start or its centre counts.
        const auto within = [&](double x) { return x >= field.left() - 1 && x <= field.right(); };
        const bool underTheField = within(at.left()) || within(at.center().x());
        if ((underTheField && dy <= 40) || (dy == 0 && dx <= 40))
            return true;
    }
    return false;
}

/// Where the field and each label lie, for failure messages.
inline QString placesOf(QQuickItem *input, const QList<QQuickItem *> &labels)
{
    const auto place = [](const QRectF &r) {
        return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QString out
        = QStringLiteral("field ") + place(sceneRectOf(input)) + QStringLiteral(", refusals:");
    for (QQuickItem *label : labels)
        out += u' ' + place(label->mapRectToScene(label->boundingRect()));
    return out;
}

} // namespace kp::test
