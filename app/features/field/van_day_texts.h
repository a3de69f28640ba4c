#pragma once

// The texts of the van screens: quantities, the header's contents per unit, a stock line's
// movements, the load suggestion and a count difference.

#include "features/field/van_stock_lines.h"

#include <QString>
#include <QVector>

namespace kp {

/// The load sheet's quantity text: a whole number as its digits, any other value in its
/// shortest form with "," as decimal sign whatever the language (2,5).
QString formatLoadQuantity(double quantity);

/// The remaining quantities summed per unit, units in the order they first appear in the
/// lines: "24 adet, 2,5 kg". A sum over mixed units would mean nothing, so no total is given.
QString vanRemainingByUnit(const QVector<VanStockLine> &lines);

/// The header's second line: "Araçta {0} kalem mal var: {1}" with the number of lines and
/// vanRemainingByUnit, or "Henüz mal yüklenmedi" without lines.
QString vanHeaderLine(const QVector<VanStockLine> &lines);

/// "Yüklenen {0} · Satılan {1}" and " · İade {0}" when goods came back.
QString vanLineDetail(const VanStockLine &line);

/// "Geçen hafta bu gün" card text: the first three suggestions as "quantity unit name" joined
/// by ", ", then " +{n} kalem" for the others.
QString loadSuggestionSummary(const QVector<LoadSuggestion> &suggestions);

/// One line of the closing result: "Çay (adet): eksik 0,5" or "… fazla 2".
QString countDifferenceText(const CountDifference &difference);

/// The close's sentence of what went back into the shop's stock: "Dükkânın stoğuna geri döndü:
/// 7 adet Çay, 2,5 kg Peynir", or that nothing was left to go back.
QString backToShopText(const QVector<VanLoadLine> &lines);

/// A typed quantity: trimmed, "," read as ".", parsed as a real; none when it does not parse
/// or is empty.
std::optional<double> parseTypedQuantity(const QString &text);

} // namespace kp
