#include "core/error_log_scrubber.h"

#include <gtest/gtest.h>

using namespace kp;

namespace {

struct ScrubCase
{
    const char *input;
    const char *expected;
};

class Scrubber : public ::testing::TestWithParam<ScrubCase>
{
};

TEST_P(Scrubber, ReplacesPersonalData)
{
    EXPECT_EQ(errorLogScrubber(QString::fromUtf8(GetParam().input)),
        QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, Scrubber,
    ::testing::Values(
        ScrubCase { "Müşteri ali.veli@example.com bulunamadı", "Müşteri <eposta> bulunamadı" },
        ScrubCase {
            "Kayıt 3f2b8c1e-9a4d-4e2f-8b6a-1c2d3e4f5a6b silinemedi", "Kayıt <kimlik> silinemedi" },
        ScrubCase { "GET https://abc.example.co/rest/v1/customers?id=eq.5 failed",
            "GET https://abc.example.co/… failed" },
        ScrubCase {
            "Ürün \"Çay 1 kg\" ve 'Şeker' bulunamadı", "Ürün <metin> ve <metin> bulunamadı" },
        ScrubCase { "Not “Ayşe Hanım” okunamadı", "Not <metin> okunamadı" },
        ScrubCase { "Key (id)=(ab12) already exists", "Key (id)=(<deger>) already exists" },
        ScrubCase { "token eyJhbGciOiJIUzI1NiIsInR5cCI6 reddedildi", "token <anahtar> reddedildi" },
        ScrubCase { "Satır 12345 okunamadı", "Satır 12345 okunamadı" },
        ScrubCase { "Satır 123456 okunamadı", "Satır <sayi> okunamadı" },
        ScrubCase { "Tutar 1.234,56 eklenemedi", "Tutar <sayi> eklenemedi" },
        ScrubCase { "Tarih 2025-01-05 saat 14:30", "Tarih <sayi> saat <sayi>" },
        ScrubCase { "Telefon 0532 123 45 67 geçersiz", "Telefon <sayi> geçersiz" },
        ScrubCase { "  çok \n\t boşluk\u00A0var  ", "çok boşluk var" },
        // A Turkish letter ends an ASCII word, so the token after it is still found.
        ScrubCase { "ışığABCDEFGHIJKLMNOPQRSTUVWXYZ", "ışığ<anahtar>" }, ScrubCase { "", "" }));

TEST(ScrubStackLine, ShortensPathsAndKeepsLineNumbers)
{
    EXPECT_EQ(scrubStackLine("#0 kp::Sync::run (/home/ali/src/app/sync/sync.cpp:42)"),
        "#0 kp::Sync::run (sync.cpp:42)");
    EXPECT_EQ(scrubStackLine("onClicked@file:///home/ayse/Kalvoren/CustomerForm.qml:118"),
        "onClicked@CustomerForm.qml:118");
    EXPECT_EQ(scrubStackLine("at qrc:/Kalvoren/AppRoot.qml:12"), "at AppRoot.qml:12");
    EXPECT_EQ(scrubStackLine("  C:\\Users\\Mehmet\\app\\main.cpp:7 "), "main.cpp:7");
    EXPECT_EQ(
        scrubStackLine("fetch https://x.example.co/rest/v1/a?b=1"), "fetch https://x.example.co/…");
    EXPECT_EQ(scrubStackLine("user ali@x.com id 3f2b8c1e-9a4d-4e2f-8b6a-1c2d3e4f5a6b"),
        "user <eposta> id <kimlik>");
    EXPECT_EQ(scrubStackLine("key sk_live_abcdefghij0123456789abcd used"), "key <anahtar> used");
    EXPECT_EQ(
        scrubStackLine("RealtimeSyncServiceSyncNowHandler"), "RealtimeSyncServiceSyncNowHandler");
}

// One unpaired surrogate (a cut emoji, a bad decoder) once made every pattern miss, so the
// whole text left the device as it was. Each case puts a lone half somewhere else.
TEST(ScrubberWithALoneSurrogate, StillReplacesAddressesNumbersAndPaths)
{
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    struct Case
    {
        QString input;
        QString expected;
    } cases[] = {
        { QString(high) + "Müşteri ali@x.com aranamadı",
            QString(QChar::ReplacementCharacter) + "Müşteri <eposta> aranamadı" },
        { "Telefon 0532 123 45 67 " + QString(low),
            "Telefon <sayi> " + QString(QChar::ReplacementCharacter) },
        { "Kayıt" + QString(high) + " 3f2b8c1e-9a4d-4e2f-8b6a-1c2d3e4f5a6b \"ayşe\"",
            "Kayıt" + QString(QChar::ReplacementCharacter) + " <kimlik> <metin>" },
        // Two lone halves in the wrong order are no pair.
        { QString(low) + QString(high) + "ali@x.com",
            QString(QChar::ReplacementCharacter) + QString(QChar::ReplacementCharacter)
                + "<eposta>" },
        // A valid pair stays as it is.
        { QString(high) + QString(low) + " ali@x.com", QString(high) + QString(low) + " <eposta>" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorLogScrubber(c.input), c.expected) << qPrintable(c.expected);

    EXPECT_EQ(scrubStackLine("#1 f (/home/ali/özel/sync.cpp:42) " + QString(high)),
        "#1 f (sync.cpp:42) " + QString(QChar::ReplacementCharacter));
    EXPECT_EQ(scrubStackLine(QString(low) + " user ali@x.com"),
        QString(QChar::ReplacementCharacter) + " user <eposta>");
}

} // namespace
