#pragma once

// The route table: every route name of the app and what it opens. routeTable is a pure
// function from (name, argument) to a RoutePlan: the screen (a QML component of the app
// module, named after its file), the screen's inputs read from the argument, a permission
// gate, the narrow frame, or an error or not-found page. Names are compared as whole texts,
// case-sensitive; nothing is parsed out of a name, so "/customers?x=1" is unknown.
//
// A feature makes its screen reachable by adding the QML file named in the table (for
// example app/features/customers/qml/CustomerDetailScreen.qml) that declares the inputs
// below as properties; no registration is needed. Until the file exists the route shows a
// plain page with the route's name.
//
// Screen inputs (property names), by route:
//   /login notice · /telefonla-devam kayit, numara · /business-selection isSwitch ·
//   /settings/home-features firstTime · /products/quick-entry deviceMode ·
//   /orders and /transactions customerId, customerName · /orders/form orderId, customerId ·
//   /orders/cash-handover tutar, gun · /orders/detail orderId ·
//   /products/edit, /products/detail, /stock/product-history, /stock/quick-entry productId ·
//   /customers/add secimIcin · /customers/edit, /customers/detail customerId ·
//   /transactions/credit-options customerId · /transactions/quick customerId, collectionMode ·
//   /transactions/add barkod, businessId, customerId, tekrarUrunleri ·
//   /transactions/detail saleId · /ocr/capture imagePath ·
//   /ocr/stock-entry initialMode, imagePath · /barcode/generator product ·
//   /reports initialPeriod · /join-team code · /voice-credit/advanced autoStart, asOrder ·
//   /voice-credit/review parseResult, originalTranscript, asOrder.
// An optional input that is absent is not set, so the screen's own default applies.

#include "shell/routes/permissions.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace kp {

enum class RouteKind { screen, errorPage, notFound };
enum class RouteFrame { none, narrow };

struct RoutePlan
{
    /// The requested name; none when the route had none.
    std::optional<QString> name;
    RouteKind kind = RouteKind::notFound;
    /// The screen's QML component, e.g. "CustomerDetailScreen".
    QString screen;
    /// The screen's inputs by property name.
    QVariantMap inputs;
    std::optional<GateRule> gate;
    RouteFrame frame = RouteFrame::none;
    /// The error page's message, already translated.
    QString message;

    /// What the page shows in its middle: the error message, or "Sayfa bulunamadı: {0}"
    /// with the name for an unknown route (translated); empty for a screen.
    QString pageText() const;
    /// The form QML reads: name, kind ("screen", "error", "notFound"), screen, inputs,
    /// gate (title, predicate, denialText) or null, frame ("none", "narrow"), pageText.
    QVariantMap toVariant() const;
};

/// The page for a route name and argument.
RoutePlan routeTable(const std::optional<QString> &name, const QVariant &argument = {});

/// Every route name of the table, in table order.
const QStringList &routeNames();

} // namespace kp
