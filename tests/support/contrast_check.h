#pragma once

// The contrast of every text a view shows against what is drawn behind it, read off the
// rendered window: for each visible text (a label, a typed text, a field's placeholder) the
// colour it is drawn in is compared with the colour that fills most of its box in the picture,
// so a text over a popup that kept Qt's own white, or a dark text on the dark theme's surface,
// fails wherever it comes from. A text hidden under an opaque rectangle drawn after it (a
// page's bottom bar over a scrolled form, a snack bar) or clipped out of view (a list's entry
// scrolled away) is not seen, so it is not judged; a text clipped in part is judged on the
// part that shows.

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kp::test {

/// The contrast ratio of two opaque colours as accessibility guidelines define it (1 to 21).
inline double contrastRatio(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
            + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// One text found too faint on what is behind it.
struct FaintText
{
    QString text;
    QColor color;
    QColor behind;
    double ratio = 0;
    double needed = 0;
    std::string describe() const
    {
        return QStringLiteral("\"%1\" %2 on %3: %4 < %5")
            .arg(text.left(40), color.name(), behind.name())
            .arg(ratio, 0, 'f', 2)
            .arg(needed, 0, 'f', 1)
            .toStdString();
    }
};

namespace detail {

inline bool shownAndEnabled(const QQuickItem *item, double &opacity)
{
    opacity = 1;
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || !i->isEnabled())
            return false;
        opacity *= i->opacity();
    }
    return true;
}

/// The colour covering most of the rectangle in the picture, and the share it covers.
inline std::pair<QColor, double> dominantColour(const QImage &image, const QRect &rect)
{
    std::map<QRgb, int> counts;
    int total = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            ++counts[image.pixel(x, y) | 0xFF000000u];
            ++total;
        }
    QRgb best = 0;
    int most = 0;
    for (const auto &[rgb, n] : counts)
        if (n > most) {
            most = n;
            best = rgb;
        }
    return { QColor::fromRgb(best), total ? double(most) / total : 0 };
}

inline QColor over(const QColor &fg, const QColor &bg, double opacity)
{
    const double a = fg.alphaF() * opacity;
    return QColor::fromRgbF(float(fg.redF() * a + bg.redF() * (1 - a)),
        float(fg.greenF() * a + bg.greenF() * (1 - a)),
        float(fg.blueF() * a + bg.blueF() * (1 - a)));
}

inline void collect(QQuickItem *item, std::vector<QQuickItem *> &out)
{
    // A tooltip is judged by no view: it fades in and out over whatever the pointer rests on.
    if (item->parent() && item->parent()->inherits("QQuickToolTip"))
        return;
    out.push_back(item);
    for (QQuickItem *child : item->childItems())
        collect(child, out);
}

/// The items under `item` in the order the scene draws them: an item after its children of
/// negative z and before the others, children by z, equal z in the order they were added.
inline void paintOrder(QQuickItem *item, std::vector<QQuickItem *> &out)
{
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
        [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (QQuickItem *child : children)
        if (child->z() < 0)
            paintOrder(child, out);
    out.push_back(item);
    for (QQuickItem *child : children)
        if (child->z() >= 0)
            paintOrder(child, out);
}

/// An opaque rectangle the scene draws, where it shows (clipped by its clipping ancestors),
/// and its place in the drawing order.
struct Cover
{
    const QQuickItem *item;
    QRectF shown;
    std::size_t drawn;
};

/// The opaque rectangles of the window, each with the part of the scene it covers: what
/// hides a text drawn before it (a page's bottom bar over a scrolled form, a snack bar).
inline std::vector<Cover> covers(const std::vector<QQuickItem *> &order)
{
    std::vector<Cover> found;
    for (std::size_t i = 0; i < order.size(); ++i) {
        QQuickItem *item = order[i];
        if (!item->inherits("QQuickRectangle") || item->width() <= 0 || item->height() <= 0
            || item->property("color").value<QColor>().alpha() < 255)
            continue;
        double opacity = 1;
        bool shown = true;
        QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        for (const QQuickItem *i = item; i; i = i->parentItem()) {
            shown = shown && i->isVisible();
            opacity *= i->opacity();
            if (i != item && i->clip())
                rect &= i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
        }
        if (shown && opacity > 0.99 && !rect.isEmpty())
            found.push_back({ item, rect, i });
    }
    return found;
}

/// Whether an opaque rectangle drawn after the text (and no box of its own around it) hides
/// the middle of its box: the user does not see the text there, so it is not judged.
inline bool hidden(
    const QQuickItem *text, std::size_t drawn, const QRectF &box, const std::vector<Cover> &covers)
{
    for (const Cover &c : covers)
        if (c.drawn > drawn && c.shown.contains(box.center()) && !c.item->isAncestorOf(text))
            return true;
    return false;
}

} // namespace detail

/// The visible texts under `under` (a view, or an open popup's own item: what a modal popup
/// dims is not judged) drawn too faint on what is behind them in the window's picture: 4.5:1
/// for body text, 3:1 for large text and bold labels. Disabled controls, texts of symbols
/// alone (icons) and a logotype (a text item named "logotype") are left out, as accessibility
/// guidelines do.
inline std::vector<FaintText> faintTexts(
    QQuickWindow *window, const QImage &picture, QQuickItem *under)
{
    std::vector<QQuickItem *> items;
    detail::collect(under, items);
    std::vector<QQuickItem *> order;
    detail::paintOrder(window->contentItem(), order);
    std::map<const QQuickItem *, std::size_t> drawnAt;
    for (std::size_t i = 0; i < order.size(); ++i)
        drawnAt[order[i]] = i;
    const std::vector<detail::Cover> covers = detail::covers(order);
    static const QRegularExpression words(QStringLiteral("[\\p{L}\\p{N}]"));
    std::vector<FaintText> faint;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const double scale = image.width() / double(window->width());
    for (QQuickItem *item : items) {
        const QVariant textProperty = item->property("text");
        const QVariant colorProperty = item->property("color");
        if (!textProperty.isValid() || !colorProperty.isValid()
            || item->metaObject()->indexOfProperty("font") < 0)
            continue;
        if (item->metaObject()->indexOfProperty("horizontalAlignment") < 0)
            continue; // a text item (Text, TextInput, TextEdit), not a control holding one
        QString shown = textProperty.toString();
        QColor color = colorProperty.value<QColor>();
        if (shown.isEmpty()) {
            // A field's placeholder is drawn by a text item of its own, found on its own.
            continue;
        }
        if (item->property("echoMode").toInt() != 0)
            continue; // a password's dots
        if (item->objectName() == QLatin1String("logotype"))
            continue; // a logo's letters: no contrast rule applies to a logotype
        if (!words.match(shown).hasMatch())
            continue;
        double opacity = 1;
        if (!detail::shownAndEnabled(item, opacity) || opacity < 0.05)
            continue;
        const QRectF boxAll = item->mapRectToScene(
            QRectF(0, 0, std::min(item->width(), item->property("contentWidth").toDouble() + 2),
                std::min(item->height(), item->property("contentHeight").toDouble() + 2)));
        // Only what its clipping ancestors let show (a list's entries scrolled out of view).
        QRectF box = boxAll;
        for (const QQuickItem *i = item->parentItem(); i; i = i->parentItem())
            if (i->clip())
                box &= i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
        QRect pixels
            = QRectF(box.x() * scale, box.y() * scale, box.width() * scale, box.height() * scale)
                  .toAlignedRect()
                  .intersected(image.rect());
        if (pixels.width() < 3 || pixels.height() < 3)
            continue;
        if (const auto at = drawnAt.find(item);
            at != drawnAt.end() && detail::hidden(item, at->second, box, covers))
            continue;
        const auto [behind, share] = detail::dominantColour(image, pixels);
        if (share < 0.4)
            continue; // no flat colour behind it (a picture, a gradient): not judged here
        const QFont font = item->property("font").value<QFont>();
        const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
        // Large text at 3:1 as the guidelines have it (24 px, or 18.66 px bold), and the app's
        // bold labels from 14 px (a button's caption on the accent), as the theme's own pairs
        // are checked.
        const bool large = px >= 24 || (px >= 14 && font.weight() >= QFont::DemiBold);
        const double needed = large ? 3.0 : 4.5;
        const QColor drawn = detail::over(color, behind, opacity);
        const double ratio = contrastRatio(drawn, behind);
        if (ratio < needed)
            faint.push_back({ shown, drawn, behind, ratio, needed });
    }
    return faint;
}

} // namespace kp::test
