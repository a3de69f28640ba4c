#include "single_instance.h"
#include "support/temp_dir.h"

#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using kp::host::SingleInstance;

TEST(SingleInstance, SecondStartActivatesTheFirstAndAThirdRunsAfterItCloses)
{
    kp::test::TempDir dir;
    const QString name = QStringLiteral("kp-test-") + QUuid::createUuid().toString(QUuid::Id128);
    auto first = std::make_unique<SingleInstance>(name, dir.path());
    ASSERT_EQ(first->acquire(), SingleInstance::Outcome::Primary);
    QSignalSpy activated(first.get(), &SingleInstance::activationRequested);

    SingleInstance second(name, dir.path());
    EXPECT_EQ(second.acquire(), SingleInstance::Outcome::AnotherIsRunning);
    EXPECT_TRUE(activated.wait(2000));

    first.reset();
    SingleInstance third(name, dir.path());
    EXPECT_EQ(third.acquire(), SingleInstance::Outcome::Primary);
}

TEST(SingleInstance, ALaterStartHandsItsArgumentsToTheFirst)
{
    kp::test::TempDir dir;
    const QString name = QStringLiteral("kp-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name, dir.path());
    ASSERT_EQ(first.acquire(), SingleInstance::Outcome::Primary);
    QSignalSpy activated(&first, &SingleInstance::activationRequested);
    QSignalSpy handed(&first, &SingleInstance::argumentsReceived);

    SingleInstance second(name, dir.path());
    // A line break inside an argument would split it: such an argument is not handed over.
    second.setArguments(
        { QStringLiteral("kalvorenplus://sifre-yenile?code=abc"), QStringLiteral("iki\nsatir") });
    EXPECT_EQ(second.acquire(), SingleInstance::Outcome::AnotherIsRunning);
    ASSERT_TRUE(handed.wait(2000));
    EXPECT_EQ(activated.size(), 1);
    EXPECT_EQ(handed.first().first().toStringList(),
        QStringList { QStringLiteral("kalvorenplus://sifre-yenile?code=abc") });

    // A start without arguments only activates.
    SingleInstance third(name, dir.path());
    EXPECT_EQ(third.acquire(), SingleInstance::Outcome::AnotherIsRunning);
    ASSERT_TRUE(activated.wait(2000));
    EXPECT_EQ(handed.size(), 1);
}
