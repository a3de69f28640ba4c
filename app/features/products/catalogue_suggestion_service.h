#pragma once

// The shared product catalogue asked through the backend client's two procedures:
// "urun_onerisi_barkod" for a barcode and "urun_onerisi_ad" for a name fragment in the
// business's sector. Each call gets 4 s; a catalogue that is slow, offline, not configured or
// answers in a shape it should not is the same as no suggestion, and nothing is shown or
// logged: a shop owner typing a product card is never stopped by the catalogue.
//
//   auto found = co_await service.suggestByBarcode(QStringLiteral(" 8690504012345 "));
//   if (found.suggestion) ...            // fill empty fields
//   else if (found.reached) ...          // "Bu ürün katalogda yok…"

#include "core/clock.h"
#include "core/result.h"
#include "features/products/product_suggestion_source.h"

#include <QJsonObject>

namespace kp {

class BackendClient;

/// A suggestion read from one object of a procedure's answer; a failure when "ad" is missing or
/// a key holds a value of the wrong type.
Result<ProductSuggestion> productSuggestionFromJson(const QJsonObject &object);

class CatalogueSuggestionService : public ProductSuggestionSource
{
public:
    /// The time each procedure call gets.
    static constexpr qint64 kTimeLimitMs = 4000;

    /// Asks the process-wide backend client, timed by the system clock.
    CatalogueSuggestionService();
    /// Asks the given client (not owned), timed by the given clock.
    CatalogueSuggestionService(BackendClient &client, Clock &clock);

    QCoro::Task<QVector<ProductSuggestion>> suggestByName(
        QString text, std::optional<QString> sector) override;
    QCoro::Task<BarcodeSuggestion> suggestByBarcode(QString code) override;

private:
    /// The procedure's answer, or none when it failed, threw or took longer than the limit.
    QCoro::Task<std::optional<QJsonValue>> call(QString name, QJsonObject params);

    BackendClient *m_client; // none: the process-wide one at each call
    Clock &m_clock;
};

} // namespace kp
