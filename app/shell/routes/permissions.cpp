/*
 * Decides a gate from a predicate and a standing: decideGate() first settles whose rights count,
 * then gateAllows() applies the predicate to them. The functions keep no state of their own.
 */
#include "shell/routes/permissions.h"

namespace kp {

bool canManage(const Yetkiler &standing)
{
    return standing.isOwnerOrAdmin();
}

bool canEditProducts(const Yetkiler &standing)
{
    return standing.canEditProducts();
}

bool gateAllows(GatePredicate predicate, const Yetkiler &standing)
{
    switch (predicate) {
    case GatePredicate::canManage:
        return canManage(standing);
    case GatePredicate::canEditProducts:
        return canEditProducts(standing);
    }
    // Reached only by a value outside the enumerators, which is refused.
    return false;
}

GateDecision decideGate(GatePredicate predicate, RolDurumu state, const Yetkiler &own)
{
    using State = RolDurumu;
    if (state == State::yuklenmedi || state == State::yukleniyor)
        return { GateView::waiting, Yetkiler {} };
    // Rights passed along with an unknown state are dropped, so leftover owner rights cannot open
    // the screen.
    const Yetkiler standing = state == State::biliniyor ? own : Yetkiler {};
    return { gateAllows(predicate, standing) ? GateView::screen : GateView::denied, standing };
}

QString denialTextKey(const GateRule &gate)
{
    if (!gate.denialText.isEmpty())
        return gate.denialText;
    return QStringLiteral("Bu ekranı işletme sahibi ve ortaklar görebiliyor. Erişim gerekiyorsa "
                          "işletme sahibinden Ayarlar → Ekip bölümünden size açmasını isteyin.");
}

} // namespace kp
