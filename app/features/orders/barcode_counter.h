#pragma once

// Counting an order's goods by their barcodes: each accepted read adds one unit to the first
// line of that product that is not complete, never past its ordered quantity (a fractional
// 2.5 kg line takes 1, 1, then 0.5). The same code read again within 1.5 s is one read, so a
// reader held in front of a code counts one unit per 1.5 s at most. The lookup of a code is
// the caller's; a code that matched nothing is remembered as such.
//
//   BarcodeCounter counter(items, delivered);
//   auto outcome = counter.read(code, nowMs, productIdOfCode);

#include "database/rows/records.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

namespace kp {

class BarcodeCounter
{
public:
    /// How long the same code counts as one read.
    static constexpr qint64 kRepeatWindowMs = 1500;

    BarcodeCounter(QVector<db::OrderItem> items, QHash<QString, double> start);

    enum class Outcome {
        /// An empty code, or the same code within the window: nothing happens.
        ignored,
        /// No line of the order has the code's product.
        notInOrder,
        /// Every line of the product is complete.
        alreadyComplete,
        counted,
    };
    struct Read
    {
        Outcome outcome = Outcome::ignored;
        /// The line counted, or the complete line named.
        std::optional<db::OrderItem> item;
        double count = 0;
    };

    /// Whether the code passes the repeat filter at this time; a passing code becomes the last
    /// read.
    bool accept(const QString &code, qint64 nowMs);
    /// The cached product id of a code (an inner none: the code matched no product).
    std::optional<std::optional<QString>> cachedProduct(const QString &code) const;
    void cacheProduct(const QString &code, const std::optional<QString> &productId);
    /// Counts one unit of the product's first incomplete line.
    Read count(const std::optional<QString> &productId);

    const QHash<QString, double> &counted() const { return m_counted; }
    const QVector<db::OrderItem> &items() const { return m_items; }

private:
    QVector<db::OrderItem> m_items;
    QHash<QString, double> m_counted;
    QHash<QString, std::optional<QString>> m_cache;
    QString m_lastCode;
    std::optional<qint64> m_lastMs;
};

} // namespace kp
