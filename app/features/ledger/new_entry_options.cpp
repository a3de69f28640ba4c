/*
 * Maps each way of writing an entry to its name, decides which ways a business is offered, and
 * builds the texts, route and arguments a chosen way opens with. The names have one source:
 * methodName spells them, and both toString and entryMethodNamed go through it. The platform is
 * settled at compile time and reaches the offered list only through the voiceAvailable flag that
 * the caller sets. No state is kept here, so each result depends on the inputs and the build
 * alone.
 */
#include "features/ledger/new_entry_options.h"

#include <QtGlobal>

#include <array>

namespace kp {

namespace {

// Only entryMethodNamed walks this list, so a way left out of it would still have a name but could
// not be found by that name.
const std::array<CreateEntryMethod, 5> kAllMethods { CreateEntryMethod::manual,
    CreateEntryMethod::voice, CreateEntryMethod::ocr, CreateEntryMethod::barcode,
    CreateEntryMethod::voiceCash };

/// The value a route argument gives for "no customer chosen": present, and null.
QVariant customerOrNull(const std::optional<QString> &customerId)
{
    // An id that is set but empty is passed on as an empty string; only a missing one becomes
    // null.
    return customerId ? QVariant(*customerId) : QVariant::fromValue(nullptr);
}

} // namespace

QString methodName(CreateEntryMethod method)
{
    switch (method) {
    case CreateEntryMethod::manual:
        return QStringLiteral("manual");
    case CreateEntryMethod::voice:
        return QStringLiteral("voice");
    case CreateEntryMethod::ocr:
        return QStringLiteral("ocr");
    case CreateEntryMethod::barcode:
        return QStringLiteral("barcode");
    // This case shares the return after the switch, so an enumerator added without a case of its
    // own would also be named "voiceCash".
    case CreateEntryMethod::voiceCash:
        break;
    }
    return QStringLiteral("voiceCash");
}

QString toString(CreateEntryMethod method)
{
    return QStringLiteral("CreateEntryMethod.") + methodName(method);
}

std::optional<CreateEntryMethod> entryMethodNamed(const QString &name)
{
    // The match is exact, so "Voice" or the longer toString form finds nothing.
    for (CreateEntryMethod m : kAllMethods)
        if (methodName(m) == name)
            return m;
    return std::nullopt;
}

EntryPlatform currentEntryPlatform()
{
#if defined(Q_OS_ANDROID)
    return EntryPlatform::Android;
#elif defined(Q_OS_IOS)
    return EntryPlatform::Ios;
#elif defined(Q_OS_WIN)
    return EntryPlatform::Windows;
#elif defined(Q_OS_MACOS)
    return EntryPlatform::MacOs;
#else
    // Any system not tested above counts as Linux, which also turns voice entry off there.
    return EntryPlatform::Linux;
#endif
}

bool voiceEntryAvailableOn(EntryPlatform platform)
{
    switch (platform) {
    case EntryPlatform::Android:
    case EntryPlatform::Ios:
    case EntryPlatform::Windows:
        return true;
    case EntryPlatform::Linux:
    case EntryPlatform::MacOs:
        break;
    }
    return false;
}

bool isVoiceEntryAvailable()
{
    return voiceEntryAvailableOn(currentEntryPlatform());
}

QList<CreateEntryMethod> NewEntryOptions::availableMethods() const
{
    // The order of the appends is the order offered: a wholesale business with voice gets manual,
    // voice, ocr; a retail one without voice gets manual, ocr, barcode.
    QList<CreateEntryMethod> methods { CreateEntryMethod::manual };
    if (voiceAvailable)
        methods.append(CreateEntryMethod::voice);
    methods.append(CreateEntryMethod::ocr);
    if (!wholesale)
        methods.append(CreateEntryMethod::barcode);
    return methods;
}

NewEntryAction entryActionFor(
    CreateEntryMethod method, const std::optional<QString> &customerId, bool asOrder)
{
    switch (method) {
    case CreateEntryMethod::manual:
        if (asOrder) {
            // The order form reads only the customer; without one it opens empty.
            QVariantMap arguments;
            if (customerId)
                arguments.insert(QStringLiteral("customerId"), *customerId);
            return { QStringLiteral("Yaz"), QStringLiteral("Ürünleri listeden seçerek sipariş yaz"),
                QStringLiteral("✎"), QStringLiteral("/orders/form"), arguments };
        }
        // Orders have already returned, so asOrder is a plain false here. Unlike the order form's
        // map, this one holds the customerId key even when no customer is chosen.
        return { QStringLiteral("Yaz"), QStringLiteral("Ürünleri listeden seçerek yaz"),
            QStringLiteral("✎"), QStringLiteral("/transactions/add"),
            QVariantMap { { QStringLiteral("customerId"), customerOrNull(customerId) },
                { QStringLiteral("asOrder"), false } } };
    case CreateEntryMethod::voice: {
        // asOrder is passed either way, while customerId is left out when there is none.
        QVariantMap arguments { { QStringLiteral("asOrder"), asOrder } };
        if (customerId)
            arguments.insert(QStringLiteral("customerId"), *customerId);
        return { asOrder ? QStringLiteral("Sesli sipariş") : QStringLiteral("Sesli veresiye"),
            asOrder ? QStringLiteral("Müşteri ve ürünleri söyleyin, sipariş olsun")
                    : QStringLiteral("Müşteri ve ürünleri söyleyin, veresiye olsun"),
            QStringLiteral("♪"), QStringLiteral("/voice-credit/advanced"), arguments };
    }
    // Customer and asOrder are ignored and no route is set, so a caller has to test route before
    // navigating.
    case CreateEntryMethod::ocr:
        return { QStringLiteral("Fiş çek"), QStringLiteral("El yazısı defteri ya da fişi okut"),
            QStringLiteral("◎"), std::nullopt, std::nullopt };
    // Opens the same screen as a manual credit sale; the barkod flag tells the two apart.
    case CreateEntryMethod::barcode:
        return { QStringLiteral("Barkod"), QStringLiteral("Ürünü okutun, fiyatı kendisi gelsin"),
            QStringLiteral("▦"), QStringLiteral("/transactions/add"),
            QVariantMap { { QStringLiteral("customerId"), customerOrNull(customerId) },
                { QStringLiteral("barkod"), true }, { QStringLiteral("asOrder"), asOrder } } };
    case CreateEntryMethod::voiceCash:
        break;
    }
    return { QStringLiteral("Sesli nakit"), QStringLiteral("Peşin satışı söyleyerek yaz"),
        QStringLiteral("♫"), QStringLiteral("/voice-cash-sales"), std::nullopt };
}

} // namespace kp
