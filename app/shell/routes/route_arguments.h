#pragma once

// Readers of route arguments. A route argument is whatever a caller passed with the route
// name: nothing, a text, a flag, a map, or a record of the app (a product row, a report
// period, a parsed voice entry). A reader never coerces: a value of another kind than the
// route asks for counts as absent, so "/customers/detail" with the number 5 opens the error
// page instead of a customer "5".

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

namespace kp {

/// The argument as text; absent when there is none or it is not a text.
std::optional<QString> textArgument(const QVariant &argument);
/// The named entry of a map argument; absent when the argument is not a map or lacks it.
QVariant mapEntry(const QVariant &argument, const QString &key);
/// A map entry that is a text; absent otherwise.
std::optional<QString> textEntry(const QVariant &argument, const QString &key);
/// True only for the boolean true.
bool isTrue(const QVariant &value);
/// A number (integer or real) as a real; absent for anything else, booleans included.
std::optional<double> realValue(const QVariant &value);
/// A date and time; absent for anything else.
std::optional<QVariant> dateTimeValue(const QVariant &value);

/// Records of the app that routes take are known by a kind name ("Product", "ReportPeriod",
/// "VoiceParseResult"). The feature that owns the record registers its type once:
///   registerRouteArgumentKind(QMetaType::fromType<db::Product>(), "Product");
void registerRouteArgumentKind(QMetaType type, const QString &kind);
/// The registered kind of the value's type; empty when it has none.
QString routeArgumentKind(const QVariant &value);

} // namespace kp
