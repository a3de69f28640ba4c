// The password-reset mail's link as the program receives it: only a link of the program's own
// scheme and path with a well-formed code reaches the backend.

#include "features/auth/password_recovery_link.h"

#include "support/await_task.h"
#include "support/qstring_printing.h"

#include <gtest/gtest.h>

using namespace kp;

// Checks the gate between a link handed to the program and the backend call that turns its code
// into a session. codeOf() takes the code from one link, findIn() picks the first fitting link out
// of the program's arguments, and open() passes the code to an exchange function given by the
// caller. The second test counts the calls of that function to show that a refused link stops
// before it.
TEST(PasswordRecoveryLink, OnlyTheProgramsOwnLinkWithACodeCounts)
{
    struct Case
    {
        const char *link;
        std::optional<QString> code;
    };
    // "sifre-yenile" stands where a URL has its host, so QUrl lowers its case together with the
    // scheme, and the capital form is accepted. In the last two rows the escapes stand for a space
    // and a semicolon, which a code may not hold.
    const Case cases[] = {
        { "kalvorenplus://sifre-yenile?code=4f1c-9a_b.7~", QStringLiteral("4f1c-9a_b.7~") },
        { "KALVORENPLUS://SIFRE-YENILE?code=abc", QStringLiteral("abc") },
        { "kalvorenplus://sifre-yenile?code=", std::nullopt },
        { "kalvorenplus://sifre-yenile", std::nullopt },
        { "kalvorenplus://baska-yer?code=abc", std::nullopt },
        { "https://sifre-yenile?code=abc", std::nullopt },
        { "kalvorenplus://sifre-yenile?code=a%20b", std::nullopt },
        { "kalvorenplus://sifre-yenile?code=a'%3B--", std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(PasswordRecoveryLink::codeOf(QUrl(QString::fromLatin1(c.link))), c.code);
    }
    // The middle argument has the right scheme but the wrong name, so the search must pass over it
    // and go on.
    EXPECT_EQ(PasswordRecoveryLink::findIn(
                  { QStringLiteral("--verbose"), QStringLiteral("kalvorenplus://baska?code=x"),
                      QStringLiteral("kalvorenplus://sifre-yenile?code=ok1") }),
        std::optional(QUrl(QStringLiteral("kalvorenplus://sifre-yenile?code=ok1"))));
    EXPECT_EQ(PasswordRecoveryLink::findIn({ QStringLiteral("--verbose") }), std::nullopt);
}

TEST(PasswordRecoveryLink, AForeignLinkNeverReachesTheBackend)
{
    int exchanges = 0;
    // The coroutine reaches the counter through the lambda's captures, so the lambda must live
    // until each task has ended. Here it is a local that outlives both.
    auto exchange = [&](QString code) -> QCoro::Task<Result<BackendSession>> {
        ++exchanges;
        BackendSession s;
        // Returns the code as the user id, so the last check can see which code arrived.
        s.userId = code;
        co_return Success(s);
    };
    const auto refused = kp::test::awaitTask(
        PasswordRecoveryLink::open(QUrl(QStringLiteral("kalvorenplus://baska?code=x")), exchange));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.failure().code(), std::optional(QStringLiteral("invalid_link")));
    EXPECT_EQ(exchanges, 0);
    const auto opened = kp::test::awaitTask(PasswordRecoveryLink::open(
        QUrl(QStringLiteral("kalvorenplus://sifre-yenile?code=k1")), exchange));
    ASSERT_TRUE(opened.isSuccess());
    EXPECT_EQ(opened.value().userId, u"k1");
}
