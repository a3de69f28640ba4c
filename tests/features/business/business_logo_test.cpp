// The logo of a new business goes to the backend's storage only after the business itself,
// because the storage takes a logo only from the owner of a business the backend holds; its
// address is then written into the row for the next upload.

#include "backend_client/storage_service.h"
#include "core/translation_service.h"
#include "features/business/business_fixture.h"
#include "support/await_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

/// Storage that records each upload in the shared event list.
class RecordingStorage : public ObjectStorage
{
public:
    explicit RecordingStorage(QStringList &events)
        : m_events(events)
    { }
    QCoro::Task<Result<void>> upload(StorageUpload upload) override
    {
        m_events << QStringLiteral("storage ") + upload.bucket;
        co_return Success();
    }
    QString publicUrl(const QString &bucket, const QString &path) const override
    {
        return QStringLiteral("https://depo.example/") + bucket + QLatin1Char('/') + path;
    }

private:
    QStringList &m_events;
};

/// The scripted sync engine, recording its uploads in the same list.
class OrderedSyncPort : public kp::test::FakeSyncPort
{
public:
    explicit OrderedSyncPort(QStringList &events)
        : m_events(events)
    { }
    QCoro::Task<Result<>> uploadAll(QString businessId) override
    {
        m_events << QStringLiteral("upload");
        uploads << businessId;
        co_return Success();
    }

private:
    QStringList &m_events;
};

TEST(BusinessLogo, NewBusinessGoesUpBeforeItsLogo)
{
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    kp::test::BusinessWorld world;
    QStringList events;
    RecordingStorage storage(events);
    StorageService uploads(storage);
    auto collaborators = kp::test::testCollaborators(world.ledger, world.backend, world.selection,
        std::make_shared<OrderedSyncPort>(events), world.clock, world.ids);
    collaborators.storage = &uploads;
    BusinessService service(collaborators);
    world.backend.signIn(QStringLiteral("u1"));

    QTemporaryDir dir;
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    QFile file(logo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG\r\n\x1a\n");
    file.close();

    NewBusiness input { QStringLiteral("retail"), QStringLiteral("retail"), QStringLiteral("TRY"),
        QStringLiteral("Güneş Market") };
    input.logoFile = logo;
    ASSERT_TRUE(awaitTask(service.createBusiness(input)));
    const QString id = service.currentBusinessId();
    ASSERT_TRUE(world.ledger.settleUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events,
        (QStringList { QStringLiteral("upload"), QStringLiteral("storage business_logos"),
            QStringLiteral("upload") }));
    ASSERT_TRUE(service.currentBusiness());
    EXPECT_TRUE(service.currentBusiness()->logoUrl.value_or(QString()).startsWith(
        QStringLiteral("https://depo.example/business_logos/") + id + QStringLiteral("/logo_")));
    EXPECT_EQ(world.ledger.count(QStringLiteral("SELECT COUNT(*) FROM businesses WHERE id = ? AND "
                                                "logo_url LIKE 'https://depo.example/%' AND "
                                                "needs_sync = 1"),
                  { id }),
        1);
}

} // namespace
