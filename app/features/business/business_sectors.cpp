#include "features/business/business_sectors.h"

#include <QHash>

namespace kp {

const QList<SectorDefaults> &sectorTable()
{
    static const QList<SectorDefaults> table = {
        {u"market"_qs, u"Market / Bakkal"_qs, u"store"_qs,
            {{u"Atıştırmalık"_qs, u"Snacks"_qs},
             {u"İçecek"_qs, u"Drinks"_qs},
             {u"Temel Gıda"_qs, u"Staple foods"_qs},
             {u"Süt Ürünleri"_qs, u"Dairy"_qs},
             {u"Kahvaltılık"_qs, u"Breakfast foods"_qs},
             {u"Dondurulmuş Gıda"_qs, u"Frozen foods"_qs},
             {u"Temizlik"_qs, u"Cleaning"_qs},
             {u"Kişisel Bakım"_qs, u"Personal care"_qs},
             {u"Bebek Ürünleri"_qs, u"Baby products"_qs},
             {u"Sigara / Tütün"_qs, u"Cigarettes / Tobacco"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"manav"_qs, u"Manav / Sebze-Meyve"_qs, u"eco"_qs,
            {{u"Sebze"_qs, u"Vegetables"_qs},
             {u"Meyve"_qs, u"Fruit"_qs},
             {u"Yeşillik"_qs, u"Greens"_qs},
             {u"Kuruyemiş"_qs, u"Nuts"_qs},
             {u"Bakliyat"_qs, u"Pulses"_qs},
             {u"Turfanda"_qs, u"Early-season produce"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"hirdavat"_qs, u"Hırdavat / Nalburiye"_qs, u"hardware"_qs,
            {{u"El Aletleri"_qs, u"Hand tools"_qs},
             {u"Elektrikli Aletler"_qs, u"Power tools"_qs},
             {u"Vida / Civata / Dübel"_qs, u"Screws / Bolts / Wall plugs"_qs},
             {u"Hırdavat Sarf"_qs, u"Hardware supplies"_qs},
             {u"Boya ve Tiner"_qs, u"Paint and thinners"_qs},
             {u"Silikon / Yapıştırıcı"_qs, u"Sealants / Adhesives"_qs},
             {u"Su Tesisatı"_qs, u"Plumbing"_qs},
             {u"Elektrik Malzemesi"_qs, u"Electrical supplies"_qs},
             {u"Kilit / Menteşe"_qs, u"Locks / Hinges"_qs},
             {u"İş Güvenliği"_qs, u"Safety equipment"_qs},
             {u"Bahçe / Tarım"_qs, u"Garden / Agriculture"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"insaat"_qs, u"Yapı Market / İnşaat"_qs, u"construction"_qs,
            {{u"Çimento / Kireç / Alçı"_qs, u"Cement / Lime / Plaster"_qs},
             {u"Demir / Çelik"_qs, u"Iron / Steel"_qs},
             {u"Kereste"_qs, u"Timber"_qs},
             {u"Yalıtım Malzemesi"_qs, u"Insulation"_qs},
             {u"Seramik / Fayans"_qs, u"Ceramics / Tiles"_qs},
             {u"Boya"_qs, u"Paint"_qs},
             {u"İnşaat Sarf"_qs, u"Construction supplies"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"kasap"_qs, u"Kasap / Şarküteri"_qs, u"meat"_qs,
            {{u"Kırmızı Et"_qs, u"Red meat"_qs},
             {u"Beyaz Et"_qs, u"Poultry"_qs},
             {u"Sakatat"_qs, u"Offal"_qs},
             {u"Kıyma"_qs, u"Ground meat"_qs},
             {u"Şarküteri"_qs, u"Deli products"_qs},
             {u"Baharat"_qs, u"Spices"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"firin"_qs, u"Fırın / Pastane"_qs, u"bakery"_qs,
            {{u"Ekmek"_qs, u"Bread"_qs},
             {u"Pide / Lavaş"_qs, u"Flatbreads"_qs},
             {u"Poğaça / Börek"_qs, u"Savory pastries"_qs},
             {u"Pasta"_qs, u"Cakes"_qs},
             {u"Tatlı"_qs, u"Desserts"_qs},
             {u"Kurabiye"_qs, u"Cookies"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"restaurant"_qs, u"Restoran / Lokanta"_qs, u"restaurant"_qs,
            {{u"Ana Yemek"_qs, u"Main dishes"_qs},
             {u"Çorba"_qs, u"Soups"_qs},
             {u"Izgara"_qs, u"Grilled dishes"_qs},
             {u"Salata / Meze"_qs, u"Salads / Appetizers"_qs},
             {u"Tatlı"_qs, u"Desserts"_qs},
             {u"Sıcak İçecek"_qs, u"Hot drinks"_qs},
             {u"Soğuk İçecek"_qs, u"Cold drinks"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"cafe"_qs, u"Kafe / Büfe"_qs, u"cafe"_qs,
            {{u"Sıcak İçecek"_qs, u"Hot drinks"_qs},
             {u"Soğuk İçecek"_qs, u"Cold drinks"_qs},
             {u"Tatlı"_qs, u"Desserts"_qs},
             {u"Atıştırmalık"_qs, u"Snacks"_qs},
             {u"Tost / Sandviç"_qs, u"Toast / Sandwiches"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"kuafor"_qs, u"Kuaför / Berber / Güzellik"_qs, u"scissors"_qs,
            {{u"Saç Kesimi"_qs, u"Haircuts"_qs},
             {u"Sakal Tıraşı"_qs, u"Shaving"_qs},
             {u"Saç Boyama"_qs, u"Hair coloring"_qs},
             {u"Bakım / Keratin"_qs, u"Hair treatments / Keratin"_qs},
             {u"Cilt Bakımı"_qs, u"Skincare"_qs},
             {u"Manikür / Pedikür"_qs, u"Manicure / Pedicure"_qs},
             {u"Kozmetik Ürünleri"_qs, u"Cosmetics"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"giyim"_qs, u"Giyim / Tekstil"_qs, u"shirt"_qs,
            {{u"Üst Giyim"_qs, u"Tops"_qs},
             {u"Alt Giyim"_qs, u"Bottoms"_qs},
             {u"Dış Giyim"_qs, u"Outerwear"_qs},
             {u"İç Giyim"_qs, u"Underwear"_qs},
             {u"Ayakkabı"_qs, u"Shoes"_qs},
             {u"Çanta"_qs, u"Bags"_qs},
             {u"Aksesuar"_qs, u"Accessories"_qs},
             {u"Çocuk Giyim"_qs, u"Children's clothing"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"elektronik"_qs, u"Elektronik / Teknoloji"_qs, u"devices"_qs,
            {{u"Telefon Aksesuarları"_qs, u"Phone accessories"_qs},
             {u"Bilgisayar Parçaları"_qs, u"Computer parts"_qs},
             {u"Kablo / Adaptör"_qs, u"Cables / Adapters"_qs},
             {u"Ses / Görüntü"_qs, u"Audio / Video"_qs},
             {u"Küçük Ev Aleti"_qs, u"Small appliances"_qs},
             {u"Tamir Hizmeti"_qs, u"Repair services"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"oto"_qs, u"Oto Yedek Parça / Servis"_qs, u"car"_qs,
            {{u"Motor Parçaları"_qs, u"Engine parts"_qs},
             {u"Fren Sistemi"_qs, u"Braking systems"_qs},
             {u"Filtre"_qs, u"Filters"_qs},
             {u"Yağ / Kimyasal"_qs, u"Oils / Chemicals"_qs},
             {u"Akü"_qs, u"Batteries"_qs},
             {u"Lastik / Jant"_qs, u"Tires / Wheels"_qs},
             {u"Aydınlatma"_qs, u"Lighting"_qs},
             {u"İşçilik"_qs, u"Labor"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"kirtasiye"_qs, u"Kırtasiye / Ofis"_qs, u"pencil"_qs,
            {{u"Kalemler"_qs, u"Pens and pencils"_qs},
             {u"Defterler"_qs, u"Notebooks"_qs},
             {u"Kitaplar"_qs, u"Books"_qs},
             {u"Okul Malzemeleri"_qs, u"School supplies"_qs},
             {u"Ofis Malzemeleri"_qs, u"Office supplies"_qs},
             {u"Fotokopi / Baskı"_qs, u"Copying / Printing"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"eczane"_qs, u"Eczane / Medikal"_qs, u"pharmacy"_qs,
            {{u"İlaç"_qs, u"Medicines"_qs},
             {u"Vitamin / Takviye"_qs, u"Vitamins / Supplements"_qs},
             {u"Dermokozmetik"_qs, u"Dermocosmetics"_qs},
             {u"Bebek Ürünleri"_qs, u"Baby products"_qs},
             {u"Medikal Malzeme"_qs, u"Medical supplies"_qs},
             {u"Ortopedik Ürün"_qs, u"Orthopedic products"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"petshop"_qs, u"Pet Shop / Yem"_qs, u"pets"_qs,
            {{u"Kedi Maması"_qs, u"Cat food"_qs},
             {u"Köpek Maması"_qs, u"Dog food"_qs},
             {u"Kuş / Kemirgen"_qs, u"Birds / Rodents"_qs},
             {u"Akvaryum"_qs, u"Aquariums"_qs},
             {u"Kum / Hijyen"_qs, u"Litter / Hygiene"_qs},
             {u"Oyuncak / Aksesuar"_qs, u"Toys / Accessories"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"wholesale"_qs, u"Toptan Satış"_qs, u"warehouse"_qs,
            {{u"Toptan Gıda"_qs, u"Wholesale food"_qs},
             {u"Temizlik Malzemeleri"_qs, u"Cleaning supplies"_qs},
             {u"Ambalaj ve Paketleme"_qs, u"Packaging"_qs},
             {u"Tekel Ürünleri"_qs, u"Alcohol and tobacco"_qs},
             {u"İçecek Grubu"_qs, u"Beverages"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"retail"_qs, u"Perakende (Genel)"_qs, u"storefront"_qs,
            {{u"Ürünler"_qs, u"Products"_qs},
             {u"Kampanyalı"_qs, u"Special offers"_qs},
             {u"Sarf Malzeme"_qs, u"Consumables"_qs},
             {u"Aksesuar"_qs, u"Accessories"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"service"_qs, u"Hizmet / Tamir"_qs, u"build"_qs,
            {{u"İşçilik Ücreti"_qs, u"Labor charges"_qs},
             {u"Yedek Parça"_qs, u"Spare parts"_qs},
             {u"Bakım / Onarım"_qs, u"Maintenance / Repairs"_qs},
             {u"Danışmanlık"_qs, u"Consulting"_qs},
             {u"Kiralama"_qs, u"Rentals"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
        {u"other"_qs, u"Diğer"_qs, u"category"_qs,
            {{u"Genel"_qs, u"General"_qs},
             {u"Hizmet"_qs, u"Services"_qs},
             {u"Ürün"_qs, u"Products"_qs},
             {u"Diğer"_qs, u"Other"_qs}}},
    };
    return table;
}

namespace {

/// Spellings that people and older versions stored for a sector, mapped to its key.
QString resolveAlias(const QString &key)
{
    static const QHash<QString, QString> aliases = {
        {u"bakkal"_qs, u"market"_qs},      {u"toptan"_qs, u"wholesale"_qs},
        {u"hizmet"_qs, u"service"_qs},     {u"restoran"_qs, u"restaurant"_qs},
        {u"kafe"_qs, u"cafe"_qs},          {u"berber"_qs, u"kuafor"_qs},
        {u"boutique"_qs, u"giyim"_qs},     {u"nalbur"_qs, u"hirdavat"_qs},
        {u"nalburiye"_qs, u"hirdavat"_qs},
    };
    return aliases.value(key, key);
}

} // namespace

std::optional<SectorDefaults> sectorDefaults(const QString &keyOrAlias)
{
    const QString key = resolveAlias(keyOrAlias.toLower().trimmed());
    for (const SectorDefaults &row : sectorTable()) {
        if (row.key == key)
            return row;
    }
    return std::nullopt;
}

QList<SectorCategory> defaultCategoryNames(const QString &keyOrAlias)
{
    if (const auto row = sectorDefaults(keyOrAlias))
        return row->categories;
    return sectorTable().last().categories;
}

QString sectorKeyOrOther(const QString &keyOrAlias)
{
    const auto row = sectorDefaults(keyOrAlias);
    return row ? row->key : sectorTable().last().key;
}

QString localizedCategoryName(const SectorCategory &category, const QString &languageCode)
{
    if (languageCode == u"tr" || category.english.isEmpty())
        return category.turkish;
    return category.english;
}

} // namespace kp
