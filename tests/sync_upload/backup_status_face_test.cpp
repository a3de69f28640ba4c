// The backup status row's face, the relative time of a last backup and the stored stamp: pure
// rules, no database.

#include "sync/backup_status_service.h"

#include "support/qstring_printing.h"
#include "ui/theme_data.h"

#include <gtest/gtest.h>

using namespace kp::sync;

namespace {

QDateTime local(int y, int m, int d, int h, int min, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), Qt::LocalTime);
}

struct FaceCase
{
    const char *name;
    BackupStatus status;
    BackupState state;
    BackupTone tone;
    BackupIcon icon;
    QString text;
    bool ring;
};

} // namespace

TEST(BackupStatusFace, FirstMatchingStateDecidesToneIconTextAndRing)
{
    const QDateTime now = local(2025, 3, 5, 14, 30);
    const QList<FaceCase> cases {
        { "counting failed while online", { std::nullopt, local(2025, 3, 5, 9, 0), true },
            BackupState::unverified, BackupTone::warning, BackupIcon::cloudOff,
            QStringLiteral("Buluta gönderim durumu doğrulanamadı"), false },
        // A failed count while offline is unverified, not offline, and shows no ring.
        { "counting failed while offline", { std::nullopt, std::nullopt, false },
            BackupState::unverified, BackupTone::warning, BackupIcon::cloudOff,
            QStringLiteral("Buluta gönderim durumu doğrulanamadı"), false },
        { "three waiting offline", { 3, std::nullopt, false }, BackupState::offline,
            BackupTone::warning, BackupIcon::cloudOff,
            QStringLiteral("İnternet yok · 3 kayıt bu bilgisayarda güvende"), true },
        { "waiting offline with an old backup", { 1, local(2025, 3, 1, 8, 0), false },
            BackupState::offline, BackupTone::warning, BackupIcon::cloudOff,
            QStringLiteral("İnternet yok · 1 kayıt bu bilgisayarda güvende"), true },
        { "waiting online", { 12, std::nullopt, true }, BackupState::sending,
            BackupTone::inProgress, BackupIcon::cloudUpload,
            QStringLiteral("12 kayıt buluta gönderiliyor"), true },
        // Counts are grouped by thousands, as every number of the app is.
        { "a big shop waiting online", { 24500, std::nullopt, true }, BackupState::sending,
            BackupTone::inProgress, BackupIcon::cloudUpload,
            QStringLiteral("24.500 kayıt buluta gönderiliyor"), true },
        { "a big shop waiting offline", { 120000, std::nullopt, false }, BackupState::offline,
            BackupTone::warning, BackupIcon::cloudOff,
            QStringLiteral("İnternet yok · 120.000 kayıt bu bilgisayarda güvende"), true },
        { "a big shop with the server unreachable", { 1000, std::nullopt, true, 0, {}, true },
            BackupState::unreachable, BackupTone::warning, BackupIcon::cloudOff,
            QStringLiteral("Sunucuya ulaşılamıyor · 1.000 kayıt bu bilgisayarda güvende"), false },
        { "many refused rows", { 5000, std::nullopt, true, 1250, QStringLiteral("x") },
            BackupState::refused, BackupTone::danger, BackupIcon::cloudAlert,
            QStringLiteral("1.250 kayıt sunucu tarafından reddedildi: x"), false },
        { "nothing waiting, never backed up", { 0, std::nullopt, true }, BackupState::localOnly,
            BackupTone::neutral, BackupIcon::computer,
            QStringLiteral("Kayıtlar bu bilgisayarda · henüz yedeklenmedi"), false },
        // Offline does not matter once nothing waits.
        { "nothing waiting offline, never backed up", { 0, std::nullopt, false },
            BackupState::localOnly, BackupTone::neutral, BackupIcon::computer,
            QStringLiteral("Kayıtlar bu bilgisayarda · henüz yedeklenmedi"), false },
        { "backed up today", { 0, local(2025, 3, 5, 9, 5), true }, BackupState::backedUp,
            BackupTone::done, BackupIcon::cloudDone, QStringLiteral("Buluta yedeklendi · 09:05"),
            false },
        { "backed up yesterday, offline now", { 0, local(2025, 3, 4, 23, 0), false },
            BackupState::backedUp, BackupTone::done, BackupIcon::cloudDone,
            QStringLiteral("Buluta yedeklendi · dün 23:00"), false },
        // Rows the server refused are not sent again by themselves: no ring, the reason shows,
        // whatever the connection.
        { "refused rows among waiting ones",
            { 3, local(2025, 3, 5, 9, 5), true, 2,
                QStringLiteral("bu işletmeye yazma izniniz yok") },
            BackupState::refused, BackupTone::danger, BackupIcon::cloudAlert,
            QStringLiteral("2 kayıt sunucu tarafından reddedildi: bu işletmeye yazma izniniz yok"),
            false },
        { "refused rows offline",
            { 1, std::nullopt, false, 1, QStringLiteral("kayıt sunucunun kurallarına uymuyor") },
            BackupState::refused, BackupTone::danger, BackupIcon::cloudAlert,
            QStringLiteral("1 kayıt sunucu tarafından reddedildi: kayıt sunucunun kurallarına "
                           "uymuyor"),
            false },
        { "server unreachable while online", { 4, std::nullopt, true, 0, {}, true },
            BackupState::unreachable, BackupTone::warning, BackupIcon::cloudOff,
            QStringLiteral("Sunucuya ulaşılamıyor · 4 kayıt bu bilgisayarda güvende"), false },
        { "no internet says so before the server", { 4, std::nullopt, false, 0, {}, true },
            BackupState::offline, BackupTone::warning, BackupIcon::cloudOff,
            QStringLiteral("İnternet yok · 4 kayıt bu bilgisayarda güvende"), true },
        { "nothing waiting: backed up, whatever the server",
            { 0, local(2025, 3, 5, 9, 5), true, 0, {}, true }, BackupState::backedUp,
            BackupTone::done, BackupIcon::cloudDone, QStringLiteral("Buluta yedeklendi · 09:05"),
            false },
        { "a count failure says unverified before a refusal",
            { std::nullopt, std::nullopt, true, 1, QStringLiteral("x") }, BackupState::unverified,
            BackupTone::warning, BackupIcon::cloudOff,
            QStringLiteral("Buluta gönderim durumu doğrulanamadı"), false },
    };
    for (const FaceCase &c : cases) {
        SCOPED_TRACE(c.name);
        const BackupStatusFace face = backupStatusFace(c.status, now);
        EXPECT_EQ(face.state, c.state);
        EXPECT_EQ(face.tone, c.tone);
        EXPECT_EQ(face.icon, c.icon);
        EXPECT_EQ(face.text, c.text);
        EXPECT_EQ(face.showsRing, c.ring);
    }
}

TEST(BackupStatusFace, ToneColoursFollowTheLook)
{
    struct Case
    {
        BackupTone tone;
        bool dark;
        QColor colour;
    };
    const QList<Case> cases {
        { BackupTone::warning, false, QColor(0xF5, 0x9E, 0x0B) },
        { BackupTone::warning, true, QColor(0xF5, 0x9E, 0x0B) },
        { BackupTone::inProgress, false, QColor(0x3B, 0x82, 0xF6) },
        { BackupTone::done, true, QColor(0x10, 0xB9, 0x81) },
        { BackupTone::neutral, false, QColor(0x64, 0x74, 0x8B) },
        { BackupTone::neutral, true, QColor(0xCB, 0xD5, 0xE1) },
        { BackupTone::danger, false, kp::lightPalette().danger },
        { BackupTone::danger, true, kp::darkPalette().danger },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.tone) * 10 + int(c.dark));
        EXPECT_EQ(backupToneColor(c.tone, c.dark), c.colour);
    }
}

TEST(FormatBackupTime, TodayYesterdayAndEarlierDates)
{
    const QDateTime stamp = local(2025, 1, 31, 23, 59);
    struct Case
    {
        const char *name;
        QDateTime backup;
        QDateTime now;
        QString text;
    };
    const QList<Case> cases {
        { "same day", stamp, local(2025, 1, 31, 23, 59, 30), QStringLiteral("23:59") },
        { "first of February", stamp, local(2025, 2, 1, 0, 1), QStringLiteral("dün 23:59") },
        { "late on the first", stamp, local(2025, 2, 1, 23, 58), QStringLiteral("dün 23:59") },
        { "second of February", stamp, local(2025, 2, 2, 0, 0), QStringLiteral("31.1 23:59") },
        { "months later", stamp, local(2025, 6, 10, 12, 0), QStringLiteral("31.1 23:59") },
        // Hours and minutes keep their leading zero; day and month do not.
        { "leading zeros", local(2025, 3, 5, 4, 7), local(2025, 3, 9, 10, 0),
            QStringLiteral("5.3 04:07") },
        // The year is never shown, even a year back.
        { "a year back", local(2024, 3, 9, 10, 0), local(2025, 3, 9, 10, 0),
            QStringLiteral("9.3 10:00") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatBackupTime(c.backup, c.now), c.text);
    }
}

TEST(BackupStamp, StoredTextAndItsReading)
{
    struct Case
    {
        const char *name;
        QDateTime time;
        QString text;
    };
    const QList<Case> cases {
        { "whole seconds", local(2025, 1, 31, 9, 15, 2), QStringLiteral("2025-01-31T09:15:02") },
        { "with milliseconds", local(2025, 1, 31, 9, 15, 2, 123),
            QStringLiteral("2025-01-31T09:15:02.123000") },
        { "one millisecond", local(2025, 12, 1, 0, 0, 0, 1),
            QStringLiteral("2025-12-01T00:00:00.001000") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(backupStampText(c.time), c.text);
        const std::optional<QDateTime> back = parseBackupStamp(c.text);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.time);
    }
    EXPECT_EQ(parseBackupStamp(QStringLiteral("2025-01-31T09:15:02.123456")),
        std::optional(local(2025, 1, 31, 9, 15, 2, 123)));
    for (const QString &bad : { QString(), QStringLiteral("  "), QStringLiteral("dün"),
             QStringLiteral("2025-13-01T00:00:00"), QStringLiteral("2025-01-31T09:15:02.") }) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(parseBackupStamp(bad).has_value());
    }
}

TEST(BackupStatusKeys, KeyPerUserAndBusiness)
{
    EXPECT_EQ(lastBackupKey(QStringLiteral("u1"), QStringLiteral("b1")),
        QStringLiteral("last_backup_at_u1_b1"));
    EXPECT_NE(lastBackupKey(QStringLiteral("u1"), QStringLiteral("b1")),
        lastBackupKey(QStringLiteral("u2"), QStringLiteral("b1")));
}

TEST(BackupStatusFace, ARefusalsReasonInTheUsersWords)
{
    // The reasons the upload queue records for a dead upload.
    struct Case
    {
        const char *lastError;
        QString reason;
    };
    const QList<Case> cases {
        { "DEAD: Sunucu reddetti (42501): new row violates row-level security policy",
            QStringLiteral("bu işletmeye yazma izniniz yok") },
        { "DEAD: Postgrest (403) permission denied",
            QStringLiteral("bu işletmeye yazma izniniz yok") },
        { "DEAD: Sunucu reddetti (23514): new row violates check constraint",
            QStringLiteral("kayıt sunucunun kurallarına uymuyor") },
        { "DEAD: Sunucu reddetti (23502): null value in column",
            QStringLiteral("kayıt sunucunun kurallarına uymuyor") },
        { "DEAD: Postgrest (23503) insert or update violates foreign key constraint",
            QStringLiteral("bağlı olduğu kayıt sunucuda yok") },
        { "DEAD: 409 Conflict: duplicate", QStringLiteral("sunucudaki kayıtla çakışıyor") },
        { "DEAD: Postgrest (PGRST204) column not found",
            QStringLiteral("sunucu kaydı kabul etmedi") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lastError);
        EXPECT_EQ(refusedReasonText(QString::fromUtf8(c.lastError)), c.reason);
    }
}
