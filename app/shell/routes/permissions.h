#pragma once

// Who may open a gated screen. The gates read the user's standing in the current business;
// until it is known (not loaded, loading) they show a waiting page, and a standing that
// could not be loaded counts as staff without rights, so a failed load never opens a
// manager's screen.

#include "features/business/team_role.h"

#include <QString>

namespace kp {

/// The test a gate applies to the standing.
enum class GatePredicate { canManage, canEditProducts };

/// Owner or admin.
bool canManage(const Yetkiler &standing);
/// Owner or admin, or staff with the product right.
bool canEditProducts(const Yetkiler &standing);
bool gateAllows(GatePredicate predicate, const Yetkiler &standing);

/// A permission gate: the screen it protects is the route's; title and denial text are
/// Turkish text keys, translated when the gate shows them.
struct GateRule
{
    QString title;
    GatePredicate predicate = GatePredicate::canManage;
    QString denialText; // empty: the general text
    bool operator==(const GateRule &) const = default;
};

/// What a gate shows.
enum class GateView { waiting, screen, denied };

struct GateDecision
{
    GateView view = GateView::waiting;
    /// The standing the decision used (staff without rights unless known).
    Yetkiler standing;
    bool operator==(const GateDecision &) const = default;
};

/// The waiting page while the standing is not loaded or loading; else the screen when the
/// predicate holds for the known standing (staff without rights when unknown); else denied.
GateDecision decideGate(GatePredicate predicate, RolDurumu state, const Yetkiler &own);

/// The denied page's explanation key: the gate's own, or the general one.
QString denialTextKey(const GateRule &gate);

} // namespace kp
