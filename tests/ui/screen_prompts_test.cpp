// A screen holder's questions: one open at a time, each with its own number, so the view can
// tell an answer to a replaced question from one to the open question.

#include "ui/screen_prompts.h"

#include "support/await_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

TEST(ScreenPrompts, EachQuestionHasItsNumberAndANewOneAnswersTheOpenOneWithNull)
{
    ScreenPrompts prompts;
    EXPECT_EQ(prompts.serial(), 0);
    EXPECT_EQ(prompts.kind(), "");
    QSignalSpy changed(&prompts, &ScreenPrompts::currentChanged);

    auto first = prompts.ask({ { QStringLiteral("kind"), QStringLiteral("confirm") } });
    EXPECT_EQ(prompts.serial(), 1);
    auto second = prompts.ask({ { QStringLiteral("kind"), QStringLiteral("postSave") } });
    EXPECT_EQ(prompts.serial(), 2);
    EXPECT_EQ(prompts.kind(), "postSave");
    EXPECT_TRUE(awaitTask(std::move(first)).isNull()) << "the replaced question is refused";

    prompts.answer(QStringLiteral("kapat"));
    EXPECT_EQ(awaitTask(std::move(second)).toString(), "kapat");
    EXPECT_EQ(prompts.serial(), 0) << "no question is open";
    EXPECT_GE(changed.size(), 3);
}
