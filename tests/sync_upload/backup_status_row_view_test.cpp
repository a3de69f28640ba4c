// The backup status row as drawn: nothing before the status loads, then the state's text, the
// ring only while rows are on their way (not for refused rows, nor while the server does not
// answer); and its pictures in the light look when KP_SCREENSHOT_DIR is set.

#include "support/qml_harness.h"
#include "sync/action_queue.h"
#include "upload_fixture.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::sync;
using namespace kp::test;

namespace {

/// Makes the fixture's status service the process-wide one for the row's own state holder.
struct ProcessWideStatus
{
    explicit ProcessWideStatus(BackupStatusService &service)
    {
        BackupStatusService::setInstance(&service);
    }
    ~ProcessWideStatus() { BackupStatusService::setInstance(nullptr); }
};

} // namespace

TEST(BackupStatusRowView, ShowsTheStateTextAndTheRingOnlyWhileRowsWait)
{
    UploadFixture f;
    ProcessWideStatus wide(f.status);
    f.rows.customer(QStringLiteral("c1"), kShop, true);
    f.rows.customer(QStringLiteral("c2"), kShop, true);
    f.rows.customer(QStringLiteral("c3"), kShop, true);
    f.ledger.settle();

    QmlHarness h({ 480, 120 });
    ASSERT_TRUE(h.load(QStringLiteral("Item { BackupStatusRow { id: row; objectName: \"row\"; "
                                      "x: 16; y: 16; width: 448 } "
                                      "function show(id) { row.businessId = id } }")));
    QQuickItem *row = h.findByObjectName(QStringLiteral("row"));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isVisible()) << "no business, no row";
    EXPECT_EQ(row->implicitHeight(), 0);

    QMetaObject::invokeMethod(h.root(), "show", Q_ARG(QVariant, kShop));
    const QString offline = QStringLiteral("İnternet yok · 3 kayıt bu bilgisayarda güvende");
    ASSERT_TRUE(h.waitFor([&] {
        f.ledger.settle(1);
        return h.findText(offline) != nullptr;
    }));
    EXPECT_GT(row->implicitHeight(), 0);
    QQuickItem *ring = h.findByObjectName(QStringLiteral("backupStatusRing"));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());

    const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        h.settle();
        ASSERT_TRUE(h.grab().save(dir + QStringLiteral("/backup_status_offline.png")));
    }

    // Sent and stamped: the backed-up face, no ring.
    f.ledger.exec(QStringLiteral("UPDATE customers SET needs_sync = 0"));
    awaitTask(f.status.writeBackupStamp(kShop, kOwner));
    QMetaObject::invokeMethod(h.root(), "show", Q_ARG(QVariant, QString()));
    QMetaObject::invokeMethod(h.root(), "show", Q_ARG(QVariant, kShop));
    ASSERT_TRUE(h.waitFor([&] {
        f.ledger.settle(1);
        const QQuickItem *text = h.findByObjectName(QStringLiteral("backupStatusText"));
        return text
            && text->property("text").toString().startsWith(QStringLiteral("Buluta yedeklendi · "));
    }));
    EXPECT_FALSE(ring->isVisible());
    if (!dir.isEmpty()) {
        h.settle();
        ASSERT_TRUE(h.grab().save(dir + QStringLiteral("/backup_status_done.png")));
    }
}

namespace {

/// A backend that no request reaches.
class UnreachableBackend : public SessionBackend
{
public:
    QCoro::Task<Result<QJsonValue>> rest(RestRequest) override
    {
        co_return Failure(OfflineFailure(QStringLiteral("İnternet bağlantısı yok"),
            QStringLiteral("timeout"), QStringLiteral("SocketException: Connection timed out")));
    }
};

} // namespace

TEST(BackupStatusRowView, RefusedRowsShowTheReasonAndAServerThatDoesNotAnswerSaysSo)
{
    struct Case
    {
        const char *name;
        int attempts;
        bool dead;
        const char *lastError;
        QString text;
        QString icon;
        const char *picture;
    };
    const QList<Case> cases {
        { "refused for good", 1, true,
            "DEAD: Sunucu reddetti (42501): new row violates row-level security policy",
            QStringLiteral("1 kayıt sunucu tarafından reddedildi: bu işletmeye yazma izniniz yok"),
            QStringLiteral("cloudAlert"), "backup_status_refused" },
        { "failing, server silent", 3, false, "SocketException: Connection timed out",
            QStringLiteral("Sunucuya ulaşılamıyor · 1 kayıt bu bilgisayarda güvende"),
            QStringLiteral("cloudOff"), "backup_status_unreachable" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UploadFixture f;
        UnreachableBackend server;
        server.signIn(kOwner);
        BackupStatusService status { f.ledger.handle(), server, f.store, f.connectivity, f.clock };
        ProcessWideStatus wide(status);
        f.connectivity.setKinds({ QStringLiteral("ethernet") });
        f.rows.customer(QStringLiteral("c1"), kShop, true);
        // The upload of c1 as the queue leaves it after its failed tries.
        f.ledger.sync([&](db::SqliteConnection &conn) {
            const QDateTime now = f.clock.now();
            enqueueUpsertRow(conn, QStringLiteral("customers"),
                QJsonObject { { "id", "c1" }, { "business_id", kShop }, { "name", "Müşteri c1" } },
                QStringLiteral("a1"), now);
            rescheduleAction(conn, QStringLiteral("a1"), c.attempts,
                c.dead ? deadLetterDate() : now.addSecs(60), QString::fromUtf8(c.lastError));
        });

        QmlHarness h({ 480, 120 });
        ASSERT_TRUE(h.load(QStringLiteral("Item { BackupStatusRow { objectName: \"row\"; x: 16; "
                                          "y: 16; width: 448; businessId: \"%1\" } }")
                               .arg(kShop)))
            << h.errors().toStdString();
        ASSERT_TRUE(h.waitFor([&] {
            f.ledger.settle(1);
            return h.findText(c.text) != nullptr;
        })) << h.visibleTexts().join(QStringLiteral(" | ")).toStdString();
        // Nothing is on its way: no turning ring.
        EXPECT_FALSE(h.findByObjectName(QStringLiteral("backupStatusRing"))->isVisible());
        EXPECT_EQ(h.findByObjectName(QStringLiteral("backupStatusIcon"))->property("kind"), c.icon);
        const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            h.settle();
            ASSERT_TRUE(h.grab().save(
                dir + QLatin1Char('/') + QLatin1String(c.picture) + QStringLiteral(".png")));
        }
        f.ledger.settle();
    }
}
