#pragma once

// How a business works (its `business_mode`), the answer of the quick set-up, the state of the
// business context and the few other small enumerations of businesses. Keys are stored; titles
// and labels are Turkish keys translated where they are shown.

#include <QString>
#include <QStringList>

namespace kp {

/// A fixed shop (`retail`) or a travelling seller who takes orders to dealers (`wholesale`).
enum class BusinessMode { retail, wholesale };

/// The member whose key equals the text exactly ("Wholesale" is not "wholesale"); anything
/// else, an empty text included, is `retail`, the safe way of working for an unknown value.
BusinessMode parseBusinessMode(const QString &key);
/// "retail" or "wholesale".
QString businessModeKey(BusinessMode mode);
/// "Sabit dükkânım var" / "Seyyarım, dükkânlara gidiyorum" (Turkish keys).
QString businessModeTitle(BusinessMode mode);
/// "Sabit" / "Seyyar" (Turkish keys).
QString businessModeShortLabel(BusinessMode mode);
/// One sentence that tells the two ways apart (Turkish key).
QString businessModeDescription(BusinessMode mode);
/// Three short lines of what the mode offers (Turkish keys).
QStringList businessModeFeatureLines(BusinessMode mode);
/// "BusinessMode." and the member name.
QString toString(BusinessMode mode);

/// The quick set-up's question "how do you sell": behind the counter or from a vehicle.
enum class BusinessSetupChoice { retail, wholesale };
/// The mode a set-up answer creates.
BusinessMode modeOf(BusinessSetupChoice choice);
/// "Dükkânım var" / "Araçla satış yapıyorum" (Turkish keys).
QString setupChoiceTitle(BusinessSetupChoice choice);
/// The choice's explanation (Turkish key).
QString setupChoiceSubtitle(BusinessSetupChoice choice);
/// The sector a set-up answer falls back to when no sector was picked.
QString defaultSectorFor(BusinessSetupChoice choice);
QString toString(BusinessSetupChoice choice);

/// The sectors the photo and voice reading knows; each key equals its member name.
enum class BusinessSector {
    bakkal,
    kasap,
    manav,
    nalburiye,
    kirtasiye,
    eczane,
    elektronik,
    giyim,
    restoran,
    diger
};
QString businessSectorKey(BusinessSector sector);
QString businessSectorLabel(BusinessSector sector);
QString toString(BusinessSector sector);

/// The type label of a business card: "Perakende", "Toptan", "Hizmet", "Restoran", "Kafe", and
/// "Diğer" for anything else. Shown as written in every language.
QString businessTypeLabel(const QString &businessType);

} // namespace kp
