// The AI consent: read from and written to the preferences, asked at most once at a time, kept
// only when the user says yes, never asked where the server names no service; the texts that
// name the server's services; and the real dialog's buttons with services and without.

#include "features/smart_entry/ai_consent_dialog.h"
#include "features/smart_entry/ai_consent_store.h"
#include "features/smart_entry/ai_services.h"

#include "core/preferences.h"
#include "core/signal_wait.h"
#include "support/await_task.h"
#include "support/configured_backend.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

namespace kp::test {
namespace {

// The key is taken from the store's own constant, so the tests look at the very entry the store
// reads and writes.
const QString key = QString::fromLatin1(AiConsentStore::consentKey);

// The order is transcription, then reading. The parentheses and Turkish letters in the names are
// useful: the texts must carry them through unchanged.
const AiServices namedServices { AiService { QStringLiteral("Whisper (dükkân sunucusu)"),
                                     QStringLiteral("Türkiye") },
    AiService { QStringLiteral("Yerel Okuyucu"), QStringLiteral("İzmir") } };

/// The services the process's texts hold (and the store learns) until the scope ends.
struct ServicesFromServer
{
    explicit ServicesFromServer(std::optional<AiServices> services)
    {
        // The source answers whoever asks for the services later, while setServices below fills in
        // what the texts hold now. Both get the same value, so asking again can't change the
        // picture in the middle of a test.
        AiServiceTexts::instance().setSource(
            [services]() -> QCoro::Task<std::optional<AiServices>> { co_return services; });
        AiServiceTexts::instance().setServices(services);
    }
    ~ServicesFromServer()
    {
        // The texts are one object for the whole process, so both settings are cleared here or
        // they would leak into the next test. They go back to empty, not to what they were before
        // the scope.
        AiServiceTexts::instance().setSource({});
        AiServiceTexts::instance().setServices(std::nullopt);
    }
};

/// An asker the test answers by hand, counting the questions.
class ScriptedAsker : public QObject
{
    Q_OBJECT
public:
    // This goes up when a question is put, not when it is answered, so a test can see that a
    // question is open.
    int asked = 0;
    AiConsentStore::Asker asker()
    {
        // The callable keeps a pointer to this object, which must therefore outlive any store
        // using it. The coroutine raises the count and then waits for the next answer signal; an
        // answer emitted while no question waits is lost.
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
        // Each test starts on empty preferences, so the first read finds no consent.
        prefs = std::make_shared<MemoryPreferences>();
        Preferences::setInstance(prefs);
        store.setAsker(asker.asker());
    }
    void TearDown() override { Preferences::setInstance(nullptr); }

    /// Starts ensureConsent and answers the question once it is asked.
    bool ensureAnswering(std::optional<bool> answer)
    {
        // The count is compared with its value before the call, so questions from earlier in the
        // test don't trigger an answer.
        const int before = asker.asked;
        QTimer poll;
        // The timer fires while awaitTask runs the event loop. The asker raises its count and goes
        // on to wait for the signal without returning to the loop, so by the time this sees the
        // new count the answer has a listener. Stopping first keeps it to one answer. If nothing
        // is asked, nothing is emitted and the timer ends with the function.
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
    // Declared after the asker, so it is destroyed first and never holds a callable whose object
    // is gone.
    AiConsentStore store;
};

TEST_F(AiConsentStoreTest, AYesIsStoredAndNotAskedAgain)
{
    EXPECT_FALSE(awaitTask(store.readConsent()));
    EXPECT_TRUE(ensureAnswering(true));
    EXPECT_EQ(asker.asked, 1);
    EXPECT_EQ(prefs->value(key), QVariant(true));
    // No timer answers this call, so it has to finish from the stored yes alone.
    EXPECT_TRUE(awaitTask(store.ensureConsent()));
    EXPECT_EQ(asker.asked, 1);

    // A new run reads it from the preferences.
    AiConsentStore later;
    // This store has no state from the first one, so its yes can come only from the preferences.
    later.setAsker(asker.asker());
    EXPECT_TRUE(awaitTask(later.ensureConsent()));
    EXPECT_EQ(asker.asked, 1);
}

TEST_F(AiConsentStoreTest, NotNowOrClosingStoresNothingAndAsksNextTime)
{
    EXPECT_FALSE(ensureAnswering(false));
    // The test looks for the key and not its value, since a stored false would also read as no.
    EXPECT_FALSE(prefs->contains(key));
    EXPECT_FALSE(ensureAnswering(std::nullopt));
    EXPECT_FALSE(prefs->contains(key));
    // Both a no and a closed dialog (nullopt) give false and leave no trace, so the second call
    // asks again, making two questions.
    EXPECT_EQ(asker.asked, 2);
}

TEST_F(AiConsentStoreTest, CallersAtTheSameTimeShareOneQuestion)
{
    // Both calls are started before the event loop runs, so the second arrives while the first
    // one's question is still open.
    auto first = store.ensureConsent();
    auto second = store.ensureConsent();
    // The zero timer fires only once awaitTask below runs the loop, when both callers are waiting.
    // There is a single emission, so both results must come from the one question.
    QTimer::singleShot(0, [&] { emit asker.answer(true); });
    // The optionals start empty, so a caller that never got its result can't be taken for one that
    // got a no.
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
    // The yes is written straight into the preferences, so no question has been counted when the
    // switch is turned off.
    prefs->setValue(key, true);
    EXPECT_TRUE(awaitTask(store.readConsent()));
    awaitTask(store.writeConsent(false));
    // Turning the switch off does store a false, unlike answering "not now", which leaves the key
    // absent. Even so a stored no isn't final: the next ensureConsent asks, and that is the one
    // question counted below.
    EXPECT_EQ(prefs->value(key), QVariant(false));
    EXPECT_FALSE(awaitTask(store.readConsent()));
    EXPECT_FALSE(ensureAnswering(false));
    EXPECT_EQ(asker.asked, 1);
}

TEST_F(AiConsentStoreTest, AStoredValueThatIsNoYesCountsAsNo)
{
    // Plain QVariant::toBool would turn both "evet" and 7 into true, so these values show that the
    // store takes nothing but a real boolean yes as consent. The invalid QVariant covers an entry
    // without a value.
    for (const QVariant &odd : { QVariant(QStringLiteral("evet")), QVariant(7), QVariant() }) {
        prefs->setValue(key, odd);
        // Without this the store could answer from what it read in the round before and not look
        // at the new value.
        store.resetCache();
        EXPECT_FALSE(awaitTask(store.readConsent())) << odd.toString();
    }
}

TEST_F(AiConsentStoreTest, WithoutAWindowTheDefaultQuestionAnswersNo)
{
    // Services are named here so that the no can't be put down to a server that has none. The
    // empty asker brings back the store's default question, which has no window to appear in.
    const ServicesFromServer server(namedServices);
    store.setAsker({});
    EXPECT_FALSE(awaitTask(store.ensureConsent()));
    EXPECT_FALSE(prefs->contains(key));
}

TEST_F(AiConsentStoreTest, NothingIsAskedWhereTheServerNamesNoService)
{
    struct Case
    {
        const char *what;
        std::optional<AiServices> services;
        AiConsentAnswer expected;
        int questions;
    };
    // An empty AiServices means the server said it has none, while nullopt means it wasn't
    // reached. Neither leads to a question, but the answers differ, so the user can be told which
    // it is. One service out of two is enough to ask.
    const Case cases[] = {
        { "named services: asked", namedServices, AiConsentAnswer::allowed, 1 },
        { "reading only: asked", AiServices { std::nullopt, namedServices.reading },
            AiConsentAnswer::allowed, 1 },
        { "none set up", AiServices {}, AiConsentAnswer::notSetUp, 0 },
        { "server not reached", std::nullopt, AiConsentAnswer::notLearned, 0 },
    };
    for (const Case &c : cases) {
        const ServicesFromServer server(c.services);
        // A yes from an earlier case would otherwise answer this one without a question, from the
        // preferences or from the cache.
        prefs->remove(key);
        store.resetCache();
        store.setAsker(asker.asker(), true);
        const int before = asker.asked;
        QTimer poll;
        // In the cases without a question the count stays put, so this never answers and
        // requestConsent has to finish by itself.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (asker.asked > before) {
                poll.stop();
                emit asker.answer(true);
            }
        });
        poll.start(1);
        EXPECT_EQ(awaitTask(store.requestConsent()), c.expected) << c.what;
        EXPECT_EQ(asker.asked - before, c.questions) << c.what;
        // Every question here is answered with yes, so the key must exist exactly where one was
        // asked.
        EXPECT_EQ(prefs->contains(key), c.questions == 1) << c.what;
    }
}

TEST(AiServiceTexts, TheServerReplyIsReadOnlyWhenEveryServiceCanBeShown)
{
    struct Case
    {
        const char *reply;
        std::optional<AiServices> expected;
    };
    // Names are trimmed, so " Whisper " becomes "Whisper", and a missing location counts the same
    // as an empty one. A null service is a valid "none", but a missing entry, a wrong type or a
    // blank name rejects the whole reply, even if the other service could be read.
    const Case cases[] = {
        { R"({"transcription": {"name": " Whisper ", "location": "Türkiye"},
              "reading": {"name": "Okuyucu", "location": ""}})",
            AiServices { AiService { QStringLiteral("Whisper"), QStringLiteral("Türkiye") },
                AiService { QStringLiteral("Okuyucu"), QString() } } },
        { R"({"transcription": null, "reading": null})", AiServices {} },
        { R"({"transcription": null, "reading": {"name": "Okuyucu"}})",
            AiServices { std::nullopt, AiService { QStringLiteral("Okuyucu"), QString() } } },
        // A service without a name could not be shown: nothing is taken from the reply.
        { R"({"transcription": {"name": "  "}, "reading": null})", std::nullopt },
        { R"({"transcription": "Whisper", "reading": null})", std::nullopt },
        { R"({"reading": null})", std::nullopt },
        { R"(["Whisper"])", std::nullopt },
    };
    for (const Case &c : cases) {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(c.reply));
        // QJsonDocument::object() gives an empty object for an array document, so the array is
        // passed on as such; otherwise the last case would not test an array at all.
        const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        EXPECT_EQ(aiServicesFromJson(value), c.expected) << c.reply;
    }
}

TEST(AiServiceTexts, TheTextsNameTheServicesAsGivenOrSayNoneIsSetUp)
{
    struct Case
    {
        const char *what;
        std::optional<AiServices> services;
        QString transcriptionName, readingName;
        QStringList inPurposes, inPolicy, notInPolicy;
        QString unavailable;
    };
    // The unwanted parts matter as much as the wanted ones: a service that wasn't given must not
    // be mentioned, and when nothing was learned the policy must not claim that none is set up.
    const Case cases[] = {
        { "named with places", namedServices, "Whisper (dükkân sunucusu)", "Yerel Okuyucu",
            { "İşlendiği yer: Türkiye.", "İşlendiği yer: İzmir." },
            { "Whisper (dükkân sunucusu) (Türkiye): Ses dosyası",
                "Yerel Okuyucu (İzmir): Konuşmanın", "açık izninizden sonra" },
            { "OpenAI", "Anthropic", "yurt dışı" }, {} },
        { "a place not given", AiServices { AiService { "ses.local", {} }, std::nullopt },
            "ses.local", {}, { "İşlendiği yer bildirilmemiş." }, { "ses.local: Ses dosyası" },
            { "Konuşmanın", "OpenAI" }, {} },
        { "none set up", AiServices {}, {}, {}, {}, { "Akıllı giriş bu sunucuda kurulu değil" },
            { "OpenAI", "izninizden" }, AiServiceTexts::notSetUpText() },
        { "not learned", std::nullopt, {}, {}, {}, { "sunucudan öğrenilemedi" },
            { "OpenAI", "kurulu değil" }, AiServiceTexts::notLearnedText() },
    };
    for (const Case &c : cases) {
        // Each case has its own object, so the services held by the process-wide one play no part.
        AiServiceTexts texts(nullptr);
        texts.setServices(c.services);
        // One named service is enough to count as set up, as the case with transcription alone
        // shows.
        EXPECT_EQ(texts.setUp(), !c.transcriptionName.isEmpty() || !c.readingName.isEmpty())
            << c.what;
        EXPECT_EQ(texts.transcriptionName(), c.transcriptionName) << c.what;
        EXPECT_EQ(texts.readingName(), c.readingName) << c.what;
        // The separator keeps a part from matching across the end of one text and the start of the
        // other.
        const QString purposes = texts.transcriptionPurpose() + '|' + texts.readingPurpose();
        for (const QString &part : c.inPurposes)
            EXPECT_TRUE(purposes.contains(part)) << c.what << " " << purposes;
        const QString policy = texts.policyText();
        for (const QString &part : c.inPolicy)
            EXPECT_TRUE(policy.contains(part)) << c.what << " " << policy;
        for (const QString &part : c.notInPolicy)
            EXPECT_FALSE(policy.contains(part)) << c.what << " " << policy;
        EXPECT_EQ(texts.unavailableText(), c.unavailable) << c.what;
    }
    {
        // The same call gives different words depending on whether a backend is configured. This
        // scope makes it so until the closing brace; the check after it sees the program without
        // one.
        const ConfiguredBackendScope server;
        EXPECT_EQ(AiServiceTexts::notSetUpText(),
            QStringLiteral("Akıllı giriş bu sunucuda kurulu değil; kaydı elle girebilirsiniz."));
    }
    EXPECT_EQ(AiServiceTexts::notSetUpText(),
        QStringLiteral("Akıllı giriş bir sunucunun hizmetleriyle çalışır; bu kurulumda sunucu "
                       "tanımlı değil. Kaydı elle girebilirsiniz."))
        << "a program without a server never blames the connection";
}

TEST_F(AiConsentStoreTest, WithoutAServerNoServiceIsSetUpAndNothingIsAsked)
{
    // No source of the test's own: the program asks its (unconfigured) backend.
    AiServiceTexts::instance().setSource({});
    store.resetCache();
    store.setAsker(asker.asker(), true);
    // Having no server at all counts as "not set up" and not as "not learned", so the user isn't
    // told of a connection that failed.
    EXPECT_EQ(awaitTask(store.requestConsent()), AiConsentAnswer::notSetUp);
    EXPECT_EQ(asker.asked, 0);
    EXPECT_FALSE(prefs->contains(key));
    // The request may have left services in the process-wide texts, and TearDown only puts back
    // the preferences.
    AiServiceTexts::instance().setServices(std::nullopt);
}

TEST(AiConsentDialog, AnswersByItsButtons)
{
    const ServicesFromServer server(namedServices);
    // The later button gives a definite false, not the nullopt that stands for a dialog closed
    // without an answer.
    const std::pair<const char *, std::optional<bool>> cases[]
        = { { "aiConsentAllow", true }, { "aiConsentLater", false } };
    for (const auto &[button, answer] : cases) {
        QmlHarness h;
        ASSERT_TRUE(h.load(QStringLiteral("Item { anchors.fill: parent }")))
            << qPrintable(h.errors());
        auto shown = showAiConsentDialog(h.root());
        std::optional<bool> got;
        // A separate flag is needed because nullopt is itself a possible result, so the value
        // alone can't tell that the dialog has finished.
        bool done = false;
        auto watcher = [&]() -> QCoro::Task<void> {
            got = co_await shown;
            done = true;
        };
        // The watcher is started before the click and waits on the dialog's task, so the result is
        // collected while waitFor below runs the loop.
        auto watch = watcher();
        ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName(QString::fromLatin1(button)); }));
        ASSERT_TRUE(h.settle());
        const QStringList texts = h.visibleTexts();
        for (const char *text : { "Yapay zeka ile kayıt", "Gizlilik Politikası", "İzin ver",
                 "Şimdi değil", "• Whisper (dükkân sunucusu): ", "• Yerel Okuyucu: " })
            EXPECT_TRUE(texts.contains(QString::fromUtf8(text)))
                << text << qPrintable(texts.join('|'));
        // With services of its own naming, the dialog must not mention a provider or a transfer
        // abroad that the server never reported.
        EXPECT_FALSE(texts.join('|').contains(QStringLiteral("OpenAI")));
        EXPECT_FALSE(texts.join('|').contains(QStringLiteral("yurt dışı")));
        h.click(h.findByObjectName(QString::fromLatin1(button)));
        ASSERT_TRUE(h.waitFor([&] { return done; }));
        EXPECT_EQ(got, answer) << button;
    }
}

TEST(AiConsentDialog, WithNoServiceItSaysSoAndAsksNothing)
{
    const ServicesFromServer server(AiServices {});
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("Item { anchors.fill: parent }"))) << qPrintable(h.errors());
    auto shown = showAiConsentDialog(h.root());
    // This starts as true so that the false expected at the end has to come from the dialog.
    std::optional<bool> got = true;
    bool done = false;
    auto watcher = [&]() -> QCoro::Task<void> {
        got = co_await shown;
        done = true;
    };
    auto watch = watcher();
    // The button found by this name is the same one that allows when services exist. Here it reads
    // "Tamam", and pressing it must give false: closing the message is not consent.
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName(QStringLiteral("aiConsentAllow")); }));
    ASSERT_TRUE(h.settle());
    const QStringList texts = h.visibleTexts();
    EXPECT_TRUE(texts.contains(AiServiceTexts::notSetUpText())) << qPrintable(texts.join('|'));
    EXPECT_TRUE(texts.contains(QStringLiteral("Tamam"))) << qPrintable(texts.join('|'));
    for (const char *absent : { "İzin ver", "Şimdi değil" })
        EXPECT_FALSE(texts.contains(QString::fromUtf8(absent))) << absent;
    h.click(h.findByObjectName(QStringLiteral("aiConsentAllow")));
    ASSERT_TRUE(h.waitFor([&] { return done; }));
    EXPECT_EQ(got, false);
}

} // namespace
} // namespace kp::test

#include "ai_consent_store_test.moc"
