// A customer's deletion and its bring-back change the deletion state and the edits their own
// computer made; an edit of the row they had not seen stays in it, and comes back with the
// customer. The deletion a bring-back undid, sent again, never deletes the customer again.

#include "backend_fixture.h"

using namespace kpb;
using namespace kpb::test;

namespace {

const QString kDeleter = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9");
const QString kEditor = QStringLiteral("ffeeddccbbaa99887766554433221100");
const QString kReviver = QStringLiteral("77777777777777777777777777777777");

const QString kName = QStringLiteral("Kaya Market");
const QString kPhone = QStringLiteral("0532 000 00 00");

/// Customer c1 whole, as computer `device` holds and uploads it.
QJsonObject held(const QString &at, const QJsonValue &base, const QString &device,
    const QString &name, const QString &phone, const QJsonValue &deletedAt = QJsonValue())
{
    return row({ { "id", "c1" }, { "user_id", "owner" }, { "business_id", "B" }, { "name", name },
        { "phone", phone }, { "updated_at", at }, { "deleted_at", deletedAt },
        { "is_active", deletedAt.isNull() }, { "base_version", base }, { "device_id", device } });
}

QString versionOf(const Response &r)
{
    return r.rows()[0].toObject().value("server_updated_at").toString();
}

} // namespace

TEST_F(BackendTest, ADeletionKeepsAnEditItsComputerHadNotSeen)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    struct Case
    {
        const char *name;
        /// The deletion's clock, against the rename's 10:30.
        const char *deletedAt;
        /// What the deleting computer changed with its deletion ("" nothing).
        const char *deleterColumn;
        const char *deleterValue;
        const char *finalName;
        const char *finalPhone;
    };
    const Case cases[] = {
        { "deleted later by the clock", "2025-01-31T11:00:00.000Z", "", "", "Kaya Bakkal",
            "0532 000 00 00" },
        { "deleted earlier by the clock", "2025-01-31T10:00:00.000Z", "", "", "Kaya Bakkal",
            "0532 000 00 00" },
        { "the deleter set the phone", "2025-01-31T11:00:00.000Z", "phone", "0533 111 11 11",
            "Kaya Bakkal", "0533 111 11 11" },
        { "the deleter set the phone, earlier by the clock", "2025-01-31T10:00:00.000Z", "phone",
            "0533 111 11 11", "Kaya Bakkal", "0533 111 11 11" },
        { "the deleter renamed too", "2025-01-31T11:00:00.000Z", "name", "Kaya Gıda", "Kaya Bakkal",
            "0532 000 00 00" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().run("DELETE FROM customers");
        const Response created = upsert("customers",
            held("2025-01-31T09:00:00.000Z", QJsonValue(), kDeleter, kName, kPhone), owner);
        ASSERT_EQ(created.status, 201) << created.body.constData();
        const QString v1 = versionOf(created);
        const Response renamed = upsert("customers",
            held("2025-01-31T10:30:00.000Z", v1, kEditor, "Kaya Bakkal", kPhone), owner);
        ASSERT_EQ(renamed.status, 201) << renamed.body.constData();

        // The deleting computer never saw the rename: its row holds the name of v1.
        QJsonObject deletion = held(c.deletedAt, v1, kDeleter, kName, kPhone, c.deletedAt);
        if (*c.deleterColumn)
            deletion.insert(c.deleterColumn, c.deleterValue);
        const Response deleted = upsert("customers", deletion, owner);
        ASSERT_EQ(deleted.status, 201) << deleted.body.constData();
        const QJsonObject answer = deleted.rows()[0].toObject();
        EXPECT_FALSE(answer.value("deleted_at").isNull()) << deleted.body.constData();
        EXPECT_EQ(answer.value("name").toString(), c.finalName);
        EXPECT_EQ(answer.value("phone").toString(), c.finalPhone);
        // The row the deleter sent does not stand whole (its name was the old one): the answer
        // is a version of no computer made from the rename's, and the deleter records a
        // conflict where an edit of its own is not in it.
        EXPECT_TRUE(answer.value("device_id").isNull()) << deleted.body.constData();
        EXPECT_EQ(answer.value("base_version").toString(), versionOf(renamed));

        // Brought back from the deleted version as it stands: every edit comes back with it.
        const Response back = upsert("customers",
            held("2025-01-31T12:00:00.000Z", versionOf(deleted), kReviver,
                answer.value("name").toString(), answer.value("phone").toString()),
            owner);
        ASSERT_EQ(back.status, 201) << back.body.constData();
        const QJsonObject live = back.rows()[0].toObject();
        EXPECT_TRUE(live.value("deleted_at").isNull()) << back.body.constData();
        EXPECT_EQ(live.value("name").toString(), c.finalName);
        EXPECT_EQ(live.value("phone").toString(), c.finalPhone);
    }
}

TEST_F(BackendTest, ABringBackKeepsTheEditsTheDeletedRowTookAndIsNotUndoneByItsDeletionSentAgain)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    struct Case
    {
        const char *name;
        /// The bring-back's own edit of the phone ("" none).
        const char *reviverPhone;
    };
    const Case cases[] = {
        { "brought back as it was", "" },
        { "brought back with a phone of its own", "0544 222 22 22" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().run("DELETE FROM customers");
        const Response created = upsert("customers",
            held("2025-01-31T09:00:00.000Z", QJsonValue(), kDeleter, kName, kPhone), owner);
        ASSERT_EQ(created.status, 201) << created.body.constData();
        const QString v1 = versionOf(created);
        const QString deletedAt = QStringLiteral("2025-01-31T10:00:00.000Z");
        const QJsonObject deletion = held(deletedAt, v1, kDeleter, kName, kPhone, deletedAt);
        const Response deleted = upsert("customers", deletion, owner);
        ASSERT_EQ(deleted.status, 201) << deleted.body.constData();
        const QString vDeleted = versionOf(deleted);
        // A computer that never heard of the deletion sets the phone: the deleted row takes it.
        const Response phoned = upsert("customers",
            held("2025-01-31T11:30:00.000Z", v1, kEditor, kName, "0555 999 99 99"), owner);
        ASSERT_EQ(phoned.status, 201) << phoned.body.constData();
        ASSERT_FALSE(phoned.rows()[0].toObject().value("deleted_at").isNull());

        // The bring-back was made from the deleted version, before the phone reached it.
        const Response back = upsert("customers",
            held("2025-01-31T12:00:00.000Z", vDeleted, kReviver, kName,
                *c.reviverPhone ? QString::fromUtf8(c.reviverPhone) : kPhone),
            owner);
        ASSERT_EQ(back.status, 201) << back.body.constData();
        const QJsonObject live = back.rows()[0].toObject();
        EXPECT_TRUE(live.value("deleted_at").isNull()) << back.body.constData();
        EXPECT_TRUE(live.value("is_active").toBool());
        EXPECT_EQ(live.value("phone").toString(), "0555 999 99 99");
        // The row the bring-back sent does not stand whole (its phone was not the one the
        // deleted row took): the answer is a version of no computer made from the phone's,
        // and the bring-back's computer records a conflict where its own phone is not in it.
        EXPECT_TRUE(live.value("device_id").isNull()) << back.body.constData();
        EXPECT_EQ(live.value("base_version").toString(), versionOf(phoned));
        const QString vBack = versionOf(back);

        // The first deletion sent again (its answer went astray) changes nothing: the
        // bring-back stands, and its sender reads it. Any other deletion still holds, one made
        // without seeing the bring-back too.
        const Response again = upsert("customers", deletion, owner);
        ASSERT_EQ(again.status, 201) << again.body.constData();
        EXPECT_TRUE(again.rows()[0].toObject().value("deleted_at").isNull())
            << again.body.constData();
        EXPECT_EQ(versionOf(again), vBack);
        const Response unseen = upsert("customers",
            held("2025-01-31T12:30:00.000Z", v1, kEditor, kName, "0555 999 99 99",
                "2025-01-31T12:30:00.000Z"),
            owner);
        ASSERT_EQ(unseen.status, 201) << unseen.body.constData();
        EXPECT_FALSE(unseen.rows()[0].toObject().value("deleted_at").isNull());
    }
}

TEST_F(BackendTest, TheComputerThatBroughtACustomerBackDeletesItAgainBeforeReadingItsAnswer)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    const Response created = upsert("customers",
        held("2025-01-31T09:00:00.000Z", QJsonValue(), kDeleter, kName, kPhone), owner);
    ASSERT_EQ(created.status, 201) << created.body.constData();
    const Response deleted = upsert("customers",
        held("2025-01-31T10:00:00.000Z", versionOf(created), kDeleter, kName, kPhone,
            "2025-01-31T10:00:00.000Z"),
        owner);
    ASSERT_EQ(deleted.status, 201) << deleted.body.constData();
    const Response back = upsert("customers",
        held("2025-01-31T11:00:00.000Z", versionOf(deleted), kReviver, kName, kPhone), owner);
    ASSERT_EQ(back.status, 201) << back.body.constData();
    ASSERT_TRUE(back.rows()[0].toObject().value("deleted_at").isNull());

    // Its edit still waits on the base it was made from: it had seen its own bring-back.
    const Response again = upsert("customers",
        held("2025-01-31T11:05:00.000Z", versionOf(deleted), kReviver, kName, kPhone,
            "2025-01-31T11:05:00.000Z"),
        owner);
    ASSERT_EQ(again.status, 201) << again.body.constData();
    EXPECT_FALSE(again.rows()[0].toObject().value("deleted_at").isNull()) << again.body.constData();
}

TEST_F(BackendTest, AVersionMergedOverADeletionIsNoComputersOwnEdit)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    const QString bakkal = QStringLiteral("Kaya Bakkal");
    const QString deleterPhone = QStringLiteral("0533 111 11 11");
    const QString editorPhone = QStringLiteral("0555 999 99 99");
    struct Case
    {
        const char *name;
        /// The deletion comes first and the rename is merged into the deleted row; otherwise
        /// the rename comes first and the deletion, with a phone of its own, is merged over it.
        bool deletionFirst;
    };
    const Case cases[] = {
        { "the deleter brings the customer back from its deletion's version", true },
        { "the renamer edits again from its rename's version", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().run("DELETE FROM customers");
        const Response created = upsert("customers",
            held("2025-01-31T09:00:00.000Z", QJsonValue(), kDeleter, kName, kPhone), owner);
        ASSERT_EQ(created.status, 201) << created.body.constData();
        const QString v1 = versionOf(created);
        const QString deletedAt = QStringLiteral("2025-01-31T10:00:00.000Z");
        if (c.deletionFirst) {
            // A third computer's phone, which the deleter has seen and the renamer has not.
            const Response phoned = upsert("customers",
                held("2025-01-31T09:30:00.000Z", v1, kReviver, kName, editorPhone), owner);
            ASSERT_EQ(phoned.status, 201) << phoned.body.constData();
            const Response deleted = upsert("customers",
                held(deletedAt, versionOf(phoned), kDeleter, kName, editorPhone, deletedAt), owner);
            ASSERT_EQ(deleted.status, 201) << deleted.body.constData();
            const QString vDeleted = versionOf(deleted);
            // The rename reaches the deleted row and stands in it; the renamer's old phone
            // does not.
            const Response renamed = upsert(
                "customers", held("2025-01-31T10:30:00.000Z", v1, kEditor, bakkal, kPhone), owner);
            ASSERT_EQ(renamed.status, 201) << renamed.body.constData();
            const QJsonObject merged = renamed.rows()[0].toObject();
            ASSERT_EQ(merged.value("name").toString(), bakkal);
            ASSERT_FALSE(merged.value("deleted_at").isNull());
            EXPECT_NE(merged.value("device_id").toString(), kDeleter) << renamed.body.constData();

            // The deleter, which has read only its own deletion's answer, brings it back.
            const Response back = upsert("customers",
                held("2025-01-31T11:00:00.000Z", vDeleted, kDeleter, kName, editorPhone), owner);
            ASSERT_EQ(back.status, 201) << back.body.constData();
            const QJsonObject live = back.rows()[0].toObject();
            EXPECT_TRUE(live.value("deleted_at").isNull()) << back.body.constData();
            EXPECT_EQ(live.value("name").toString(), bakkal) << back.body.constData();
            EXPECT_EQ(live.value("phone").toString(), editorPhone);
            // Its old name did not stand: the answer is not its own edit taken whole.
            EXPECT_NE(live.value("device_id").toString(), kDeleter);
        } else {
            const Response renamed = upsert(
                "customers", held("2025-01-31T09:30:00.000Z", v1, kEditor, bakkal, kPhone), owner);
            ASSERT_EQ(renamed.status, 201) << renamed.body.constData();
            // The deleter has not seen the rename; its phone stands in the deleted row.
            const Response deleted = upsert(
                "customers", held(deletedAt, v1, kDeleter, kName, deleterPhone, deletedAt), owner);
            ASSERT_EQ(deleted.status, 201) << deleted.body.constData();
            ASSERT_EQ(deleted.rows()[0].toObject().value("phone").toString(), deleterPhone);
            EXPECT_NE(deleted.rows()[0].toObject().value("device_id").toString(), kEditor)
                << deleted.body.constData();

            // The renamer, which has read only its rename's answer, edits the name again.
            const Response again = upsert("customers",
                held("2025-01-31T11:00:00.000Z", versionOf(renamed), kEditor,
                    QStringLiteral("Kaya Gıda"), kPhone),
                owner);
            ASSERT_EQ(again.status, 201) << again.body.constData();
            const QJsonObject row = again.rows()[0].toObject();
            EXPECT_FALSE(row.value("deleted_at").isNull());
            EXPECT_EQ(row.value("name").toString(), "Kaya Gıda");
            EXPECT_EQ(row.value("phone").toString(), deleterPhone) << again.body.constData();
        }
    }
}

TEST_F(BackendTest, ANewDeletionInTheSecondOfTheOneABringBackUndidStillDeletes)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    const Response created = upsert("customers",
        held("2025-01-31T09:00:00.000Z", QJsonValue(), kDeleter, kName, kPhone), owner);
    ASSERT_EQ(created.status, 201) << created.body.constData();
    const QString deletedAt = QStringLiteral("2025-01-31T10:00:00.000Z");
    const QJsonObject deletion
        = held(deletedAt, versionOf(created), kDeleter, kName, kPhone, deletedAt);
    const Response deleted = upsert("customers", deletion, owner);
    ASSERT_EQ(deleted.status, 201) << deleted.body.constData();
    const QString vDeleted = versionOf(deleted);
    const Response back = upsert(
        "customers", held("2025-01-31T10:00:00.000Z", vDeleted, kReviver, kName, kPhone), owner);
    ASSERT_EQ(back.status, 201) << back.body.constData();
    ASSERT_TRUE(back.rows()[0].toObject().value("deleted_at").isNull());
    // Another computer edits the live row, having seen the bring-back.
    const Response phoned = upsert("customers",
        held("2025-01-31T10:00:00.000Z", versionOf(back), kEditor, kName, "0555 999 99 99"), owner);
    ASSERT_EQ(phoned.status, 201) << phoned.body.constData();

    // The first deletion sent again changes nothing.
    const Response again = upsert("customers", deletion, owner);
    ASSERT_EQ(again.status, 201) << again.body.constData();
    EXPECT_TRUE(again.rows()[0].toObject().value("deleted_at").isNull()) << again.body.constData();

    // The computer that brought it back deletes it again in that same second, before reading
    // its answer: a deletion of its own, made from the deleted version it held.
    const Response deletedAgain
        = upsert("customers", held(deletedAt, vDeleted, kReviver, kName, kPhone, deletedAt), owner);
    ASSERT_EQ(deletedAgain.status, 201) << deletedAgain.body.constData();
    const QJsonObject row = deletedAgain.rows()[0].toObject();
    EXPECT_FALSE(row.value("deleted_at").isNull()) << deletedAgain.body.constData();
    EXPECT_EQ(row.value("phone").toString(), "0555 999 99 99");
}

TEST_F(BackendTest, AConcurrentEditOverAMergedVersionNamesIt)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    const Response created = upsert("customers",
        held("2025-01-31T09:00:00.000Z", QJsonValue(), kDeleter, kName, kPhone), owner);
    ASSERT_EQ(created.status, 201) << created.body.constData();
    const QString v1 = versionOf(created);
    const QString deletedAt = QStringLiteral("2025-01-31T10:00:00.000Z");
    const Response deleted
        = upsert("customers", held(deletedAt, v1, kDeleter, kName, kPhone, deletedAt), owner);
    ASSERT_EQ(deleted.status, 201) << deleted.body.constData();
    const Response phoned = upsert(
        "customers", held("2025-01-31T11:00:00.000Z", v1, kEditor, kName, "0555 999 99 99"), owner);
    ASSERT_EQ(phoned.status, 201) << phoned.body.constData();
    // Brought back from the deleted version with its old phone: merged, live, no computer's own.
    const Response back = upsert("customers",
        held("2025-01-31T12:00:00.000Z", versionOf(deleted), kReviver, kName, kPhone), owner);
    ASSERT_EQ(back.status, 201) << back.body.constData();
    ASSERT_TRUE(back.rows()[0].toObject().value("deleted_at").isNull());
    ASSERT_TRUE(back.rows()[0].toObject().value("device_id").isNull());

    // A rename from the first version, later by its clock, is written over it: the row names
    // the merged version it replaced, so the computers whose edits it held are told.
    const Response renamed = upsert(
        "customers", held("2025-01-31T12:30:00.000Z", v1, kDeleter, "Kaya Bakkal", kPhone), owner);
    ASSERT_EQ(renamed.status, 201) << renamed.body.constData();
    const QJsonObject row = renamed.rows()[0].toObject();
    ASSERT_EQ(row.value("name").toString(), "Kaya Bakkal");
    bool named = false;
    for (const QJsonValue &e : row.value("superseded_edits").toArray())
        named = named
            || (e.toObject().value("version").toString() == versionOf(back)
                && e.toObject().value("base").toString() == v1);
    EXPECT_TRUE(named) << renamed.body.constData();
}
