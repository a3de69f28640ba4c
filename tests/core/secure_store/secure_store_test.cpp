/*
 * Checks how small private values are kept on disk, from the sealing of bytes up to the store's
 * results. AesGcmDataProtector seals data under a key read from a file, the file backend writes
 * what it seals, and SecureStore turns whatever a backend throws into failures with a code. The
 * tests tamper with sealed data, key files and stored files to see that each is refused. A memory
 * backend and a raising backend supply the storage errors.
 */
#include "core/aes_gcm_data_protector.h"
#include "core/secure_store.h"
#include "core/secure_store_file_backend.h"
#include "core/secure_store_memory_backend.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::TempDir;

namespace {

/// Secure-store calls complete without waiting on anything; this takes the result.
template <typename T> T now(QCoro::Task<T> task)
{
    // An optional lets T lack a default constructor and also shows whether the task has finished.
    std::optional<T> out;
    // The closure has to stay a named local for as long as the coroutine runs, because the
    // coroutine reaches task and out through it.
    auto body = [&]() -> QCoro::Task<void> { out.emplace(co_await std::move(task)); };
    auto running = body();
    // The limit turns a call that never completes into a failed check instead of a hanging test
    // run.
    for (int turns = 0; !out && turns < 1000; ++turns)
        QCoreApplication::processEvents();
    EXPECT_TRUE(out.has_value());
    return std::move(*out);
}

// Joins the contents of the files directly in the folder, so that one search covers them all. File
// names are not part of the result.
QByteArray allBytesIn(const QString &folder)
{
    QByteArray all;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        QFile f(QDir(folder).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

// Despite its name the mask also holds the write bits of group and others. The tests expect none
// of its four bits to be set.
constexpr QFile::Permissions othersMayRead
    = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;

} // namespace

// The second argument is bound to the sealed bytes without being secret itself: the same key with
// another purpose text must fail just as another key does.
TEST(AesGcmDataProtector, SealsUnderTheUsersKeyAndOpensOnlyWithTheSameKeyAndEntropy)
{
    TempDir dir;
    const QString keyFile = dir.file(QStringLiteral("ayar/muhur.key"));
    auto protector = AesGcmDataProtector::fromKeyFile(keyFile);
    const QByteArray secret("gizli değer");
    const QByteArray sealed = protector->protect(secret, "amaç-1");

    EXPECT_FALSE(sealed.contains(secret));
    EXPECT_NE(protector->protect(secret, "amaç-1"), sealed); // a fresh nonce every time
    EXPECT_EQ(protector->unprotect(sealed, "amaç-1"), secret);
    EXPECT_THROW(protector->unprotect(sealed, "amaç-2"), ProtectionError);
    QByteArray tampered = sealed;
    // Flips the lowest bit of the middle byte, so the length stays right and only the
    // authentication check of GCM can notice the change.
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 1);
    EXPECT_THROW(protector->unprotect(tampered, "amaç-1"), ProtectionError);
    // Four bytes are too few for a nonce and a tag, and such short input must end in the same
    // error type as damaged data.
    EXPECT_THROW(protector->unprotect("KPS1", "amaç-1"), ProtectionError);

    // The key file is the user's alone, made once and reused.
    EXPECT_EQ(QFileInfo(keyFile).permissions() & othersMayRead, 0);
    // 32 bytes are 256 bits, the longest AES key size.
    EXPECT_EQ(QFileInfo(keyFile).size(), 32);
    // A second call for the same path has to load the existing key. A newly made one could not
    // open what the first protector sealed.
    EXPECT_EQ(AesGcmDataProtector::fromKeyFile(keyFile)->unprotect(sealed, "amaç-1"), secret);
    // Another user's key (another file) does not open it.
    auto other = AesGcmDataProtector::fromKeyFile(dir.file(QStringLiteral("baska/muhur.key")));
    EXPECT_THROW(other->unprotect(sealed, "amaç-1"), ProtectionError);
}

// Making a new key in place of a damaged one would leave everything sealed under the old key
// closed for good. The wrong length is therefore an error, and the file keeps its four bytes.
TEST(AesGcmDataProtector, DamagedKeyFileIsRefusedNotReplaced)
{
    TempDir dir;
    const QString keyFile = dir.file(QStringLiteral("muhur.key"));
    QFile f(keyFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kisa");
    // Closing writes the buffered bytes out, so that fromKeyFile() finds all four of them.
    f.close();
    EXPECT_THROW(AesGcmDataProtector::fromKeyFile(keyFile), ProtectionError);
    EXPECT_EQ(QFileInfo(keyFile).size(), 4);
}

TEST(SecureStore, SealedFilesKeepValuesAcrossInstancesWithoutTheirTextInClear)
{
    TempDir dir;
    const QString folder = dir.file(QStringLiteral("guvenli_depo"));
    auto protector = AesGcmDataProtector::fromKeyFile(dir.file(QStringLiteral("muhur.key")));
    SecureStore store(std::make_shared<SecureStoreFileBackend>(folder, protector));

    const Result<std::optional<QString>> never = now(store.read(QStringLiteral("hic_yazilmadi")));
    // A key that was never written is a success with an empty value, not a failure, so callers can
    // tell it from a store that cannot be read.
    EXPECT_TRUE(never.isSuccess());
    EXPECT_EQ(never.value(), std::nullopt);

    EXPECT_TRUE(now(store.write(QStringLiteral("tema"), QStringLiteral("koyu"))).isSuccess());
    EXPECT_TRUE(
        now(store.write(QStringLiteral("oturum"), QStringLiteral("çok-gizli-jeton"))).isSuccess());
    // The second write to the same key replaces the first: the reopened store gives the new value
    // and lists the key once.
    EXPECT_TRUE(now(store.write(QStringLiteral("tema"), QStringLiteral("açık"))).isSuccess());

    // A new store and backend share only the folder and the protector with the first, so the
    // values they return must come from the files.
    SecureStore reopened(std::make_shared<SecureStoreFileBackend>(folder, protector));
    EXPECT_EQ(now(reopened.read(QStringLiteral("tema"))).value(), QStringLiteral("açık"));
    QStringList keys = now(reopened.keys()).value();
    // The order of keys() is left open here, so the list is sorted before it is compared.
    keys.sort();
    EXPECT_EQ(keys, QStringList({ "oturum", "tema" }));
    EXPECT_FALSE(allBytesIn(folder).contains(QByteArray("çok-gizli-jeton")));
    // The key names must not be readable in the contents either, not just the values.
    EXPECT_FALSE(allBytesIn(folder).contains(QByteArray("oturum")));
    EXPECT_EQ(QFileInfo(folder).permissions() & othersMayRead, 0);

    EXPECT_TRUE(now(reopened.remove(QStringLiteral("tema"))).isSuccess());
    // Removing a key that is already gone succeeds as well, so callers need not check for it
    // first.
    EXPECT_TRUE(now(reopened.remove(QStringLiteral("tema"))).isSuccess());
    const Result<std::optional<QString>> removed = now(reopened.read(QStringLiteral("tema")));
    ASSERT_TRUE(removed.isSuccess());
    EXPECT_EQ(removed.value(), std::nullopt);
}

TEST(SecureStore, FileMovedToAnotherKeyDoesNotOpen)
{
    TempDir dir;
    auto protector = AesGcmDataProtector::fromKeyFile(dir.file(QStringLiteral("muhur.key")));
    auto backend
        = std::make_shared<SecureStoreFileBackend>(dir.file(QStringLiteral("d")), protector);
    SecureStore store(backend);
    now(store.write(QStringLiteral("rol"), QStringLiteral("staff")));
    EXPECT_EQ(QFileInfo(backend->fileFor(QStringLiteral("rol"))).permissions() & othersMayRead, 0);
    // Copies the sealed file of one key to the place of another. The protector is the same, so the
    // read can fail only if the sealed content is tied to its key. Without that tie, the value of
    // "rol" would pass as the value of "yetki".
    ASSERT_TRUE(QFile::copy(
        backend->fileFor(QStringLiteral("rol")), backend->fileFor(QStringLiteral("yetki"))));
    const Result<std::optional<QString>> read = now(store.read(QStringLiteral("yetki")));
    // The misplaced file gives a failure, not an empty value, so it is not mistaken for a key that
    // was never written.
    ASSERT_TRUE(read.isFailure());
    EXPECT_EQ(read.failure().code(), "read_failed");
}

TEST(SecureStore, StorageErrorsBecomeFailuresWithTheirCodes)
{
    auto backend = std::make_shared<MemorySecureStoreBackend>();
    SecureStore store(backend);
    backend->failReads = true;
    backend->failWrites = true;
    const Result<std::optional<QString>> read = now(store.read(QStringLiteral("k")));
    const Result<> write = now(store.write(QStringLiteral("k"), QStringLiteral("değer")));
    const Result<> remove = now(store.remove(QStringLiteral("k")));
    struct Case
    {
        // Refers into the results above, which outlive the loop, so no failure is copied.
        const AppException &failure;
        const char *message;
        const char *code;
    };
    for (const Case &c : { Case { read.failure(), "Veri okunamadı", "read_failed" },
             Case { write.failure(), "Veri kaydedilemedi", "write_failed" },
             Case { remove.failure(), "Veri silinemedi", "delete_failed" } }) {
        EXPECT_EQ(c.failure.kind(), FailureKind::Storage);
        EXPECT_EQ(c.failure.message(), c.message);
        EXPECT_EQ(c.failure.code(), c.code);
        // The value being written must not leak through the cause, which may end up in a log or a
        // message.
        EXPECT_FALSE(c.failure.cause().toString().contains("değer"));
    }
}

TEST(SecureStore, AnErrorOfAnyTypeGivesItsFailureACause)
{
    // A platform keychain may raise something that is not a std::exception; the failure still
    // says that something was raised instead of carrying no cause at all.
    class RaisingBackend : public SecureStoreBackend
    {
    public:
        // An int is not a std::exception and has no what() text, so a handler for that type alone
        // would miss it. The two methods that throw a runtime_error show that a real text is kept.
        std::optional<QString> read(const QString &) override { throw 7; }
        void write(const QString &, const QString &) override
        {
            throw std::runtime_error("disk full");
        }
        void remove(const QString &) override { throw 7; }
        QStringList keys() override { throw std::runtime_error("locked"); }
    };
    SecureStore store(std::make_shared<RaisingBackend>());
    const Result<std::optional<QString>> read = now(store.read(QStringLiteral("k")));
    const Result<> write = now(store.write(QStringLiteral("k"), QStringLiteral("v")));
    const Result<> remove = now(store.remove(QStringLiteral("k")));
    const Result<QStringList> keys = now(store.keys());
    struct Case
    {
        const AppException &failure;
        const char *cause;
    };
    // All four operations are checked, since each one needs to catch errors of any type: the int
    // gives "unknown error", the runtime_error its own text.
    for (const Case &c :
        { Case { read.failure(), "unknown error" }, Case { write.failure(), "disk full" },
            Case { remove.failure(), "unknown error" }, Case { keys.failure(), "locked" } })
        EXPECT_EQ(c.failure.cause().toString(), c.cause);
}
