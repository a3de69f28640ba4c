// Joining a team by code: the code's normal form, the kept code's 7 days, the join answers,
// and the join screen's state: the wait with its verification code, the quiet re-checks and
// the admission.

#include "core/analytics_service.h"
#include "core/translation_service.h"
#include "features/business/business_fixture.h"
#include "features/business/join_team_controller.h"
#include "features/business/team_join.h"
#include "support/await_task.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>

using namespace kp;
using kp::test::awaitTask;

namespace {

/// The fake backend whose join procedure answers from a script; calls are counted.
class JoinBackend : public kp::test::FakeRestBackend
{
public:
    // The call is recorded before any branch, so offline attempts are counted too. An entry is the
    // procedure's name, a space and the code, such as "ekip_davet_talep_et ABCD1234".
    QCoro::Task<Result<QJsonValue>> rpc(QString name, QJsonObject params) override
    {
        calls << name + QLatin1Char(' ') + params.value(QStringLiteral("p_kod")).toString();
        if (offline)
            co_return Failure(OfflineFailure(QStringLiteral("İnternet bağlantısı yok"),
                QStringLiteral("offline"), QStringLiteral("SocketException")));
        // With no script the code is refused as invalid, so a test that forgets to add an answer
        // cannot be admitted by accident.
        if (answers.empty())
            co_return Success(
                QJsonValue(QJsonObject { { "ok", false }, { "hata", "kod_gecersiz" } }));
        const QJsonValue answer = answers.front();
        // The last answer is kept and repeats for every later call. With A and B queued, the first
        // call gets A and all others get B, so a test must clear the queue before it changes the
        // reply.
        if (answers.size() > 1)
            answers.pop_front();
        co_return Success(answer);
    }
    // Takes JSON objects only; the text of an array turns into an empty object here.
    void answerWith(const char *json) { answers.push_back(QJsonDocument::fromJson(json).object()); }
    std::deque<QJsonValue> answers;
    QStringList calls;
    bool offline = false;
};

// One scripted reply and what must come of it. The name, id and verification are compared on
// success, the message and code on failure; an empty code skips the code check.
struct JoinCase
{
    const char *answer;
    bool success;
    const char *name;
    const char *id;
    const char *verification; // "" for none
    const char *message;
    const char *code;
};

class TeamJoinTest : public ::testing::Test, protected kp::test::BusinessWorld
{
protected:
    TeamJoinTest()
    {
        TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
        // Replaces the service with one that uses the scripted backend, so that the service and
        // the controller see the same signed-in user. This has to happen before the controller is
        // given the service's raw pointer, which would otherwise point to the destroyed one.
        service = std::make_unique<BusinessService>(
            kp::test::testCollaborators(ledger, join, selection, sync, clock, ids));
        join.signIn(QStringLiteral("staff"));
        controller.setBusinessService(service.get());
        controller.setCollaborators(
            { std::make_shared<TeamJoinService>(
                  [this]() -> BackendClient & { return join; }, ledger.handle(), &clock),
                [this]() -> BackendClient & { return join; }, &prefs, &clock, &analytics });
    }

    // The controller is declared last and so destroyed first, while the backend, preferences and
    // analytics it refers to still exist.
    JoinBackend join;
    MemoryPreferences prefs;
    AnalyticsService analytics;
    JoinTeamController controller;
};

TEST(InviteCode, NormalFormIsEightCapitalsOrDigits)
{
    // A null expectation means no code. Spaces, tabs and line ends are dropped wherever they
    // stand, and the letters raised. "ABC-23XY" and "ABÇ23XYZ" are eight characters long, so it is
    // the hyphen and the Ç that refuse them; the next two have seven and nine characters.
    const std::pair<const char *, const char *> cases[] = {
        { "ab c2 3xyz", "ABC23XYZ" },
        { "\tabcd1234\n", "ABCD1234" },
        { "ABC-23XY", nullptr },
        { "ABC23XY", nullptr },
        { "ABC23XYZ9", nullptr },
        { "ABÇ23XYZ", nullptr },
        { "", nullptr },
    };
    for (const auto &[text, expected] : cases) {
        const auto code = normalizeInviteCode(QString::fromUtf8(text));
        if (expected) {
            // The placeholder makes a wrongly refused code show up as a readable mismatch instead
            // of an access to an empty optional.
            EXPECT_EQ(code.value_or(QStringLiteral("<none>")), QString::fromUtf8(expected)) << text;
        } else {
            EXPECT_FALSE(code) << text;
        }
    }
}

TEST(InviteCode, KeptCodeLastsSevenDays)
{
    MemoryPreferences prefs;
    FakeClock clock;
    PendingJoinCode kept(&prefs, &clock);
    // The hyphen makes this code invalid; save() reports that and writes nothing.
    EXPECT_FALSE(kept.save(QStringLiteral("ABC-1234")));
    EXPECT_FALSE(prefs.contains(PendingJoinCode::codeKey));

    ASSERT_TRUE(kept.save(QStringLiteral("abcd 1234")));
    EXPECT_EQ(prefs.string(PendingJoinCode::codeKey), u"ABCD1234");
    EXPECT_EQ(prefs.value(PendingJoinCode::timeKey).toLongLong(), clock.nowMs());
    // Six days are within the limit. The two added below make eight, which is past it.
    clock.advance(6LL * 24 * 3600 * 1000);
    EXPECT_EQ(kept.pending().value_or(QString()), u"ABCD1234");
    clock.advance(2LL * 24 * 3600 * 1000);
    // Reading is not free of effects: pending() removes both keys once it finds the code expired,
    // as the next two checks show.
    EXPECT_FALSE(kept.pending());
    EXPECT_FALSE(prefs.contains(PendingJoinCode::codeKey));
    EXPECT_FALSE(prefs.contains(PendingJoinCode::timeKey));

    // One key alone is nothing; a stamp ahead of the clock is not trusted.
    prefs.setValue(PendingJoinCode::codeKey, QStringLiteral("ABCD1234"));
    EXPECT_FALSE(kept.pending());
    // One minute ahead of the clock.
    prefs.setValue(PendingJoinCode::timeKey, clock.nowMs() + 60'000);
    EXPECT_FALSE(kept.pending());
}

TEST_F(TeamJoinTest, JoinAnswersAreReadInOrder)
{
    // The first row carries both ok and a business id, yet the pending answer wins and the id is
    // not passed on. A missing name falls back to "İşletme". An unknown error gets the general
    // message but keeps its own code, and a reply that is no object fails without a code to check.
    const JoinCase cases[] = {
        { R"({"hata":"onay_bekliyor","ok":true,"dogrulama_kodu":"4821","business_id":"b"})", true,
            "", "", "4821", "", "" },
        { R"({"ok":true,"business_id":"b9","isletme_adi":"Güneş"})", true, "Güneş", "b9", "", "",
            "" },
        { R"({"ok":true})", true, "İşletme", "", "", "", "" },
        { R"({"ok":false,"hata":"kod_gecersiz"})", false, "", "", "",
            "Kod geçersiz ya da süresi dolmuş. İşletme sahibinden yeni kod isteyin.",
            "kod_gecersiz" },
        { R"({"ok":false,"hata":"cok_deneme"})", false, "", "", "",
            "Çok fazla kod denendi. Bir saat sonra tekrar deneyin.", "cok_deneme" },
        { R"({"ok":false,"hata":"uyelik_yok"})", false, "", "", "",
            "Bu katılım onaylanmıştı ama işletme sahibi sizi ekipten çıkarmış. Tekrar katılmak "
            "için sahibinden yeni kod isteyin.",
            "uyelik_yok" },
        { R"({"ok":false,"hata":"oturum_yok"})", false, "", "", "", "Önce giriş yapmalısınız.",
            "oturum_yok" },
        { R"({"ok":false,"hata":"yeni_bir_sey"})", false, "", "", "", "Ekibe katılınamadı.",
            "yeni_bir_sey" },
        { R"([1,2])", false, "", "", "", "Ekibe katılınamadı", "" },
    };
    // Built with the backend alone, since asking to join needs neither the ledger nor a clock.
    TeamJoinService joining([this]() -> BackendClient & { return join; });
    for (const JoinCase &c : cases) {
        // The previous case's answer is still queued, because the last one repeats, and it would
        // be given first.
        join.answers.clear();
        join.answerWith(c.answer);
        // The array row became an empty object in answerWith(), so it is parsed again as an array.
        if (join.answers.back().toObject().isEmpty())
            join.answers.back() = QJsonDocument::fromJson(c.answer).array();
        const auto result = awaitTask(joining.requestJoinByCode(QStringLiteral(" abcd1234 ")));
        // Stops the test on a mismatch, because the lines below read the value or the failure
        // according to this.
        ASSERT_EQ(result.isSuccess(), c.success) << c.answer;
        if (c.success) {
            EXPECT_EQ(result.value().businessName, QString::fromUtf8(c.name)) << c.answer;
            EXPECT_EQ(result.value().businessId, QString::fromUtf8(c.id)) << c.answer;
            EXPECT_EQ(result.value().verificationCode.value_or(QString()),
                QString::fromUtf8(c.verification))
                << c.answer;
        } else {
            EXPECT_EQ(result.failure().message(), QString::fromUtf8(c.message)) << c.answer;
            if (*c.code) {
                EXPECT_TRUE(result.failure().hasCode(QString::fromUtf8(c.code))) << c.answer;
            }
        }
    }
    // The spaced lower-case code was sent in its normal form.
    EXPECT_EQ(join.calls.last(), u"ekip_davet_talep_et ABCD1234");

    // The backend fails with its own short message. The service keeps the offline kind but words
    // the text for team actions.
    join.offline = true;
    const auto offline = awaitTask(joining.requestJoinByCode(QStringLiteral("ABCD1234")));
    ASSERT_TRUE(offline.isFailure());
    EXPECT_EQ(offline.failure().kind(), FailureKind::Offline);
    EXPECT_EQ(
        offline.failure().message(), u"İnternet bağlantısı yok. Ekip işlemleri çevrimiçi yapılır.");
}

TEST_F(TeamJoinTest, FieldKeepsEightCapitalLettersAndDigits)
{
    // The field cleans its input where normalizeInviteCode() would refuse it: the hyphen and the
    // space go, the letters are raised, and ABC23XYZ99 is cut to its first eight characters.
    controller.setCode(QStringLiteral("ab-c2 3xyz99"));
    EXPECT_EQ(controller.code(), u"ABC23XYZ");
    // A code shorter than six is never sent; seven characters are.
    controller.setCode(QStringLiteral("ABCDE"));
    QSignalSpy errors(&controller, &JoinTeamController::errorOccurred);
    awaitTask(controller.sendCode(false));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().first().toString(), u"Kodu eksiksiz girin.");
    // The refusal came from the controller itself, before the backend was asked.
    EXPECT_TRUE(join.calls.isEmpty());
    controller.setCode(QStringLiteral("ABCDEF7"));
    awaitTask(controller.sendCode(false));
    EXPECT_EQ(join.calls, QStringList { QStringLiteral("ekip_davet_talep_et ABCDEF7") });
}

TEST_F(TeamJoinTest, RouteCodeWinsOverTheKeptOneWhichFillsAnEmptyField)
{
    PendingJoinCode(&prefs, &clock).save(QStringLiteral("KEPT1234"));
    // The route's code is set before start(), which fills in the kept code only when the field is
    // still empty.
    controller.setInitialCode(QStringLiteral("ROUTE123"));
    controller.start();
    EXPECT_EQ(controller.code(), u"ROUTE123");

    // A second controller over the same preferences has no route code, so it shows that the kept
    // one was still there.
    JoinTeamController fresh;
    fresh.setCollaborators(
        { nullptr, [this]() -> BackendClient & { return join; }, &prefs, &clock, &analytics });
    fresh.start();
    EXPECT_EQ(fresh.code(), u"KEPT1234");
}

TEST_F(TeamJoinTest, InvalidCodeForgetsTheKeptOneAndTooManyTriesStopsPolling)
{
    join.answerWith(R"({"hata":"onay_bekliyor","dogrulama_kodu":"1111"})");
    controller.setCode(QStringLiteral("ABCD1234"));
    // A pending answer does two things at once: it starts the polling and keeps the code for a
    // later start.
    awaitTask(controller.sendCode(false));
    ASSERT_TRUE(controller.polling());
    EXPECT_EQ(PendingJoinCode(&prefs, &clock).pending().value_or(QString()), u"ABCD1234");

    // The pending answer would repeat forever, so it is cleared before the new one is queued.
    join.answers.clear();
    join.answerWith(R"({"ok":false,"hata":"cok_deneme"})");
    QSignalSpy errors(&controller, &JoinTeamController::errorOccurred);
    // Moves the clock by one interval so that the re-check falls due; settle() then lets its
    // answer be handled.
    clock.advance(JoinTeamController::pollIntervalMs);
    ledger.settle();
    EXPECT_FALSE(controller.polling());
    EXPECT_EQ(errors.size(), 0); // a quiet re-check shows nothing

    join.answers.clear();
    join.answerWith(R"({"ok":false,"hata":"kod_gecersiz"})");
    // Sent by hand this time, so the error is shown, and the invalid code is also dropped from the
    // preferences.
    awaitTask(controller.sendCode(false));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(prefs.contains(PendingJoinCode::codeKey));
}

TEST_F(TeamJoinTest, WaitsWithTheVerificationCodeThenIsAdmittedAndOpensHome)
{
    // The user already owns a business, so the final check on boss-shop shows that the admission
    // really selects the joined one.
    kp::test::addBusinessRow(ledger, QStringLiteral("own"), QStringLiteral("staff"));
    join.answerWith(R"({"hata":"onay_bekliyor","dogrulama_kodu":"4821"})");
    controller.setCode(QStringLiteral("ABCD1234"));
    EXPECT_EQ(controller.sendLabel(), u"Katılım talebi gönder");
    awaitTask(controller.sendCode(false));
    EXPECT_EQ(controller.verificationCode(), u"4821");
    EXPECT_EQ(controller.sendLabel(), u"Onay durumunu kontrol et");
    EXPECT_FALSE(controller.busy());

    // Every 15 s the request is asked again, quietly, counting down.
    clock.advance(JoinTeamController::pollIntervalMs);
    ledger.settle();
    clock.advance(JoinTeamController::pollIntervalMs);
    ledger.settle();
    // One request by hand and two re-checks. Only the re-checks use up the budget, so it has gone
    // down by two.
    EXPECT_EQ(join.calls.size(), 3);
    EXPECT_EQ(controller.pollsLeft(), JoinTeamController::maxPolls - 2);

    // The owner approves: the next re-check admits the member. The business arrives with the
    // first download of the list.
    join.answers.clear();
    join.answerWith(R"({"ok":true,"business_id":"boss-shop","isletme_adi":"Patron Market"})");
    // Plays the download: the business and the membership appear in the ledger only when the list
    // is fetched, as they would after an approval on another device.
    sync->onFetch = [this] {
        kp::test::addBusinessRow(ledger, QStringLiteral("boss-shop"), QStringLiteral("boss"));
        ledger.sync([](db::SqliteConnection &c) {
            // The hook runs on every fetch and the row's id is fixed, so a repeated insert has to
            // be ignored.
            c.execute(
                QStringLiteral("INSERT OR IGNORE INTO business_members (id, business_id, "
                               "user_id, role) VALUES ('m1', 'boss-shop', 'staff', 'staff')"));
        });
    };
    // Both spies are attached before the clock moves, because the admission happens inside the
    // re-check this starts.
    QSignalSpy finished(&controller, &JoinTeamController::finished);
    QSignalSpy succeeded(&controller, &JoinTeamController::succeeded);
    clock.advance(JoinTeamController::pollIntervalMs);
    // The admission takes several steps through the database thread and the fetches, so the test
    // waits for the signal and not for a single settle.
    ASSERT_TRUE(ledger.settleUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(finished.first().first().toString(), u"/home");
    EXPECT_EQ(succeeded.first().first().toString(), u"Patron Market ekibine katıldınız");
    EXPECT_EQ(service->currentBusinessId(), u"boss-shop");
    // The admission downloads the new business's records before it selects it.
    ASSERT_FALSE(sync->syncs.isEmpty());
    EXPECT_EQ(sync->syncs.first(), u"boss-shop");
    EXPECT_FALSE(controller.polling());
    EXPECT_TRUE(controller.verificationCode().isEmpty());
    EXPECT_FALSE(prefs.contains(PendingJoinCode::codeKey));
    EXPECT_TRUE(controller.statusText().isEmpty());
}

TEST_F(TeamJoinTest, PollingStopsAfterItsBudgetButTheButtonStillAsks)
{
    join.answerWith(R"({"hata":"onay_bekliyor","dogrulama_kodu":"4821"})");
    controller.setCode(QStringLiteral("ABCD1234"));
    awaitTask(controller.sendCode(false));
    // Five intervals more than the budget allows, to show that the extra ones ask nothing.
    for (int i = 0; i < JoinTeamController::maxPolls + 5; ++i) {
        clock.advance(JoinTeamController::pollIntervalMs);
        ledger.settle();
    }
    // The first request by hand plus the whole budget. The request by hand below adds one more
    // although no polls are left.
    EXPECT_EQ(join.calls.size(), 1 + JoinTeamController::maxPolls);
    EXPECT_EQ(controller.pollsLeft(), 0);
    awaitTask(controller.sendCode(false));
    EXPECT_EQ(join.calls.size(), 2 + JoinTeamController::maxPolls);
}

TEST_F(TeamJoinTest, AdmittedToABusinessThatNeverArrivesLandsOnTheSelection)
{
    // No fetch hook is set, so the ghost business never reaches the ledger however often the list
    // is loaded.
    join.answerWith(R"({"ok":true,"business_id":"ghost","isletme_adi":"Hayalet"})");
    controller.setCode(QStringLiteral("ABCD1234"));
    QSignalSpy finished(&controller, &JoinTeamController::finished);
    // Started but not awaited to its end: between tries it sleeps on the fake clock, which only
    // the loop below moves, so waiting here would never finish.
    QCoro::Task<void> sending = controller.sendCode(false);
    for (int i = 0; i < 4 && finished.isEmpty(); ++i) {
        // Settling first lets the current try end and reach its sleep; the clock is advanced only
        // then, so that the sleep is woken.
        ledger.settle();
        clock.advance(JoinTeamController::retryWaitMs);
    }
    ASSERT_TRUE(ledger.settleUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(finished.first().first().toString(), u"/business-selection");
    EXPECT_EQ(sync->fetches, 4); // the forced load and three more tries
}

} // namespace
