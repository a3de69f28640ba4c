#include "features/business/business_mode.h"

#include <array>

namespace kp {

BusinessMode parseBusinessMode(const QString &key)
{
    return key == u"wholesale" ? BusinessMode::wholesale : BusinessMode::retail;
}

QString businessModeKey(BusinessMode mode)
{
    return mode == BusinessMode::wholesale ? u"wholesale"_qs : u"retail"_qs;
}

QString businessModeTitle(BusinessMode mode)
{
    return mode == BusinessMode::wholesale ? u"Seyyarım, dükkânlara gidiyorum"_qs
                                           : u"Sabit dükkânım var"_qs;
}

QString businessModeShortLabel(BusinessMode mode)
{
    return mode == BusinessMode::wholesale ? u"Seyyar"_qs : u"Sabit"_qs;
}

QString businessModeDescription(BusinessMode mode)
{
    return mode == BusinessMode::wholesale
        ? u"Bayilere sipariş götürüyorum, rota gününe göre çalışıyorum."_qs
        : u"Tezgâhtan satış yapıyorum, veresiye defteri tutuyorum."_qs;
}

QStringList businessModeFeatureLines(BusinessMode mode)
{
    if (mode == BusinessMode::wholesale)
        return { u"Bayi siparişi, sevk listesi"_qs, u"Rota günü ve hatırlatıcı"_qs,
            u"Toptancı, spotçu, plasiyer, araçtan satış…"_qs };
    return { u"Tezgâhtan satış, veresiye defteri"_qs, u"Barkod, stok, gün sonu kapanışı"_qs,
        u"Market, hırdavat, kasap, kafe…"_qs };
}

QString toString(BusinessMode mode)
{
    return u"BusinessMode."_qs + businessModeKey(mode);
}

BusinessMode modeOf(BusinessSetupChoice choice)
{
    return choice == BusinessSetupChoice::wholesale ? BusinessMode::wholesale
                                                    : BusinessMode::retail;
}

QString setupChoiceTitle(BusinessSetupChoice choice)
{
    return choice == BusinessSetupChoice::wholesale ? u"Araçla satış yapıyorum"_qs
                                                    : u"Dükkânım var"_qs;
}

QString setupChoiceSubtitle(BusinessSetupChoice choice)
{
    return choice == BusinessSetupChoice::wholesale
        ? u"Dükkânlara/bayilere gidiyorum, araçtan satıyorum."_qs
        : u"Tezgâhtan satış yapıyorum, veresiye defteri tutuyorum."_qs;
}

QString defaultSectorFor(BusinessSetupChoice choice)
{
    return businessModeKey(modeOf(choice));
}

QString toString(BusinessSetupChoice choice)
{
    return u"BusinessSetupChoice."_qs
        + (choice == BusinessSetupChoice::wholesale ? u"wholesale"_qs : u"retail"_qs);
}

namespace {
struct SectorName
{
    QString key;
    QString label;
};
const std::array<SectorName, 10> &readingSectors()
{
    static const std::array<SectorName, 10> sectors = { {
        { u"bakkal"_qs, u"Bakkal / Market"_qs },
        { u"kasap"_qs, u"Kasap"_qs },
        { u"manav"_qs, u"Manav"_qs },
        { u"nalburiye"_qs, u"Nalburiye"_qs },
        { u"kirtasiye"_qs, u"Kırtasiye"_qs },
        { u"eczane"_qs, u"Eczane"_qs },
        { u"elektronik"_qs, u"Elektronik"_qs },
        { u"giyim"_qs, u"Giyim"_qs },
        { u"restoran"_qs, u"Restoran / Kafe"_qs },
        { u"diger"_qs, u"Diğer"_qs },
    } };
    return sectors;
}
} // namespace

QString businessSectorKey(BusinessSector sector)
{
    return readingSectors()[size_t(sector)].key;
}

QString businessSectorLabel(BusinessSector sector)
{
    return readingSectors()[size_t(sector)].label;
}

QString toString(BusinessSector sector)
{
    return u"BusinessSector."_qs + businessSectorKey(sector);
}

QString businessTypeLabel(const QString &businessType)
{
    if (businessType == u"retail")
        return u"Perakende"_qs;
    if (businessType == u"wholesale")
        return u"Toptan"_qs;
    if (businessType == u"service")
        return u"Hizmet"_qs;
    if (businessType == u"restaurant")
        return u"Restoran"_qs;
    if (businessType == u"cafe")
        return u"Kafe"_qs;
    return u"Diğer"_qs;
}

} // namespace kp
