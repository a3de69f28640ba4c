/*
 * Checks how StorageService turns a local file into a public URL, or into a coded failure with a
 * readable message. The fixture's tests upload files from a temporary folder to an in-memory
 * storage that records what it receives, beside a queue drainer that throws on each drain. Size
 * and type rules have to refuse a file before the storage sees it, so the recorded uploads tell a
 * refusal from a failed send. Messages depend on the shared current language, which the English
 * test sets and puts back.
 */
#include "backend_client/storage_service.h"
#include "core/translation_service.h"
#include "support/await_task.h"
#include "support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kp;
using kp::test::awaitTask;

namespace {

class FakeStorage : public ObjectStorage
{
public:
    QCoro::Task<Result<void>> upload(StorageUpload upload) override
    {
        // Recorded before the refusal is looked at, so the list counts attempts, including those
        // the storage turns down.
        uploads.append(upload);
        if (!refusal.isEmpty())
            co_return Failure(StorageFailure(refusal));
        co_return Success();
    }
    QString publicUrl(const QString &bucket, const QString &path) const override
    {
        return QStringLiteral("https://depo.example/%1/%2").arg(bucket, path);
    }
    QList<StorageUpload> uploads;
    QString refusal;
};

class ThrowingDrainer : public ActionQueueDrainer
{
public:
    QCoro::Task<void> drain(qint64 timeoutMs) override
    {
        // Kept before the throw, so a test can still see that the drain was asked for and with
        // which timeout.
        drainedWith = timeoutMs;
        throw std::runtime_error("kuyruk kilitli");
        // Never reached, but it makes this function a coroutine: the exception is then held in the
        // task and thrown where the task is awaited, not at the call.
        co_return;
    }
    qint64 drainedWith = 0;
};

class StorageServiceTest : public ::testing::Test
{
protected:
    QString makeFile(const QString &name, qint64 size)
    {
        const QString path = dir.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing gives the file its length without writing content, which is enough for rules
        // that look at size and name.
        EXPECT_TRUE(f.resize(size));
        return path;
    }
    Result<QString> upload(const QString &filePath)
    {
        // The target path is fixed, so the expected URL does not depend on the local file's name.
        return awaitTask(service.uploadImage(
            QStringLiteral("products"), filePath, QStringLiteral("b1/p1_1700000000000.jpg")));
    }

    kp::test::TempDir dir;
    FakeStorage storage;
    ThrowingDrainer drainer;
    // Declared last because it is built from the storage and the drainer, which must exist before
    // it and outlive it.
    StorageService service { storage, &drainer };
};

TEST_F(StorageServiceTest, SizeLimitIsFiveMegabytesInclusive)
{
    // 6291456 is 6 × 1024 × 1024, so the message says 6.0 MB; the limit of 5242880 is 5 × 1024 ×
    // 1024 and still passes below.
    const Result<QString> tooBig = upload(makeFile("buyuk.jpg", 6291456));
    ASSERT_TRUE(tooBig.isFailure());
    EXPECT_EQ(
        tooBig.failure().message(), "Dosya çok büyük (6.0 MB). En fazla 5 MB yükleyebilirsiniz.");
    EXPECT_TRUE(tooBig.failure().hasCode("file_too_large"));
    EXPECT_TRUE(storage.uploads.isEmpty()) << "nothing is sent for a refused file";

    const Result<QString> exact = upload(makeFile("tam.jpg", 5242880));
    ASSERT_TRUE(exact.isSuccess()) << exact.toString().toStdString();
    EXPECT_EQ(exact.value(), "https://depo.example/products/b1/p1_1700000000000.jpg");
    // One byte over the limit is refused although the size, rounded to one decimal, reads 5.0 MB.
    EXPECT_EQ(checkUploadSize(5242881).message(),
        "Dosya çok büyük (5.0 MB). En fazla 5 MB yükleyebilirsiniz.");
}

TEST_F(StorageServiceTest, TypesAreCheckedInLowerCase)
{
    ASSERT_TRUE(upload(makeFile("foto.JPG", 10)).isSuccess());
    ASSERT_EQ(storage.uploads.size(), 1);
    EXPECT_EQ(storage.uploads.last().contentType, "image/jpeg");
    EXPECT_EQ(storage.uploads.last().cacheControl, "3600");
    EXPECT_TRUE(storage.uploads.last().overwrite);

    // An accepted image type without a MIME entry of its own goes out under the general binary
    // type.
    ASSERT_TRUE(upload(makeFile("foto.heic", 10)).isSuccess());
    EXPECT_EQ(storage.uploads.last().contentType, "application/octet-stream");

    const Result<QString> gif = upload(makeFile("anim.gif", 10));
    ASSERT_TRUE(gif.isFailure());
    EXPECT_EQ(
        gif.failure().message(), ".gif dosyası yüklenemez. Yalnızca görsel yükleyebilirsiniz.");
    EXPECT_TRUE(gif.failure().hasCode("invalid_file_type"));

    const Result<QString> none = upload(makeFile("uzantisiz", 10));
    ASSERT_TRUE(none.isFailure());
    EXPECT_EQ(none.failure().message(), "Dosya tipi tanınmadı. Yalnızca görsel yükleyebilirsiniz.");
    // Still the two accepted files: neither the .gif nor the file without an extension reached the
    // storage.
    EXPECT_EQ(storage.uploads.size(), 2);
}

TEST_F(StorageServiceTest, OtherErrorsAreUploadFailures)
{
    // The path is only named, never created, so this failure comes from the missing file while the
    // storage would still accept uploads.
    const Result<QString> missing = upload(dir.file("yok.png"));
    ASSERT_TRUE(missing.isFailure());
    EXPECT_TRUE(missing.failure().hasCode("upload_failed"));

    storage.refusal = QStringLiteral("Network is unreachable");
    const Result<QString> refused = upload(makeFile("a.png", 10));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_TRUE(refused.failure().hasCode("upload_failed"));
    EXPECT_EQ(refused.failure().message(), "Dosya yüklenemedi: Network is unreachable");
    EXPECT_EQ(drainer.drainedWith, 5000) << "a failing queue drain never stops an upload";
}

TEST(UploadMessages, EnglishTable)
{
    // The service is one instance for the whole process. The checks below are EXPECTs, so a
    // mismatch still reaches the line that restores Turkish.
    TranslationService::instance().setCurrentLanguage(QStringLiteral("en"));
    EXPECT_EQ(checkUploadSize(6291456).message(),
        "The file is too large (6.0 MB). You can upload at most 5 MB.");
    EXPECT_EQ(invalidFileTypeFailure("gif").message(),
        ".gif files cannot be uploaded. You can only upload images.");
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
}

TEST(MimeTypeOf, ByExtension)
{
    // The lookup ignores case and is separate from the upload rule: gif has a type here although
    // uploading one is refused.
    const QList<QPair<QString, QString>> cases = {
        { "jpg", "image/jpeg" },
        { "JPEG", "image/jpeg" },
        { "png", "image/png" },
        { "gif", "image/gif" },
        { "webp", "image/webp" },
        { "pdf", "application/pdf" },
        { "heif", "application/octet-stream" },
        { "", "application/octet-stream" },
    };
    for (const auto &[ext, type] : cases)
        EXPECT_EQ(mimeTypeOf(ext), type) << ext.toStdString();
}

} // namespace
