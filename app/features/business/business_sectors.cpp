/*
 * Holds the fixed table of business sectors and leads the different spellings of a business type
 * to one of its rows. The text is lower-cased and trimmed, replaced if the alias map lists it, and
 * then compared with the table's keys. sectorDefaults() reports a miss to its caller, while
 * defaultCategoryNames() and sectorKeyOrOther() build on it and fall back to the last row.
 * BusinessRepository computes category ids from the Turkish names given here, so those texts are
 * data as well as captions. The table and the alias map stay constant once built, so the functions
 * can be called in any order.
 */
#include "features/business/business_sectors.h"

#include <QHash>

namespace kp {

// A row reads key, Turkish label, glyph name, then pairs of Turkish and English category names:
// "market" has the label "Market / Bakkal", the glyph "store" and eleven pairs. Keys must be
// lower-case without outer spaces, because sectorDefaults() normalises the text it looks for but
// not the keys it compares with; a key written "Market" would never be found. Keys must also be
// unique, since the search stops at the first match. "other" must stay at the end, because the
// fallbacks take last() and do not search for it by name.
const QList<SectorDefaults> &sectorTable()
{
    // Built on the first call and kept until the program ends. C++ makes this initialisation
    // thread-safe, which matters because removeUnusedDefaultCategories() reads the table inside a
    // database job. A category id is computed from the business id and the Turkish name, without
    // the sector: "Tatlı" in "firin", "restaurant" and "cafe" stands for the same id within one
    // business, and so does "Diğer", which closes the list of every sector. Names must therefore
    // differ within a row, or two entries would claim one id.
    static const QList<SectorDefaults> table = {
        { QStringLiteral("market"), QStringLiteral("Market / Bakkal"), QStringLiteral("store"),
            { { QStringLiteral("Atıştırmalık"), QStringLiteral("Snacks") },
                { QStringLiteral("İçecek"), QStringLiteral("Drinks") },
                { QStringLiteral("Temel Gıda"), QStringLiteral("Staple foods") },
                { QStringLiteral("Süt Ürünleri"), QStringLiteral("Dairy") },
                { QStringLiteral("Kahvaltılık"), QStringLiteral("Breakfast foods") },
                { QStringLiteral("Dondurulmuş Gıda"), QStringLiteral("Frozen foods") },
                { QStringLiteral("Temizlik"), QStringLiteral("Cleaning") },
                { QStringLiteral("Kişisel Bakım"), QStringLiteral("Personal care") },
                { QStringLiteral("Bebek Ürünleri"), QStringLiteral("Baby products") },
                { QStringLiteral("Sigara / Tütün"), QStringLiteral("Cigarettes / Tobacco") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("manav"), QStringLiteral("Manav / Sebze-Meyve"), QStringLiteral("eco"),
            { { QStringLiteral("Sebze"), QStringLiteral("Vegetables") },
                { QStringLiteral("Meyve"), QStringLiteral("Fruit") },
                { QStringLiteral("Yeşillik"), QStringLiteral("Greens") },
                { QStringLiteral("Kuruyemiş"), QStringLiteral("Nuts") },
                { QStringLiteral("Bakliyat"), QStringLiteral("Pulses") },
                { QStringLiteral("Turfanda"), QStringLiteral("Early-season produce") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("hirdavat"), QStringLiteral("Hırdavat / Nalburiye"),
            QStringLiteral("hardware"),
            { { QStringLiteral("El Aletleri"), QStringLiteral("Hand tools") },
                { QStringLiteral("Elektrikli Aletler"), QStringLiteral("Power tools") },
                { QStringLiteral("Vida / Civata / Dübel"),
                    QStringLiteral("Screws / Bolts / Wall plugs") },
                { QStringLiteral("Hırdavat Sarf"), QStringLiteral("Hardware supplies") },
                { QStringLiteral("Boya ve Tiner"), QStringLiteral("Paint and thinners") },
                { QStringLiteral("Silikon / Yapıştırıcı"), QStringLiteral("Sealants / Adhesives") },
                { QStringLiteral("Su Tesisatı"), QStringLiteral("Plumbing") },
                { QStringLiteral("Elektrik Malzemesi"), QStringLiteral("Electrical supplies") },
                { QStringLiteral("Kilit / Menteşe"), QStringLiteral("Locks / Hinges") },
                { QStringLiteral("İş Güvenliği"), QStringLiteral("Safety equipment") },
                { QStringLiteral("Bahçe / Tarım"), QStringLiteral("Garden / Agriculture") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("insaat"), QStringLiteral("Yapı Market / İnşaat"),
            QStringLiteral("construction"),
            { { QStringLiteral("Çimento / Kireç / Alçı"),
                  QStringLiteral("Cement / Lime / Plaster") },
                { QStringLiteral("Demir / Çelik"), QStringLiteral("Iron / Steel") },
                { QStringLiteral("Kereste"), QStringLiteral("Timber") },
                { QStringLiteral("Yalıtım Malzemesi"), QStringLiteral("Insulation") },
                { QStringLiteral("Seramik / Fayans"), QStringLiteral("Ceramics / Tiles") },
                { QStringLiteral("Boya"), QStringLiteral("Paint") },
                { QStringLiteral("İnşaat Sarf"), QStringLiteral("Construction supplies") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("kasap"), QStringLiteral("Kasap / Şarküteri"), QStringLiteral("meat"),
            { { QStringLiteral("Kırmızı Et"), QStringLiteral("Red meat") },
                { QStringLiteral("Beyaz Et"), QStringLiteral("Poultry") },
                { QStringLiteral("Sakatat"), QStringLiteral("Offal") },
                { QStringLiteral("Kıyma"), QStringLiteral("Ground meat") },
                { QStringLiteral("Şarküteri"), QStringLiteral("Deli products") },
                { QStringLiteral("Baharat"), QStringLiteral("Spices") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("firin"), QStringLiteral("Fırın / Pastane"), QStringLiteral("bakery"),
            { { QStringLiteral("Ekmek"), QStringLiteral("Bread") },
                { QStringLiteral("Pide / Lavaş"), QStringLiteral("Flatbreads") },
                { QStringLiteral("Poğaça / Börek"), QStringLiteral("Savory pastries") },
                { QStringLiteral("Pasta"), QStringLiteral("Cakes") },
                { QStringLiteral("Tatlı"), QStringLiteral("Desserts") },
                { QStringLiteral("Kurabiye"), QStringLiteral("Cookies") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("restaurant"), QStringLiteral("Restoran / Lokanta"),
            QStringLiteral("restaurant"),
            { { QStringLiteral("Ana Yemek"), QStringLiteral("Main dishes") },
                { QStringLiteral("Çorba"), QStringLiteral("Soups") },
                { QStringLiteral("Izgara"), QStringLiteral("Grilled dishes") },
                { QStringLiteral("Salata / Meze"), QStringLiteral("Salads / Appetizers") },
                { QStringLiteral("Tatlı"), QStringLiteral("Desserts") },
                { QStringLiteral("Sıcak İçecek"), QStringLiteral("Hot drinks") },
                { QStringLiteral("Soğuk İçecek"), QStringLiteral("Cold drinks") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("cafe"), QStringLiteral("Kafe / Büfe"), QStringLiteral("cafe"),
            { { QStringLiteral("Sıcak İçecek"), QStringLiteral("Hot drinks") },
                { QStringLiteral("Soğuk İçecek"), QStringLiteral("Cold drinks") },
                { QStringLiteral("Tatlı"), QStringLiteral("Desserts") },
                { QStringLiteral("Atıştırmalık"), QStringLiteral("Snacks") },
                { QStringLiteral("Tost / Sandviç"), QStringLiteral("Toast / Sandwiches") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("kuafor"), QStringLiteral("Kuaför / Berber / Güzellik"),
            QStringLiteral("scissors"),
            { { QStringLiteral("Saç Kesimi"), QStringLiteral("Haircuts") },
                { QStringLiteral("Sakal Tıraşı"), QStringLiteral("Shaving") },
                { QStringLiteral("Saç Boyama"), QStringLiteral("Hair coloring") },
                { QStringLiteral("Bakım / Keratin"), QStringLiteral("Hair treatments / Keratin") },
                { QStringLiteral("Cilt Bakımı"), QStringLiteral("Skincare") },
                { QStringLiteral("Manikür / Pedikür"), QStringLiteral("Manicure / Pedicure") },
                { QStringLiteral("Kozmetik Ürünleri"), QStringLiteral("Cosmetics") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("giyim"), QStringLiteral("Giyim / Tekstil"), QStringLiteral("shirt"),
            { { QStringLiteral("Üst Giyim"), QStringLiteral("Tops") },
                { QStringLiteral("Alt Giyim"), QStringLiteral("Bottoms") },
                { QStringLiteral("Dış Giyim"), QStringLiteral("Outerwear") },
                { QStringLiteral("İç Giyim"), QStringLiteral("Underwear") },
                { QStringLiteral("Ayakkabı"), QStringLiteral("Shoes") },
                { QStringLiteral("Çanta"), QStringLiteral("Bags") },
                { QStringLiteral("Aksesuar"), QStringLiteral("Accessories") },
                { QStringLiteral("Çocuk Giyim"), QStringLiteral("Children's clothing") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("elektronik"), QStringLiteral("Elektronik / Teknoloji"),
            QStringLiteral("devices"),
            { { QStringLiteral("Telefon Aksesuarları"), QStringLiteral("Phone accessories") },
                { QStringLiteral("Bilgisayar Parçaları"), QStringLiteral("Computer parts") },
                { QStringLiteral("Kablo / Adaptör"), QStringLiteral("Cables / Adapters") },
                { QStringLiteral("Ses / Görüntü"), QStringLiteral("Audio / Video") },
                { QStringLiteral("Küçük Ev Aleti"), QStringLiteral("Small appliances") },
                { QStringLiteral("Tamir Hizmeti"), QStringLiteral("Repair services") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("oto"), QStringLiteral("Oto Yedek Parça / Servis"), QStringLiteral("car"),
            { { QStringLiteral("Motor Parçaları"), QStringLiteral("Engine parts") },
                { QStringLiteral("Fren Sistemi"), QStringLiteral("Braking systems") },
                { QStringLiteral("Filtre"), QStringLiteral("Filters") },
                { QStringLiteral("Yağ / Kimyasal"), QStringLiteral("Oils / Chemicals") },
                { QStringLiteral("Akü"), QStringLiteral("Batteries") },
                { QStringLiteral("Lastik / Jant"), QStringLiteral("Tires / Wheels") },
                { QStringLiteral("Aydınlatma"), QStringLiteral("Lighting") },
                { QStringLiteral("İşçilik"), QStringLiteral("Labor") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("kirtasiye"), QStringLiteral("Kırtasiye / Ofis"), QStringLiteral("pencil"),
            { { QStringLiteral("Kalemler"), QStringLiteral("Pens and pencils") },
                { QStringLiteral("Defterler"), QStringLiteral("Notebooks") },
                { QStringLiteral("Kitaplar"), QStringLiteral("Books") },
                { QStringLiteral("Okul Malzemeleri"), QStringLiteral("School supplies") },
                { QStringLiteral("Ofis Malzemeleri"), QStringLiteral("Office supplies") },
                { QStringLiteral("Fotokopi / Baskı"), QStringLiteral("Copying / Printing") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("eczane"), QStringLiteral("Eczane / Medikal"), QStringLiteral("pharmacy"),
            { { QStringLiteral("İlaç"), QStringLiteral("Medicines") },
                { QStringLiteral("Vitamin / Takviye"), QStringLiteral("Vitamins / Supplements") },
                { QStringLiteral("Dermokozmetik"), QStringLiteral("Dermocosmetics") },
                { QStringLiteral("Bebek Ürünleri"), QStringLiteral("Baby products") },
                { QStringLiteral("Medikal Malzeme"), QStringLiteral("Medical supplies") },
                { QStringLiteral("Ortopedik Ürün"), QStringLiteral("Orthopedic products") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("petshop"), QStringLiteral("Pet Shop / Yem"), QStringLiteral("pets"),
            { { QStringLiteral("Kedi Maması"), QStringLiteral("Cat food") },
                { QStringLiteral("Köpek Maması"), QStringLiteral("Dog food") },
                { QStringLiteral("Kuş / Kemirgen"), QStringLiteral("Birds / Rodents") },
                { QStringLiteral("Akvaryum"), QStringLiteral("Aquariums") },
                { QStringLiteral("Kum / Hijyen"), QStringLiteral("Litter / Hygiene") },
                { QStringLiteral("Oyuncak / Aksesuar"), QStringLiteral("Toys / Accessories") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("wholesale"), QStringLiteral("Toptan Satış"), QStringLiteral("warehouse"),
            { { QStringLiteral("Toptan Gıda"), QStringLiteral("Wholesale food") },
                { QStringLiteral("Temizlik Malzemeleri"), QStringLiteral("Cleaning supplies") },
                { QStringLiteral("Ambalaj ve Paketleme"), QStringLiteral("Packaging") },
                { QStringLiteral("Tekel Ürünleri"), QStringLiteral("Alcohol and tobacco") },
                { QStringLiteral("İçecek Grubu"), QStringLiteral("Beverages") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("retail"), QStringLiteral("Perakende (Genel)"),
            QStringLiteral("storefront"),
            { { QStringLiteral("Ürünler"), QStringLiteral("Products") },
                { QStringLiteral("Kampanyalı"), QStringLiteral("Special offers") },
                { QStringLiteral("Sarf Malzeme"), QStringLiteral("Consumables") },
                { QStringLiteral("Aksesuar"), QStringLiteral("Accessories") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("service"), QStringLiteral("Hizmet / Tamir"), QStringLiteral("build"),
            { { QStringLiteral("İşçilik Ücreti"), QStringLiteral("Labor charges") },
                { QStringLiteral("Yedek Parça"), QStringLiteral("Spare parts") },
                { QStringLiteral("Bakım / Onarım"), QStringLiteral("Maintenance / Repairs") },
                { QStringLiteral("Danışmanlık"), QStringLiteral("Consulting") },
                { QStringLiteral("Kiralama"), QStringLiteral("Rentals") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
        { QStringLiteral("other"), QStringLiteral("Diğer"), QStringLiteral("category"),
            { { QStringLiteral("Genel"), QStringLiteral("General") },
                { QStringLiteral("Hizmet"), QStringLiteral("Services") },
                { QStringLiteral("Ürün"), QStringLiteral("Products") },
                { QStringLiteral("Diğer"), QStringLiteral("Other") } } },
    };
    // Callers share this one list through a const reference, which stays valid after the call;
    // whoever needs a changed row has to copy it first.
    return table;
}

namespace {

/// Spellings that people and older versions stored for a sector, mapped to its key.
QString resolveAlias(const QString &key)
{
    // Each value must be a key of the sector table, because the result is not resolved a second
    // time: "nalbur" and "nalburiye" both lead straight to "hirdavat". The spellings on the left
    // must be lower-case and trimmed, since sectorDefaults() brings its text into that form before
    // asking. None of them repeats a table key; one that did would make that sector unreachable by
    // its own key.
    static const QHash<QString, QString> aliases = {
        { QStringLiteral("bakkal"), QStringLiteral("market") },
        { QStringLiteral("toptan"), QStringLiteral("wholesale") },
        { QStringLiteral("hizmet"), QStringLiteral("service") },
        { QStringLiteral("restoran"), QStringLiteral("restaurant") },
        { QStringLiteral("kafe"), QStringLiteral("cafe") },
        { QStringLiteral("berber"), QStringLiteral("kuafor") },
        { QStringLiteral("boutique"), QStringLiteral("giyim") },
        { QStringLiteral("nalbur"), QStringLiteral("hirdavat") },
        { QStringLiteral("nalburiye"), QStringLiteral("hirdavat") },
    };
    // The second argument is what a miss returns, so a text that is no alias comes back unchanged.
    // "bakkal" becomes "market", while both "kasap" and an unknown "xyz" pass through, and the
    // table search then tells them apart.
    return aliases.value(key, key);
}

} // namespace

// Answers a copy of the row, so changing it leaves the table as it is; Qt's strings and lists
// share their data until written to, which keeps the copy cheap. A caller with no use for a miss
// can take sectorKeyOrOther() or defaultCategoryNames() instead.
std::optional<SectorDefaults> sectorDefaults(const QString &keyOrAlias)
{
    // Normalising has to come before the alias lookup, because the hash compares exactly: " Nalbur
    // " first becomes "nalbur" and only then "hirdavat". QString::toLower() does not follow the
    // system locale, so a plain "I" becomes a dotted "i" on a Turkish system too, and "FIRIN"
    // finds the key "firin". Labels are not accepted as keys: "Market / Bakkal" becomes "market /
    // bakkal", which matches neither an alias nor a row.
    const QString key = resolveAlias(keyOrAlias.toLower().trimmed());
    // A plain scan is enough for a table this short. Rows are bound by reference, so only the
    // matching one is copied.
    for (const SectorDefaults &row : sectorTable()) {
        if (row.key == key)
            return row;
    }
    // Empty or blank text ends here as well, because no row has an empty key.
    return std::nullopt;
}

// The list is never empty: an unknown sector gets the four names of "other", from "Genel" to
// "Diğer". The answer does not show whether the fallback was used, so a caller that must not act
// on an unknown sector, for example before deleting categories, has to ask sectorDefaults() first.
QList<SectorCategory> defaultCategoryNames(const QString &keyOrAlias)
{
    if (const auto row = sectorDefaults(keyOrAlias))
        return row->categories;
    // Taken by position, so a sector added after "other" would become the fallback for unknown
    // types without any error. last() also requires a table with at least one row.
    return sectorTable().last().categories;
}

// Turns an alias into the key used in the table as well: "Berber" gives "kuafor", "manav" gives
// itself and "xyz" gives "other". An answer of "other" can thus mean a business of that sector or
// a type that was not recognised; sectorDefaults() tells the two apart.
QString sectorKeyOrOther(const QString &keyOrAlias)
{
    const auto row = sectorDefaults(keyOrAlias);
    // The key is returned by value because `row` is a local copy; a reference to its key would
    // dangle once the function ends.
    return row ? row->key : sectorTable().last().key;
}

// Picks only the wording of a category, while its id keeps coming from the Turkish name, so the
// language has no effect on which category is meant. For the pair "Kıyma" and "Ground meat", "tr"
// gives "Kıyma", and "en" or "de" gives "Ground meat".
QString localizedCategoryName(const SectorCategory &category, const QString &languageCode)
{
    // The code must be the bare lower-case one: "tr_TR" does not equal "tr" and would select the
    // English name. Each entry of the sector table has an English name, so the empty test matters
    // only for a SectorCategory built elsewhere.
    if (languageCode == u"tr" || category.english.isEmpty())
        return category.turkish;
    return category.english;
}

} // namespace kp
