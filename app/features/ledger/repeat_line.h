#pragma once

// A line of a repeated sale as the credit sale screen receives it: which product, how many.
// The lines come as a route argument ("tekrarUrunleri", a list of maps of productId and
// quantity) and are read once into this shape when the screen is opened.

#include <QString>
#include <QVariantList>
#include <QVector>

namespace kp {

struct RepeatLine
{
    QString productId;
    double quantity = 1;

    bool operator==(const RepeatLine &) const = default;
};

/// The lines of a "tekrarUrunleri" argument in order: entries that are not maps are skipped; a
/// missing, non-numeric or non-positive quantity reads as 1; a missing productId stays empty
/// (the product is then reported as no longer available).
QVector<RepeatLine> repeatLinesFrom(const QVariantList &argument);

} // namespace kp
