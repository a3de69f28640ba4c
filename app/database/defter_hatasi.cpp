/*
 * Keeps one table row of name, support code and message for each failure kind; the lookups read it
 * by the kind's number, and the way back from a name searches it. Error texts are sorted into
 * kinds by the phrases they contain.
 */
#include "database/defter_hatasi.h"

#include <array>

namespace kp::db {

namespace {
struct KindInfo
{
    DefterHatasi kind;
    const char *name;
    const char *code;
    const char *message;
};

const char *const unreadableMessage
    = "Bilgisayarın güvenli deposu şu anda cevap vermiyor. Başka bir program (ör. antivirüs) "
      "dosyayı tutuyor olabilir; birkaç saniye sonra Tekrar Dene'ye basın.";
// Shared by the missing and the wrong key; the support code tells the two apart.
const char *const standingButLockedMessage
    = "Defteriniz bu bilgisayarda duruyor ancak açılamıyor. Destek ekibi bu durumu çözebilir.";

// Rows must follow the enum's order, since info() indexes by value: anahtarCozmedi is 2 and takes
// the third row.
const std::array<KindInfo, 5> kinds = { {
    { DefterHatasi::anahtarOkunamadi, "anahtarOkunamadi", "DB_KEY_READ_FAILED", unreadableMessage },
    { DefterHatasi::anahtarYok, "anahtarYok", "DB_KEY_MISSING", standingButLockedMessage },
    { DefterHatasi::anahtarCozmedi, "anahtarCozmedi", "DB_DECRYPTION_FAILED",
        standingButLockedMessage },
    { DefterHatasi::dosyaBozuk, "dosyaBozuk", "DB_CORRUPTED",
        "Defter dosyası zarar görmüş görünüyor. Destek ekibi bu durumu çözebilir." },
    { DefterHatasi::acilamadi, "acilamadi", "DB_OPEN_FAILED",
        "Beklenmedik bir sorun oluştu. Birazdan tekrar deneyin." },
} };

const KindInfo &info(DefterHatasi kind)
{
    // at() throws std::out_of_range for a value outside the table.
    return kinds.at(size_t(kind));
}
} // namespace

QString supportCode(DefterHatasi kind)
{
    return QString::fromLatin1(info(kind).code);
}

QString kindName(DefterHatasi kind)
{
    return QString::fromLatin1(info(kind).name);
}

QString toString(DefterHatasi kind)
{
    return QStringLiteral("DefterHatasi.") + kindName(kind);
}

std::optional<DefterHatasi> defterHatasiFromName(const QString &name)
{
    // The match is exact, so "anahtaryok" or toString's prefixed form gives none.
    for (const KindInfo &k : kinds)
        if (name == QLatin1String(k.name))
            return k.kind;
    return std::nullopt;
}

QString messageKey(DefterHatasi kind)
{
    // The messages hold Turkish letters in UTF-8, which fromLatin1 would garble.
    return QString::fromUtf8(info(kind).message);
}

bool isRetried(DefterHatasi kind)
{
    return kind == DefterHatasi::anahtarOkunamadi || kind == DefterHatasi::acilamadi;
}

DefterHatasi classifyOpenError(const QString &errorText)
{
    const QString text = errorText.toLower();
    if (text.contains(QLatin1String("not a database")))
        return DefterHatasi::anahtarCozmedi;
    // "database disk image is malformed: ..." from quickCheckWithin lands here.
    for (const char *damage : { "malformed", "database disk image", "corrupt" })
        if (text.contains(QLatin1String(damage)))
            return DefterHatasi::dosyaBozuk;
    return DefterHatasi::acilamadi;
}

} // namespace kp::db
