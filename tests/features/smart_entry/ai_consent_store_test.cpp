// The AI consent: read from and written to the preferences, asked at most once at a time, kept
// only when the user says yes; and the real dialog's two buttons.

#include "features/smart_entry/ai_consent_dialog.h"
#include "features/smart_entry/ai_consent_store.h"

#include "core/preferences.h"
#include "core/signal_wait.h"
#include "support/await_task.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace kp::test {
namespace {

const QString key = QString::fromLatin1(AiConsentStore::consentKey);

/// An asker the test answers by hand, counting the questions.
class ScriptedAsker : public QObject
{
    Q_OBJECT
public:
    int asked = 0;
    AiConsentStore::Asker asker()
    {
        return [this]() -> QCoro::Task<std::optional<bool>> {
            ++asked;
            auto reply = nextSignal(this, &ScriptedAsker::answer);
            co_return co_await reply;
        };
    }
Q_SIGNALS:
    void answer(std::optional<bool> value);
};

class AiConsentStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_shared<MemoryPreferences>();
        Preferences::setInstance(prefs);
        store.setAsker(asker.asker());
    }
    void TearDown() override { Preferences::setInstance(nullptr); }

    /// Starts ensureConsent and answers the question once it is asked.
    bool ensureAnswering(std::optional<bool> answer)
    {
        const int before = asker.asked;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (asker.asked > before) {
                poll.stop();
                emit asker.answer(answer);
            }
        });
        poll.start(1);
        return awaitTask(store.ensureConsent());
    }

    std::shared_ptr<MemoryPreferences> prefs;
    ScriptedAsker asker;
    AiConsentStore store;
};

TEST_F(AiConsentStoreTest, AYesIsStoredAndNotAskedAgain)
{
    EXPECT_FALSE(awaitTask(store.readConsent()));
    EXPECT_TRUE(ensureAnswering(true));
    EXPECT_EQ(asker.asked, 1);
    EXPECT_EQ(prefs->value(key), QVariant(true));
    EXPECT_TRUE(awaitTask(store.ensureConsent()));
    EXPECT_EQ(asker.asked, 1);

    // A new run reads it from the preferences.
    AiConsentStore later;
    later.setAsker(asker.asker());
    EXPECT_TRUE(awaitTask(later.ensureConsent()));
    EXPECT_EQ(asker.asked, 1);
}

TEST_F(AiConsentStoreTest, NotNowOrClosingStoresNothingAndAsksNextTime)
{
    EXPECT_FALSE(ensureAnswering(false));
    EXPECT_FALSE(prefs->contains(key));
    EXPECT_FALSE(ensureAnswering(std::nullopt));
    EXPECT_FALSE(prefs->contains(key));
    EXPECT_EQ(asker.asked, 2);
}

TEST_F(AiConsentStoreTest, CallersAtTheSameTimeShareOneQuestion)
{
    auto first = store.ensureConsent();
    auto second = store.ensureConsent();
    QTimer::singleShot(0, [&] { emit asker.answer(true); });
    std::optional<bool> a;
    std::optional<bool> b;
    auto both = [&]() -> QCoro::Task<void> {
        a = co_await first;
        b = co_await second;
    };
    awaitTask(both());
    EXPECT_EQ(asker.asked, 1);
    EXPECT_EQ(a, true);
    EXPECT_EQ(b, true);
}

TEST_F(AiConsentStoreTest, TheSwitchOffStoresNoAndTheNextEntryAsks)
{
    prefs->setValue(key, true);
    EXPECT_TRUE(awaitTask(store.readConsent()));
    awaitTask(store.writeConsent(false));
    EXPECT_EQ(prefs->value(key), QVariant(false));
    EXPECT_FALSE(awaitTask(store.readConsent()));
    EXPECT_FALSE(ensureAnswering(false));
    EXPECT_EQ(asker.asked, 1);
}

TEST_F(AiConsentStoreTest, AStoredValueThatIsNoYesCountsAsNo)
{
    for (const QVariant &odd : { QVariant(QStringLiteral("evet")), QVariant(7), QVariant() }) {
        prefs->setValue(key, odd);
        store.resetCache();
        EXPECT_FALSE(awaitTask(store.readConsent())) << odd.toString();
    }
}

TEST_F(AiConsentStoreTest, WithoutAWindowTheDefaultQuestionAnswersNo)
{
    store.setAsker({});
    EXPECT_FALSE(awaitTask(store.ensureConsent()));
    EXPECT_FALSE(prefs->contains(key));
}

TEST(AiConsentDialog, AnswersByItsButtons)
{
    const std::pair<const char *, std::optional<bool>> cases[]
        = { { "aiConsentAllow", true }, { "aiConsentLater", false } };
    for (const auto &[button, answer] : cases) {
        QmlHarness h;
        ASSERT_TRUE(h.load(QStringLiteral("Item { anchors.fill: parent }")))
            << qPrintable(h.errors());
        auto shown = showAiConsentDialog(h.root());
        std::optional<bool> got;
        bool done = false;
        auto watcher = [&]() -> QCoro::Task<void> {
            got = co_await shown;
            done = true;
        };
        auto watch = watcher();
        ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName(QString::fromLatin1(button)); }));
        ASSERT_TRUE(h.settle());
        const QStringList texts = h.visibleTexts();
        for (const char *text :
            { "Yapay zeka ile kayıt", "Gizlilik Politikası", "İzin ver", "Şimdi değil" })
            EXPECT_TRUE(texts.contains(QString::fromUtf8(text)))
                << text << qPrintable(texts.join('|'));
        h.click(h.findByObjectName(QString::fromLatin1(button)));
        ASSERT_TRUE(h.waitFor([&] { return done; }));
        EXPECT_EQ(got, answer) << button;
    }
}

} // namespace
} // namespace kp::test

#include "ai_consent_store_test.moc"
