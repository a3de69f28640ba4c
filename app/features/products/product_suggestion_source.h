#pragma once

// Products of the shared catalogue that other businesses keep, offered by name while a user
// searches. The catalogue service answers through this interface; until it is set, there are
// no suggestions. A source never fails towards its caller: no answer is an empty list.

#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kp {

/// One product of the shared catalogue.
struct ProductSuggestion
{
    QString name {};
    std::optional<QString> barcode {};
    std::optional<QString> unit {};
    std::optional<QString> category {};
    /// "kullanici" (other businesses) or "off" (Open Food Facts).
    QString source = QStringLiteral("kullanici");
    std::optional<double> priceHint {};
};

class ProductSuggestionSource
{
public:
    virtual ~ProductSuggestionSource() = default;
    /// Suggestions for a typed text in the business's sector, in the catalogue's order.
    virtual QCoro::Task<QVector<ProductSuggestion>> suggestByName(
        QString text, std::optional<QString> sector)
        = 0;

    /// The process-wide source; none until the catalogue service sets one.
    static std::shared_ptr<ProductSuggestionSource> instance();
    static void setInstance(std::shared_ptr<ProductSuggestionSource> source);
};

} // namespace kp
