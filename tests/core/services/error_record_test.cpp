#include "core/error_record.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace kp;

namespace {

const QDateTime kNow(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);

ErrorRecord build(const QString &message, const QVariant &error = {}, const QString &stack = {})
{
    return buildErrorRecord(message, error, stack, { kNow, std::nullopt, HataSeviyesi::hata });
}

QString sha256(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

TEST(ErrorRecord, SplitsTagAndTextFromTheError)
{
    const ErrorRecord r = build(QStringLiteral("❌ [SYNC] Müşteri yüklenemedi: Bağlantı koptu"));
    EXPECT_EQ(r.source, "[SYNC] Müşteri yüklenemedi");
    EXPECT_EQ(r.detail, "Bağlantı koptu");
    EXPECT_EQ(r.stack, std::nullopt);
    EXPECT_EQ(r.errorType, std::nullopt);
    EXPECT_EQ(r.repeat, 1);
    EXPECT_EQ(r.severity, "hata");
    EXPECT_EQ(r.platform, "windows");
    EXPECT_EQ(r.appVersion, "1.39.8+139");
    EXPECT_EQ(r.fingerprint, sha256("[SYNC] Müşteri yüklenemedi|"));

    const ErrorRecord typed
        = build(QStringLiteral("⚠️ [SYNC] Yükleme: StateError: kuyruk dolu"));
    EXPECT_EQ(typed.source, "[SYNC] Yükleme");
    EXPECT_EQ(typed.errorType, QStringLiteral("StateError"));
    EXPECT_EQ(typed.fingerprint, sha256("[SYNC] Yükleme|StateError"));
}

TEST(ErrorRecord, ErrorTextJoinsTheDetailOnce)
{
    EXPECT_EQ(build("Kayıt: yazılamadı", QStringLiteral("FormatException: bozuk")).detail,
        "yazılamadı | FormatException: bozuk");
    EXPECT_EQ(
        build("Kayıt: FormatException: bozuk", QStringLiteral("FormatException: bozuk")).detail,
        "FormatException: bozuk");
    // Only ": " at the very start: the whole message is the source, the error alone the detail.
    const ErrorRecord r = build(": yarım", QStringLiteral("hata metni"));
    EXPECT_EQ(r.source, ": yarım");
    EXPECT_EQ(r.detail, "hata metni");
}

TEST(ErrorRecord, EmptySourceReadsUnknownButFingerprintsEmpty)
{
    const ErrorRecord r = build("🔥", QStringLiteral("TimeoutException after 8s"));
    EXPECT_EQ(r.source, "bilinmeyen");
    EXPECT_EQ(r.errorType, QStringLiteral("TimeoutException"));
    EXPECT_EQ(r.fingerprint, sha256("|TimeoutException"));
}

TEST(ErrorRecord, ScrubsAndCutsItsTexts)
{
    const ErrorRecord r = build(QStringLiteral("Müşteri ali@x.com: tutar 1.234,56 yazılamadı"));
    EXPECT_EQ(r.source, "Müşteri <eposta>");
    EXPECT_EQ(r.detail, "tutar <sayi> yazılamadı");

    // 499 letters and an emoji: the cut at 500 units drops the emoji's lone first half.
    const QString longError
        = QString(499, QLatin1Char('a')).replace(0, 1, "b ") + QStringLiteral("🙂");
    const ErrorRecord cut = build("Kaynak: ", longError);
    EXPECT_LE(cut.detail.size(), 500);
    EXPECT_FALSE(cut.detail.back().isHighSurrogate());
    EXPECT_EQ(build(QStringLiteral("ab ").repeated(100)).source.size(), 160);
}

TEST(ErrorRecord, StackKeepsEightScrubbedLines)
{
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << QStringLiteral("#%1 f%1 (/home/ali/src/a%1.cpp:%1)").arg(i) << QString();
    const ErrorRecord r = build("Kayıt: x", {}, lines.join('\n'));
    ASSERT_TRUE(r.stack.has_value());
    const QStringList kept = r.stack->split('\n');
    ASSERT_EQ(kept.size(), 8);
    EXPECT_EQ(kept.first(), "#0 f0 (a0.cpp:0)");
    EXPECT_EQ(kept.last(), "#7 f7 (a7.cpp:7)");
    EXPECT_FALSE(r.stack->contains("/home/ali"));
}

TEST(ErrorRecord, OrderedJsonRoundTrips)
{
    ErrorRecord r = buildErrorRecord("Kayıt: \"ad\" yok", QStringLiteral("StateError"), {},
        { kNow, QStringLiteral("b1"), HataSeviyesi::kritik });
    r.repeat = 4;
    const QByteArray json = r.toOrderedJson();
    const QList<QByteArray> keys = { "olusma_zamani", "business_id", "uygulama_surumu", "platform",
        "seviye", "kaynak", "hata_turu", "ayrinti", "yigin", "parmak_izi", "tekrar" };
    qsizetype last = -1;
    for (const QByteArray &key : keys) {
        const qsizetype at = json.indexOf("\"" + key + "\":");
        EXPECT_GT(at, last) << key.constData();
        last = at;
    }
    EXPECT_TRUE(json.startsWith("{\"olusma_zamani\":\"2025-01-01T09:00:00.000Z\""));
    const ErrorRecord back = ErrorRecord::fromJson(r.toJson());
    EXPECT_EQ(back.toOrderedJson(), json);
    EXPECT_EQ(back.severity, "kritik");
    EXPECT_EQ(back.detail, "<metin> yok | StateError");
}

TEST(ErrorRecord, ALoneSurrogateInAnyTextLeavesNothingUnscrubbed)
{
    const QString lone(QChar(0xD800));
    const ErrorRecord r = build("[KAYIT] Müşteri " + lone + ": ali@x.com kaydedilemedi",
        QString("FormatException: 0532 123 45 67 " + lone),
        "#0 kp::save (/home/ali/app/save.cpp:9)" + lone + "\n#1 ayse@y.com");
    EXPECT_EQ(r.source, "[KAYIT] Müşteri " + QString(QChar::ReplacementCharacter));
    EXPECT_EQ(r.detail,
        "<eposta> kaydedilemedi | FormatException: <sayi> " + QString(QChar::ReplacementCharacter));
    EXPECT_EQ(r.errorType, QStringLiteral("FormatException"));
    EXPECT_EQ(r.stack,
        "#0 kp::save (save.cpp:9)" + QString(QChar::ReplacementCharacter) + "\n#1 <eposta>");
    EXPECT_FALSE(QString::fromUtf8(r.toOrderedJson()).contains("ali@x.com"));
}

} // namespace
