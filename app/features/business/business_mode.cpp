/*
 * Maps the small business enumerations to stored keys and to Turkish display texts, and stored
 * keys back to a mode. The functions keep no state and return texts untranslated, so the caller
 * translates where it shows them. Modes and set-up choices are picked by a two-way test in which
 * anything but wholesale is retail, while sectors come from a table indexed by the enum value.
 */
#include "features/business/business_mode.h"

#include <array>

namespace kp {

BusinessMode parseBusinessMode(const QString &key)
{
    // Chaining this with businessModeKey() normalises any text to one of the two keys: "wholesale"
    // stays, while "" and "Wholesale" both become "retail".
    return key == u"wholesale" ? BusinessMode::wholesale : BusinessMode::retail;
}

QString businessModeKey(BusinessMode mode)
{
    return mode == BusinessMode::wholesale ? QStringLiteral("wholesale") : QStringLiteral("retail");
}

QString businessModeTitle(BusinessMode mode)
{
    return mode == BusinessMode::wholesale ? QStringLiteral("Seyyarım, dükkânlara gidiyorum")
                                           : QStringLiteral("Sabit dükkânım var");
}

QString businessModeShortLabel(BusinessMode mode)
{
    return mode == BusinessMode::wholesale ? QStringLiteral("Seyyar") : QStringLiteral("Sabit");
}

QString businessModeDescription(BusinessMode mode)
{
    return mode == BusinessMode::wholesale
        ? QStringLiteral("Bayilere sipariş götürüyorum, rota gününe göre çalışıyorum.")
        : QStringLiteral("Tezgâhtan satış yapıyorum, veresiye defteri tutuyorum.");
}

QStringList businessModeFeatureLines(BusinessMode mode)
{
    if (mode == BusinessMode::wholesale)
        return { QStringLiteral("Bayi siparişi, sevk listesi"),
            QStringLiteral("Rota günü ve hatırlatıcı"),
            QStringLiteral("Toptancı, spotçu, plasiyer, araçtan satış…") };
    return { QStringLiteral("Tezgâhtan satış, veresiye defteri"),
        QStringLiteral("Barkod, stok, gün sonu kapanışı"),
        QStringLiteral("Market, hırdavat, kasap, kafe…") };
}

QString toString(BusinessMode mode)
{
    // Works because each key is spelled like its enum member.
    return QStringLiteral("BusinessMode.") + businessModeKey(mode);
}

BusinessMode modeOf(BusinessSetupChoice choice)
{
    // The two enums are separate types with the same member names, so the conversion is spelled
    // out instead of cast.
    return choice == BusinessSetupChoice::wholesale ? BusinessMode::wholesale
                                                    : BusinessMode::retail;
}

QString setupChoiceTitle(BusinessSetupChoice choice)
{
    return choice == BusinessSetupChoice::wholesale ? QStringLiteral("Araçla satış yapıyorum")
                                                    : QStringLiteral("Dükkânım var");
}

QString setupChoiceSubtitle(BusinessSetupChoice choice)
{
    return choice == BusinessSetupChoice::wholesale
        ? QStringLiteral("Dükkânlara/bayilere gidiyorum, araçtan satıyorum.")
        : QStringLiteral("Tezgâhtan satış yapıyorum, veresiye defteri tutuyorum.");
}

QString defaultSectorFor(BusinessSetupChoice choice)
{
    // The mode's key doubles as a sector key: both "retail" and "wholesale" are also known to
    // businessTypeLabel(), which shows them as "Perakende" and "Toptan".
    return businessModeKey(modeOf(choice));
}

QString toString(BusinessSetupChoice choice)
{
    return QStringLiteral("BusinessSetupChoice.")
        + (choice == BusinessSetupChoice::wholesale ? QStringLiteral("wholesale")
                                                    : QStringLiteral("retail"));
}

namespace {
struct SectorName
{
    QString key;
    QString label;
};
// The rows must stay in the order of BusinessSector, since the enum value is the index: kasap is 1
// and reads the second row. A new sector needs a row at the same position and a larger array size.
// The table is built once, on first use, so returning a reference is fine.
const std::array<SectorName, 10> &readingSectors()
{
    static const std::array<SectorName, 10> sectors = { {
        { QStringLiteral("bakkal"), QStringLiteral("Bakkal / Market") },
        { QStringLiteral("kasap"), QStringLiteral("Kasap") },
        { QStringLiteral("manav"), QStringLiteral("Manav") },
        { QStringLiteral("nalburiye"), QStringLiteral("Nalburiye") },
        { QStringLiteral("kirtasiye"), QStringLiteral("Kırtasiye") },
        { QStringLiteral("eczane"), QStringLiteral("Eczane") },
        { QStringLiteral("elektronik"), QStringLiteral("Elektronik") },
        { QStringLiteral("giyim"), QStringLiteral("Giyim") },
        { QStringLiteral("restoran"), QStringLiteral("Restoran / Kafe") },
        { QStringLiteral("diger"), QStringLiteral("Diğer") },
    } };
    return sectors;
}
} // namespace

QString businessSectorKey(BusinessSector sector)
{
    // There is no range check, so the value must be a declared member.
    return readingSectors()[size_t(sector)].key;
}

QString businessSectorLabel(BusinessSector sector)
{
    return readingSectors()[size_t(sector)].label;
}

QString toString(BusinessSector sector)
{
    return QStringLiteral("BusinessSector.") + businessSectorKey(sector);
}

// Matches exactly, and against other keys than those of BusinessSector: "restaurant" gives
// "Restoran", but the sector key "restoran" falls through to "Diğer", as does an empty text.
QString businessTypeLabel(const QString &businessType)
{
    if (businessType == u"retail")
        return QStringLiteral("Perakende");
    if (businessType == u"wholesale")
        return QStringLiteral("Toptan");
    if (businessType == u"service")
        return QStringLiteral("Hizmet");
    if (businessType == u"restaurant")
        return QStringLiteral("Restoran");
    if (businessType == u"cafe")
        return QStringLiteral("Kafe");
    return QStringLiteral("Diğer");
}

} // namespace kp
