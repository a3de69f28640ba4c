// The backup status row as drawn: nothing before the status loads, then the state's text, the
// ring only while rows wait; and its pictures in the light look when KP_SCREENSHOT_DIR is set.

#include "support/qml_harness.h"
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
