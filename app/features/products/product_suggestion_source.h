#pragma once

// Products of the shared catalogue that other businesses keep, offered by name while a user
// searches and by barcode while a product card is filled. The catalogue service answers through
// this interface; the process-wide source asks the backend client's procedures until another is
// set. A source never fails towards its caller: no answer is an empty list or no suggestion.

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

/// The catalogue's answer for one barcode.
struct BarcodeSuggestion
{
    /// The catalogue's product; none when it has none or could not be asked.
    std::optional<ProductSuggestion> suggestion {};
    /// The catalogue answered: (none, true) is "not in the catalogue", (none, false) "not
    /// asked or not reachable", which screens must not present as a missing product.
    bool reached = false;
};

class ProductSuggestionSource
{
public:
    virtual ~ProductSuggestionSource() = default;
    /// Suggestions for a typed text in the business's sector, in the catalogue's order.
    virtual QCoro::Task<QVector<ProductSuggestion>> suggestByName(
        QString text, std::optional<QString> sector)
        = 0;
    /// The catalogue's product for a scanned or typed barcode.
    virtual QCoro::Task<BarcodeSuggestion> suggestByBarcode(QString code);

    /// The process-wide source: the backend catalogue unless another was set.
    static std::shared_ptr<ProductSuggestionSource> instance();
    static void setInstance(std::shared_ptr<ProductSuggestionSource> source);
};

} // namespace kp
