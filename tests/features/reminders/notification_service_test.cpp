/*
 * Drives NotificationService against a recording phone layer and, for the desktop, against no
 * layer at all. A fake clock fixes the current time, an event sink collects the analytics, and a
 * log capture shows which failures were reported. The service's calls are coroutines, so awaitTask
 * runs each one to its end before the results are read. The cases cover scheduling, a failed start
 * that is tried again, taps, permission and the launch payload.
 */
#include "core/clock.h"
#include "features/home/notification_service.h"

#include "recording_platform.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/qstring_printing.h"

#include <gtest/gtest.h>

namespace kp {
namespace {

const QTimeZone kIstanbul("Europe/Istanbul");
// The fixed present of the service tests. Reminder times are given as offsets from it, so being
// ahead of now does not depend on the real clock.
const QDateTime kNow(QDate(2026, 12, 18), QTime(19, 59), kIstanbul);

// Collects analytics events as text. The sink captures this object by pointer, so an Events must
// stay in place and outlive the service that holds its sink.
struct Events
{
    QStringList names;
    NotificationService::EventSink sink()
    {
        return [this](const QString &name, const QVariantMap &parameters) {
            QStringList values;
            // QVariantMap iterates in key order, so the text does not depend on the order in which
            // the service added the parameters. An event with kaynak and sonuc lists kaynak first.
            for (auto it = parameters.begin(); it != parameters.end(); ++it)
                values << it.key() + u'=' + it.value().toString();
            names << name + u' ' + values.join(u',');
        };
    }
};

TEST(NotificationKinds, EachPayloadHasItsAnalyticsKind)
{
    // A missing payload and a null string give the same kind. The prefix durtu: decides before the
    // rest is looked at: receivables alone is tahsilat, but with the prefix it is ogretici. The
    // last row is a UUID, which stands for an order.
    const std::pair<std::optional<QString>, const char *> cases[] = {
        { std::nullopt, "bilinmiyor" },
        { QString(), "bilinmiyor" },
        { QStringLiteral("durtu:receivables"), "ogretici" },
        { QStringLiteral("gunluk_kayit"), "gunluk_kayit" },
        { QStringLiteral("kayit_ol"), "kayit_hatirlatma" },
        { QStringLiteral("receivables"), "tahsilat" },
        { QStringLiteral("ekip_katilim"), "ekip" },
        { QStringLiteral("ekip_yeni_uye"), "ekip" },
        { QStringLiteral("geri_kazanim_ilk_musteri"), "geri_kazanim" },
        { QStringLiteral("5f0c2a8e-4c1b-4e3a-9d77-3b2f8a1c0d9e"), "siparis_hatirlatma" },
    };
    for (const auto &[payload, kind] : cases) {
        SCOPED_TRACE(payload.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(notificationKindKey(payload), QString::fromUtf8(kind));
    }
}

TEST(NotificationServiceTest, TheDesktopAnswersAtOnceAndTouchesNothing)
{
    Events events;
    FakeClock clock { kNow };
    NotificationService desktop(nullptr, &clock, events.sink());
    test::LogCapture log;
    // The time lies 60 seconds ahead, so the refusal comes from the absent platform and not from a
    // time already past.
    EXPECT_FALSE(test::awaitTask(desktop.scheduleAt(
        1, QStringLiteral("t"), QStringLiteral("b"), kNow.addSecs(60), std::nullopt)));
    test::awaitTask(desktop.showNow(2, QStringLiteral("t"), QStringLiteral("b")));
    test::awaitTask(desktop.cancelReminder(1));
    test::awaitTask(desktop.createTeamChannel());
    EXPECT_FALSE(test::awaitTask(desktop.requestNotificationPermission(QStringLiteral("x"))));
    EXPECT_FALSE(test::awaitTask(desktop.permissionGranted()));
    EXPECT_EQ(test::awaitTask(desktop.launchNotificationPayload()), std::nullopt);
    // Neither the refused schedule nor the permission request may leave an event, and the service
    // stays uninitialized after all these calls.
    EXPECT_TRUE(events.names.isEmpty());
    EXPECT_FALSE(desktop.initialized());
    EXPECT_FALSE(log.contains("Hatırlatıcı"));
}

TEST(NotificationServiceTest, SchedulesOnlyAheadOfNowAndRecordsTheKind)
{
    Events events;
    FakeClock clock { kNow };
    test::RecordingPlatform phone;
    NotificationService service(&phone, &clock, events.sink());
    test::LogCapture log;
    // A reminder for exactly now is refused. The next call, one second later, is accepted, which
    // places the limit strictly after the current time.
    EXPECT_FALSE(test::awaitTask(service.scheduleAt(
        7, QStringLiteral("t"), QStringLiteral("b"), kNow, QStringLiteral("gunluk_kayit"))));
    EXPECT_TRUE(log.contains("⚠️ Geçmiş zamana hatırlatıcı kurulmadı: "));
    EXPECT_TRUE(test::awaitTask(service.scheduleAt(7, QStringLiteral("t"), QStringLiteral("b"),
        kNow.addSecs(1), QStringLiteral("gunluk_kayit"))));
    ASSERT_TRUE(phone.scheduled.contains(7));
    EXPECT_EQ(phone.scheduled[7].channel, QStringLiteral("route_reminders"));
    EXPECT_EQ(phone.scheduled[7].when, kNow.addSecs(1));
    // Two schedule calls were made but one event is expected, so the refused one is not counted as
    // planned.
    EXPECT_EQ(
        events.names, QStringList { QStringLiteral("yerel_bildirim_planlandi tur=gunluk_kayit") });
    // Initialization happens once, however the two schedule calls are shared between refusal and
    // success.
    EXPECT_EQ(phone.initializations, 1);
}

TEST(NotificationServiceTest, AnUnknownZoneFailsAndTheNextCallTriesAgain)
{
    FakeClock clock { kNow };
    test::RecordingPlatform phone;
    // A name that is no known time zone, so the service cannot start and the schedule call returns
    // false instead of throwing.
    phone.zone = QStringLiteral("Mars/Olympus");
    Events events;
    NotificationService service(&phone, &clock, events.sink());
    test::LogCapture log;
    EXPECT_FALSE(test::awaitTask(service.scheduleAt(
        1, QStringLiteral("t"), QStringLiteral("b"), kNow.addSecs(60), std::nullopt)));
    EXPECT_TRUE(log.contains("❌ Bildirim servisi başlatılamadı: "));
    EXPECT_FALSE(service.initialized());
    // The same service object is used again. A failed start must not be remembered as final, or
    // this second call would fail as well.
    phone.zone = QStringLiteral("Europe/Istanbul");
    EXPECT_TRUE(test::awaitTask(service.scheduleAt(
        1, QStringLiteral("t"), QStringLiteral("b"), kNow.addSecs(60), std::nullopt)));
    EXPECT_TRUE(service.initialized());
}

TEST(NotificationServiceTest, TapsPermissionsAndTheLaunchPayload)
{
    FakeClock clock { kNow };
    test::RecordingPlatform phone;
    Events events;
    NotificationService service(&phone, &clock, events.sink());
    QStringList tapped;
    service.setTapListener([&](QString payload) { tapped << payload; });
    // The recording platform receives its tap function during initialize(). Calling phone.tap
    // before that would call an empty std::function, which throws.
    test::awaitTask(service.initialize());
    phone.tap(std::nullopt);
    EXPECT_TRUE(tapped.isEmpty()) << "a tap without payload does nothing";
    EXPECT_TRUE(events.names.isEmpty());
    phone.tap(QStringLiteral("receivables"));
    EXPECT_EQ(tapped, QStringList { QStringLiteral("receivables") });

    // The same permission call now gets a refusal, and the event must carry both the source passed
    // in and the result.
    phone.grant = false;
    EXPECT_FALSE(test::awaitTask(
        service.requestNotificationPermission(QStringLiteral("tahsilat_hatirlatma"))));
    EXPECT_TRUE(events.names.contains(
        QStringLiteral("bildirim_izni_sonucu kaynak=tahsilat_hatirlatma,sonuc=reddedildi")));

    phone.launch = { true, QStringLiteral("kayit_ol") };
    EXPECT_EQ(test::awaitTask(service.launchNotificationPayload()), QStringLiteral("kayit_ol"));
    phone.launch = { false, std::nullopt };
    EXPECT_EQ(test::awaitTask(service.launchNotificationPayload()), std::nullopt);
}

} // namespace
} // namespace kp
