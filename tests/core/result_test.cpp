/*
 * Pins down how operations report their outcome: a Result holds either a value or a failure with a
 * kind, message, optional code and cause. The tests follow a Result through map, fold and the
 * accessors, including the process stop when a failure is asked for its value. Others cover
 * equality, the standard messages in two languages, and the sorting of remote error texts into
 * offline and remote. The last one turns thrown objects of different types into text.
 */
#include "core/exception_text.h"
#include "core/result.h"
#include "core/translation_service.h"

#include <gtest/gtest.h>

using namespace kp;

namespace {
// Switches the process-wide language for the life of the object and puts the earlier one back,
// also when an assert leaves the test early. It must be a named variable, since a temporary would
// restore the language at once.
struct LanguageScope
{
    explicit LanguageScope(const QString &code)
        : previous(TranslationService::instance().currentLanguage())
    {
        TranslationService::instance().setCurrentLanguage(code);
    }
    ~LanguageScope() { TranslationService::instance().setCurrentLanguage(previous); }
    QString previous;
};
} // namespace

// The word null stands for an empty optional, for the missing value of Result<void> and for a
// missing code. Failures print as AppException whatever their kind, as the StorageFailure line
// shows.
TEST(Result, TextForms)
{
    EXPECT_EQ(Result<int>(Success(3)).toString(), "Success(3)");
    EXPECT_EQ(
        Result<std::optional<int>>(Success(std::optional<int>())).toString(), "Success(null)");
    EXPECT_EQ(Result<std::optional<int>>(Success(std::optional<int>(4))).toString(), "Success(4)");
    EXPECT_EQ(Result<void>(Success()).toString(), "Success(null)");
    EXPECT_EQ(Result<int>(Failure(AppFailure("Olmadı"))).toString(),
        "Failure(AppException: Olmadı (code: null))");
    EXPECT_EQ(Result<QString>(Failure(StorageFailure("Yazılamadı", "write_failed"))).toString(),
        "Failure(AppException: Yazılamadı (code: write_failed))");
}

TEST(Result, MapAndFoldCallExactlyOneSide)
{
    int transformCalls = 0;
    const Result<int> failed = Failure(AppFailure("x", "not_found"));
    // The transform must not run on a failure. Only the value type changes, from int to QString,
    // while the failure itself is carried over equal.
    const Result<QString> mapped = failed.map([&](int v) {
        ++transformCalls;
        return QString::number(v);
    });
    EXPECT_EQ(transformCalls, 0);
    ASSERT_TRUE(mapped.isFailure());
    EXPECT_EQ(mapped.failure(), failed.failure());

    const Result<int> ok = Success(20);
    EXPECT_EQ(ok.map([](int v) { return v * 2 + 2; }).value(), 42);

    int failureCalls = 0, successCalls = 0;
    // Both handlers return an int, so the two sides of fold have a common result type.
    auto onFailure = [&](const AppException &) { return ++failureCalls; };
    auto onSuccess = [&](const int &) { return ++successCalls; };
    failed.fold(onFailure, onSuccess);
    ok.fold(onFailure, onSuccess);
    ok.fold(onFailure, onSuccess);
    EXPECT_EQ(failureCalls, 1);
    EXPECT_EQ(successCalls, 2);
}

// A success always holds a value: "nothing found" is a value of its own type.
static_assert(!std::is_constructible_v<Result<int>, SuccessVoidTag>);
// Success() without an argument makes this tag. Result<void> accepts it and Result<int> does not,
// so a forgotten value is a compile error.
static_assert(std::is_constructible_v<Result<void>, SuccessVoidTag>);
// For an optional value type valueOrNull() gives optional<int>, not an optional inside an
// optional.
static_assert(
    std::is_same_v<decltype(Result<std::optional<int>>(Failure(AppFailure("x"))).valueOrNull()),
        std::optional<int>>);

// After valueOrNull() an empty success and a failure look the same. Callers that need the
// difference have to ask isSuccess() or failureOrNull() first.
TEST(Result, NothingFoundIsASuccessThatValueOrNullFoldsWithFailure)
{
    const Result<std::optional<int>> nothing = Success(std::optional<int>());
    const Result<std::optional<int>> found = Success(std::optional<int>(5));
    const Result<std::optional<int>> failed = Failure(AppFailure("x"));
    EXPECT_TRUE(nothing.isSuccess());
    EXPECT_EQ(nothing.value(), std::nullopt);
    EXPECT_FALSE(nothing.failureOrNull().has_value());
    EXPECT_EQ(found.valueOrNull(), std::optional<int>(5));
    EXPECT_FALSE(nothing.valueOrNull().has_value());
    EXPECT_FALSE(failed.valueOrNull().has_value());
    EXPECT_TRUE(failed.isFailure());

    const Result<int> held = Success(7);
    EXPECT_EQ(held.valueOrNull(), std::optional<int>(7));
    EXPECT_FALSE(Result<int>(Failure(AppFailure("x"))).valueOrNull().has_value());
}

TEST(ResultDeathTest, ValueOfAFailureStopsTheProcess)
{
    // In this style the child process starts the test program afresh instead of continuing from a
    // fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Result<int> failed = Failure(AppFailure("kayıt bulunamadı", "not_found"));
    // The pattern is matched against the standard error output of the dying process, which has to
    // name the message first and then the code.
    EXPECT_DEATH((void)failed.value(), "a failure: .*kayıt bulunamadı.*not_found");
    EXPECT_DEATH((void)failed.takeValue(), "a failure");

    Result<int> held = Success(7);
    EXPECT_EQ(held.value(), 7);
    EXPECT_EQ(held.takeValue(), 7);
}

TEST(Result, EqualityAndHashFollowKindMessageAndCode)
{
    // The cause takes no part in equality. The kind does, so an AppFailure and a StorageFailure
    // with the same message differ once both are seen as AppException.
    EXPECT_EQ(AppFailure("a", "c"), AppFailure("a", "c", QStringLiteral("cause differs")));
    EXPECT_FALSE(AppException(AppFailure("a")) == AppException(StorageFailure("a")));
    EXPECT_FALSE(AppFailure("a", "c") == AppFailure("a"));
    // Equal failures need equal hashes, or they would be treated as different keys in a QHash or
    // QSet.
    EXPECT_EQ(qHash(AppException(AppFailure("a", "c"))), qHash(AppException(AppFailure("a", "c"))));
    EXPECT_EQ(Result<int>(Success(1)), Result<int>(Success(1)));
    EXPECT_FALSE(Result<int>(Success(1)) == Result<int>(Success(2)));
}

TEST(Result, StandardFormsInsertTheEntityWordAsGiven)
{
    {
        // The inner block ends the Turkish scope before the English one begins, so each restores
        // the language it found.
        LanguageScope tr(QStringLiteral("tr"));
        const AppFailure f = AppFailure::notFound(QStringLiteral("Satış"));
        EXPECT_EQ(f.message(), "Satış bulunamadı");
        EXPECT_EQ(f.code(), QStringLiteral("not_found"));
        EXPECT_EQ(AppFailure::updateFailed("İşletme").code(), QStringLiteral("update_failed"));
        EXPECT_EQ(
            AppFailure::deleteFailed("İşletme").message(), "İşletme silinirken bir hata oluştu");
        EXPECT_EQ(AppFailure::insertFailed("Not").code(), QStringLiteral("insert_failed"));
    }
    LanguageScope en(QStringLiteral("en"));
    // Only the sentence around the word is translated. The caller has to pass the entity word in
    // the right language.
    EXPECT_EQ(AppFailure::notFound(QStringLiteral("Satış")).message(), "Satış not found");
}

TEST(Result, WithCauseKeepsMessageAndCode)
{
    const AppException f = AppFailure("m", "c").withCause(QStringLiteral("boom"));
    EXPECT_EQ(f.message(), "m");
    EXPECT_EQ(f.code(), QStringLiteral("c"));
    EXPECT_EQ(f.cause().toString(), "boom");
}

// The kind is decided from the error text. An offline error takes the message given as third
// argument. Any other error takes the first argument as its message, keeps the raw text as cause
// and has no code.
TEST(Result, RemoteErrorsSplitIntoOfflineAndRemote)
{
    LanguageScope tr(QStringLiteral("tr"));
    const QString team
        = QStringLiteral("İnternet bağlantısı yok. Ekip işlemleri çevrimiçi yapılır.");
    struct Case
    {
        const char *error;
        FailureKind kind;
    } cases[] = {
        { "SocketException: Connection failed", FailureKind::Offline },
        { "ClientException: Network is unreachable", FailureKind::Offline },
        { "Failed host lookup: 'x.example'", FailureKind::Offline },
        { "PostgrestException: permission denied", FailureKind::Remote },
    };
    for (const auto &c : cases) {
        const AppException f = failureFromRemoteError(
            QStringLiteral("Üyeler yüklenemedi"), QString::fromUtf8(c.error), team);
        EXPECT_EQ(f.kind(), c.kind) << c.error;
        if (c.kind == FailureKind::Offline) {
            EXPECT_EQ(f.message(), team);
        } else {
            EXPECT_EQ(f.message(), "Üyeler yüklenemedi");
            EXPECT_EQ(f.cause().toString(), QString::fromUtf8(c.error));
            EXPECT_FALSE(f.code().has_value());
        }
    }
}

TEST(Result, ExceptionTextNamesWhatWasThrown)
{
    // The auto parameter keeps the exact type of the argument, so the object is thrown as that
    // type. exceptionText() without an argument describes the exception being handled, so the call
    // has to sit inside the catch block.
    auto textOf = [](auto thrown) {
        try {
            throw thrown;
        } catch (...) {
            return exceptionText();
        }
    };
    EXPECT_EQ(textOf(AppFailure(QStringLiteral("Müşteri bulunamadı"))), "Müşteri bulunamadı");
    EXPECT_EQ(textOf(std::runtime_error("disk full")), "disk full");
    // An int carries no text, so a fixed phrase takes its place.
    EXPECT_EQ(textOf(7), "unknown error");
    // With a null exception pointer there is nothing to describe, and the result is an empty
    // string instead of the fixed phrase.
    EXPECT_EQ(exceptionText(nullptr), QString());
}
