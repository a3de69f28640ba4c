// The settings screen's rules without a window: the tiles by standing and session, the due
// days, the profile name's checks and round trip, and the manual backup's outcomes and progress.

#include "core/clock.h"
#include "core/local_preferences.h"
#include "core/preferences.h"
#include "core/translation_service.h"
#include "features/business/fake_rest_backend.h"
#include "features/settings/profile_service.h"
#include "features/settings/settings_screen_state.h"
#include "shell/settings_provider.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "ui/snack_bars.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

// Fixture that stands in for everything the settings screen reads: a test sets a plain field,
// builds a screen with screen() and checks its texts. Stored values come back through the same
// fields, so a write by the screen can be checked directly.
class SettingsScreen : public ::testing::Test
{
protected:
    SettingsScreen() { TranslationService::instance().setCurrentLanguage(QStringLiteral("tr")); }

    // The callbacks capture the fixture and read its fields when called, not when the screen is
    // built, so a field changed later is seen at the next read. The screen must not outlive the
    // fixture.
    std::unique_ptr<SettingsScreenState> screen()
    {
        SettingsScreenSources s;
        s.business = [this] { return business; };
        s.role = [this] { return role; };
        s.account = [this] { return account; };
        s.themeMode = [] { return QStringLiteral("dark"); };
        s.readDueDays = [this]() -> QCoro::Task<int> { co_return storedDays; };
        s.writeDueDays = [this](int days) -> QCoro::Task<void> {
            storedDays = days;
            co_return;
        };
        s.readAiConsent = [this]() -> QCoro::Task<bool> { co_return storedConsent; };
        // A stored yes returns at once. Otherwise the notice counts as shown, and its answer is
        // both stored and returned, so a refusal is stored as no and the next call asks again.
        s.ensureAiConsent = [this]() -> QCoro::Task<bool> {
            if (storedConsent)
                co_return true;
            ++noticesShown;
            storedConsent = noticeAnswer;
            co_return noticeAnswer;
        };
        // Writes without touching noticesShown, so the tests can tell a plain store from a
        // question.
        s.writeAiConsent = [this](bool value) -> QCoro::Task<void> {
            storedConsent = value;
            co_return;
        };
        return std::make_unique<SettingsScreenState>(
            s, [this]() -> BackendClient & { return backend; }, &snacks);
    }

    // The last field is left empty, so by default the business has no sector and its subtitle says
    // so.
    std::optional<SettingsBusiness> business
        = SettingsBusiness { QStringLiteral("b1"), QStringLiteral("Ege Toptan"), {} };
    std::optional<TeamRole> role = TeamRole::owner;
    // The pair holds the e-mail address first and the phone number second; no value at all means
    // nobody is signed in.
    std::optional<std::pair<QString, QString>> account
        = std::make_pair(QStringLiteral("patron@example.com"), QString());
    int storedDays = 30;
    bool storedConsent = false;
    bool noticeAnswer = false;
    int noticesShown = 0;
    test::FakeRestBackend backend;
    FakeClock clock { QDateTime(QDate(2026, 12, 19), QTime(10, 0), Qt::UTC) };
    // Built from the clock, which therefore has to be declared above it.
    SnackBars snacks { clock };
};

} // namespace

TEST_F(SettingsScreen, TheBusinessTilesFollowTheStanding)
{
    struct Case
    {
        const char *who;
        std::optional<TeamRole> role;
        bool withBusiness;
        const char16_t *title;
        const char16_t *subtitle;
        bool editable;
        bool newBusiness;
    };
    // Owner and partner may edit, but only the owner may open a new business, and that holds even
    // when none is selected. Without a business there is nothing to edit, so editable is false
    // even for the owner.
    const Case cases[] = {
        { "owner", TeamRole::owner, true, u"Ege Toptan", u"Sektör bilgisi yok", true, true },
        { "partner", TeamRole::admin, true, u"Ege Toptan", u"Sektör bilgisi yok", true, false },
        { "staff", TeamRole::staff, true, u"Ege Toptan", u"Bilgileri işletme sahibi düzenler",
            false, false },
        // Until the standing is known the user counts as staff.
        { "not known yet", std::nullopt, true, u"Ege Toptan", u"Bilgileri işletme sahibi düzenler",
            false, false },
        { "owner without a business", TeamRole::owner, false, u"İşletme Seçilmedi",
            u"Sektör bilgisi yok", false, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        role = c.role;
        // Only the last case takes the business away. The line at the end of the loop puts it
        // back, which the sector checks below rely on because they dereference it.
        if (!c.withBusiness)
            business.reset();
        const auto state = screen();
        EXPECT_EQ(state->businessTitle(), c.title);
        EXPECT_EQ(state->businessSubtitle(), c.subtitle);
        EXPECT_EQ(state->businessEditable(), c.editable);
        EXPECT_EQ(state->showNewBusiness(), c.newBusiness);
        business = SettingsBusiness { QStringLiteral("b1"), QStringLiteral("Ege Toptan"), {} };
    }
    // The sector chosen at the first start names the trade until a description is written (the
    // old default "retail" is the general retail sector); a word that is no sector is none.
    role = TeamRole::owner;
    struct Sector
    {
        const char *stored;
        const char16_t *subtitle;
    };
    // Two stored words lead to the same label, and an unknown word reads like an empty one instead
    // of appearing raw on the tile.
    const Sector sectors[] = { { "market", u"Market / Bakkal" }, { "bakkal", u"Market / Bakkal" },
        { "retail", u"Perakende (Genel)" }, { "uzay istasyonu", u"Sektör bilgisi yok" },
        { "", u"Sektör bilgisi yok" } };
    for (const Sector &s : sectors) {
        SCOPED_TRACE(s.stored);
        business->sector = QString::fromLatin1(s.stored);
        EXPECT_EQ(screen()->businessSubtitle(), s.subtitle);
    }
    business->sector = QStringLiteral("market");
    // The sector is still "market" here, so this shows that a written description takes precedence
    // over it.
    business->description = QStringLiteral("Kuruyemiş toptancısı");
    EXPECT_EQ(screen()->businessSubtitle(), u"Kuruyemiş toptancısı");
}

TEST_F(SettingsScreen, TheAccountCardTheLockAndTheLook)
{
    struct Case
    {
        std::optional<std::pair<QString, QString>> account;
        const char16_t *name;
        bool signedIn;
    };
    // The phone is stored with its country code and shown in the national form: 905321234567 loses
    // the 90, gains a leading 0 and is grouped as 0532 123 45 67.
    const Case cases[] = {
        { std::make_pair(QStringLiteral("patron@example.com"), QString()), u"patron@example.com",
            true },
        { std::make_pair(QString(), QStringLiteral("905321234567")), u"0532 123 45 67", true },
        { std::nullopt, u"Giriş Yapılmadı", false },
    };
    for (const Case &c : cases) {
        account = c.account;
        const auto state = screen();
        EXPECT_EQ(state->accountName(), c.name);
        EXPECT_EQ(state->signedIn(), c.signedIn);
    }
    const auto state = screen();
    EXPECT_EQ(state->themeText(), u"Karanlık");
    // The whole text is compared, so a new version number has to be entered here as well.
    EXPECT_EQ(state->versionText(), u"Kalvoren+ v1.39.8+139");
}

TEST_F(SettingsScreen, DueDaysAreReadShownAndStored)
{
    // Set before load(), which is what brings the stored value into the screen. Zero is a valid
    // setting meaning no due date, not a missing value.
    storedDays = 0;
    const auto state = screen();
    awaitTask(state->load());
    EXPECT_EQ(state->dueDaysText(), u"Veresiyelere vade konmuyor");
    EXPECT_EQ(state->dueDayLabel(0), u"Vade koyma");
    EXPECT_EQ(state->dueDayLabel(45), u"45 gün");
    // Nothing is awaited here: the fixture's write finishes without suspending, so the new value
    // is already in storedDays on the next line.
    state->setDueDays(45);
    EXPECT_EQ(storedDays, 45);
    EXPECT_EQ(state->dueDaysText(), u"Yeni veresiyeler 45 gün vadeli açılır");
    state->setDueDays(3); // not a choice of the sheet
    // The refused 3 must not reach the store, so the 45 from before is still there.
    EXPECT_EQ(storedDays, 45);
}

TEST_F(SettingsScreen, TheProfileNameIsCheckedTrimmedAndShown)
{
    const auto state = screen();
    // Without a session even a valid name is refused, and the reason goes to the snack bar.
    EXPECT_FALSE(awaitTask(state->saveName(QStringLiteral("Mert")))) << "nobody signed in";
    EXPECT_EQ(snacks.message(), u"Oturum bulunamadı");

    backend.signIn(QStringLiteral("u1"));
    struct Case
    {
        QString name;
        bool saved;
        const char16_t *message;
    };
    // 61 letters is one over the limit of 60. The two refused names come before the accepted one,
    // so the single upsert counted below also proves that they sent nothing.
    const Case cases[] = {
        { QString(61, QLatin1Char('a')), false, u"Ad en fazla 60 karakter olabilir" },
        { QStringLiteral("mert@example.com"), false, u"Buraya e-posta değil, adınızı yazın" },
        { QStringLiteral("  Mert Korunalp  "), true, u"Adınız kaydedildi" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(awaitTask(state->saveName(c.name)), c.saved);
        EXPECT_EQ(snacks.message(), c.message);
    }
    // The title changes with the save itself; no load() happens in between.
    EXPECT_EQ(state->profileTitle(), u"Mert Korunalp");
    EXPECT_EQ(state->profileSubtitle(), u"Ekip listesinde görünen adınız");
    // Only the accepted name was written, trimmed, as the user's own row.
    ASSERT_EQ(backend.countRequests(RestRequest::Method::Upsert, QStringLiteral("profiles")), 1);
    // The last request is taken as the upsert, so this holds only while saving sends nothing after
    // it.
    const QJsonObject written = backend.requests.last().body.toObject();
    EXPECT_EQ(written.value("id"), QJsonValue(QStringLiteral("u1")));
    EXPECT_EQ(written.value("display_name"), QJsonValue(QStringLiteral("Mert Korunalp")));

    // A stored name that is an address reads as none.
    backend.tables[QStringLiteral("profiles")]
        = QJsonArray { QJsonObject { { "id", "u1" }, { "display_name", "u1@example.com" } } };
    // A new screen is needed because the first one still shows the name it saved; load() reads the
    // replaced row.
    const auto reopened = screen();
    awaitTask(reopened->load());
    EXPECT_EQ(reopened->profileTitle(), u"Adınızı ekleyin");
}

namespace {

/// A sync engine whose answers the test sets.
struct FakeSync
{
    // The hooks point back into this object, so it has to be declared before the provider that
    // uses them and so destroyed after it.
    ManualSync hooks()
    {
        ManualSync s;
        // The business is noted before a refusal is returned, so the tests can check it in the
        // refused cases too. A refused upload leaves the queue as it was.
        s.upload = [this](QString businessId) -> QCoro::Task<Result<int>> {
            uploadedFor = businessId;
            if (uploadRefusal)
                co_return Failure(AppFailure(*uploadRefusal, refusalCode));
            waiting = toQueue;
            co_return Success(toQueue);
        };
        s.queued = [this]() -> QCoro::Task<Result<int>> { co_return Success(waiting); };
        s.drain = [this]() -> QCoro::Task<Result<int>> {
            // The queue sends one record at a time, then stops where the server cannot take more.
            while (waiting > stuck) {
                // The count drops before the listener is called, because the listener asks for the
                // remaining number: after the first of 3 it must find 2 to report 1 of 3.
                --waiting;
                if (onSent)
                    onSent();
            }
            // Returns what is left, not what was sent; with stuck at 2 and 3 queued, one record
            // goes out and the answer is 2. Stopping early is still a success of the call.
            co_return Success(waiting);
        };
        s.download
            = [this](QString) -> QCoro::Task<Result<std::pair<std::optional<QDateTime>, int>>> {
            // A failure is returned before the mark is looked at, so no new mark comes with it.
            if (downloadFailure)
                co_return Failure(AppFailure(*downloadFailure, QStringLiteral("download_partial")));
            co_return Success(std::make_pair(mark, downloaded));
        };
        // Keeps one listener, and a later call replaces it. The empty connection is enough because
        // no Qt signal stands behind it.
        s.followQueue = [this](QObject *, std::function<void()> listener) {
            onSent = std::move(listener);
            return QMetaObject::Connection();
        };
        s.hold = [this](QString) -> QCoro::Task<UploadHold> { co_return hold; };
        return s;
    }

    int toQueue = 3;
    int waiting = 0;
    int stuck = 0;
    QString uploadedFor;
    std::optional<QString> uploadRefusal;
    QString refusalCode = QStringLiteral("sync_in_progress");
    std::optional<QString> downloadFailure;
    std::optional<QDateTime> mark;
    int downloaded = 12;
    UploadHold hold;
    std::function<void()> onSent;
};

} // namespace

TEST(SettingsBackup, ABackupEndsOnlyWhenTheRecordsReachedTheServer)
{
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    struct Case
    {
        const char *what;
        std::optional<QString> refusal;
        int stuck;
        UploadHold hold;
        bool succeeds;
        QString error;
    };
    // As the cases use them, the fields are the number of refused records, the reason given,
    // whether the computer is online, and whether the server gives no answer. All but the last of
    // these have nothing refused and differ only in why records wait.
    const UploadHold offline { 0, {}, false, false };
    const UploadHold noAnswer { 0, {}, true, true };
    const UploadHold answersButWaits { 0, {}, true, false };
    const UploadHold refused { 2, QStringLiteral("bu işletmeye yazma izniniz yok"), true, false };
    // Success needs both an empty queue and no refused records. The error names the number
    // concerned: the 2 comes from the queue in the waiting cases and from the hold in the refused
    // one.
    const Case cases[] = {
        { "all sent", std::nullopt, 0, {}, true, {} },
        { "two wait for the connection", std::nullopt, 2, offline, false,
            QStringLiteral("2 kayıt henüz sunucuya ulaşmadı. İnternet bağlantınızı kontrol edin; "
                           "kayıtlar sırada bekliyor ve bağlantı gelince gönderilir.") },
        { "online, the server gives no answer", std::nullopt, 2, noAnswer, false,
            QStringLiteral("2 kayıt henüz sunucuya ulaşmadı: sunucu şu an yanıt vermiyor. "
                           "Kayıtlar sırada bekliyor ve sunucu yanıt verince gönderilir.") },
        { "online, the server answers but took none yet", std::nullopt, 2, answersButWaits, false,
            QStringLiteral("2 kayıt henüz sunucuya ulaşmadı: sunucu şimdilik kabul etmedi. "
                           "Kayıtlar sırada bekliyor ve biraz sonra yeniden gönderilir.") },
        // Refused rows leave the queue: an empty queue is no finished backup while they wait.
        { "the server refused two for good", std::nullopt, 0, refused, false,
            QStringLiteral("2 kayıt sunucu tarafından reddedildi: bu işletmeye yazma izniniz "
                           "yok. Bu kayıtlar bu bilgisayarda duruyor; kendiliğinden yeniden "
                           "gönderilmez.") },
        { "another sync runs", QStringLiteral("Senkronizasyon zaten çalışıyor"), 0, {}, false,
            QStringLiteral("Senkronizasyon zaten çalışıyor") },
        // The engine's own word for it is "Oturum yok": the user reads what to do instead.
        { "no account signed in", QStringLiteral("Oturum yok"), 0, {}, false,
            QStringLiteral("Buluta yedeklemek için bir hesapla giriş yapın; kayıtlarınız bu "
                           "bilgisayarda duruyor.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MemoryPreferences prefs;
        FakeSync engine;
        engine.uploadRefusal = c.refusal;
        // The signed-out refusal carries its own code besides its text, and the user must see a
        // different sentence. The other refusal keeps the default code, and its text is shown as
        // it is.
        if (c.refusal == u"Oturum yok")
            engine.refusalCode = QStringLiteral("no_session");
        engine.stuck = c.stuck;
        engine.hold = c.hold;
        SettingsProvider provider(prefs, engine.hooks());
        QStringList shown;
        // Texts are gathered only while the action runs, so the signal that ends it adds nothing
        // to the list.
        QObject::connect(&provider, &SettingsProvider::progressChanged, [&] {
            if (provider.actionRunning())
                shown << provider.progressText();
        });
        EXPECT_EQ(awaitTask(provider.uploadToCloud(QStringLiteral("b1"))), c.succeeds);
        EXPECT_EQ(engine.uploadedFor, u"b1");
        EXPECT_EQ(provider.errorMessage(), c.error);
        EXPECT_FALSE(provider.actionRunning());
        // The preferences are new for each case, so a stored time can only come from this run. It
        // must be missing after a failure, or the user would take the backup for done.
        EXPECT_EQ(LocalPreferences(prefs).readLastSyncTime().has_value(), c.succeeds);
        // A refused upload sends nothing and has no progress. "1 / 3" is the one step every other
        // case reaches, since those stuck at 2 stop right after it.
        if (!c.refusal) {
            EXPECT_TRUE(shown.contains(QStringLiteral("Gönderiliyor: 1 / 3")))
                << shown.join(u", ").toStdString();
        }
    }
}

TEST(SettingsBackup, ARestoreMovesTheCursorOnlyForwardAndKeepsItOnFailure)
{
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    MemoryPreferences prefs;
    FakeSync engine;
    SettingsProvider provider(prefs, engine.hooks());
    const QDateTime later(QDate(2026, 12, 19), QTime(9, 0), Qt::UTC);
    // No cursor is stored yet, so the first mark is taken as it is, both in the provider and in
    // the preferences.
    engine.mark = later;
    EXPECT_TRUE(awaitTask(provider.downloadFromCloud(QStringLiteral("b1"))));
    EXPECT_EQ(provider.syncCursor(), later);
    EXPECT_EQ(LocalPreferences(prefs).readSyncCursor(), later);

    // The mark is in UTC but the text shows local time, so the expected text is converted the same
    // way and holds in any time zone.
    EXPECT_EQ(provider.restoredText(),
        QStringLiteral("Buluttan 12 kayıt geri yüklendi; en yenisi %1 tarihli.")
            .arg(later.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))));

    // One hour before the cursor: the download succeeds and reports its records, yet the cursor
    // stays where it was.
    engine.mark = later.addSecs(-3600);
    engine.downloaded = 1250;
    EXPECT_TRUE(awaitTask(provider.downloadFromCloud(QStringLiteral("b1"))));
    EXPECT_EQ(provider.syncCursor(), later) << "an earlier mark never moves it back";
    // The count is grouped in the Turkish way, 1250 as 1.250. Only the beginning is compared,
    // because the date after it is not the point here.
    EXPECT_TRUE(provider.restoredText().startsWith(u"Buluttan 1.250 kayıt geri yüklendi"));

    // No records and no mark is still a success with its own text, and the missing mark must not
    // clear the cursor.
    engine.mark.reset();
    engine.downloaded = 0;
    EXPECT_TRUE(awaitTask(provider.downloadFromCloud(QStringLiteral("b1"))));
    EXPECT_EQ(provider.restoredText(),
        u"Bulutta bu işletmenin kaydı yok; bu bilgisayardaki veriler olduğu gibi duruyor.");
    EXPECT_EQ(provider.syncCursor(), later);

    // The mark is now an hour later and would move the cursor if it were used. After a partial
    // download it must stay, since the failed table's rows have not arrived.
    engine.downloadFailure = QStringLiteral("Şu tablolar indirilemedi: orders");
    engine.mark = later.addSecs(3600);
    EXPECT_FALSE(awaitTask(provider.downloadFromCloud(QStringLiteral("b1"))));
    EXPECT_EQ(provider.errorMessage(), u"Şu tablolar indirilemedi: orders");
    EXPECT_EQ(provider.syncCursor(), later);
}

TEST_F(SettingsScreen, TheAiSwitchAsksOnlyWhenTurnedOnWithoutAStoredConsent)
{
    auto state = screen();
    awaitTask(state->load());
    EXPECT_FALSE(state->aiConsentOn()) << "nothing stored reads as no";

    // Declining the notice leaves the switch off.
    noticeAnswer = false;
    // Turning the switch on without a stored yes shows the notice once; the refusal is the answer
    // the switch then follows.
    awaitTask(state->changeAiConsent(true));
    EXPECT_FALSE(state->aiConsentOn());
    EXPECT_EQ(noticesShown, 1);

    noticeAnswer = true;
    // An earlier no does not settle the matter: the notice comes again, which makes two, and this
    // time the yes is stored.
    awaitTask(state->changeAiConsent(true));
    EXPECT_TRUE(state->aiConsentOn());
    EXPECT_TRUE(storedConsent);
    EXPECT_EQ(noticesShown, 2);

    // Off stores no without a question; on again with a stored yes asks nothing.
    awaitTask(state->changeAiConsent(false));
    EXPECT_FALSE(state->aiConsentOn());
    EXPECT_FALSE(storedConsent);
    EXPECT_EQ(noticesShown, 2);
    // The yes is stored behind the open screen's back, and the screen still has the switch off.
    // Turning it on has to consult the store, find the yes and skip the notice.
    storedConsent = true;
    awaitTask(state->changeAiConsent(true));
    EXPECT_TRUE(state->aiConsentOn());
    EXPECT_EQ(noticesShown, 2);

    // A screen opened later shows the stored answer.
    auto reopened = screen();
    awaitTask(reopened->load());
    EXPECT_TRUE(reopened->aiConsentOn());
}
