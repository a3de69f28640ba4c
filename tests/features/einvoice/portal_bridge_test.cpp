// The portal bridge's plain parts: the command script run against a stand-in page, the matching
// of channel answers to the pending call, the success tests and the refusal texts.

#include "features/einvoice/portal_bridge.h"

#include "core/preferences.h"

#include "support/qstring_printing.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kp {
namespace {

// A stand-in for the portal page in a plain script engine: the address, the channel, URL and form
// helpers and a fetch that records the request and answers at once with `answer`.
const char *const kPage = R"JS(
var posted = [];
var requests = [];
var answer = '{"data":"Fatura başarıyla oluşturuldu"}';
var failNetwork = false;
var KalvorenGib = { postMessage: function (text) { posted.push(text); } };
var window = { location: { href: "https://portal.test/index.jsp?token=t0k%2Ben&x=1",
                           origin: "https://portal.test" } };
function URL(href) {
  var params = {};
  var q = href.indexOf("?");
  if (q >= 0)
    href.substring(q + 1).split("&").forEach(function (p) {
      var kv = p.split("=");
      params[kv[0]] = decodeURIComponent(kv[1]);
    });
  this.searchParams = { get: function (k) { return k in params ? params[k] : null; } };
}
function URLSearchParams() {
  var items = [];
  this.append = function (k, v) { items.push([k, v]); };
  this.toString = function () { return JSON.stringify(items); };
}
function fetch(url, init) {
  requests.push({ url: url, init: init });
  var response = { text: function () { return answer; } };
  return { then: function (f) {
    var text = f(response);
    return { then: function (g) {
      if (!failNetwork)
        g(text);
      return { catch: function (h) { if (failNetwork) h(new Error("Failed to fetch")); } };
    } };
  } };
}
)JS";

// Gives each test its own script engine with kPage loaded, so the recorded requests and posted
// messages start empty. Within one test the engine lives on between commands, so whatever a
// command script leaves in the page is still there for the next one.
class PortalScript : public ::testing::Test
{
protected:
    // An error in kPage does not throw out of evaluate(); it comes back as an error value. Without
    // this check the tests would go on with a half-built page.
    void SetUp() override { ASSERT_FALSE(m_engine.evaluate(QString::fromUtf8(kPage)).isError()); }

    void run(const QString &callId, const db::OrderedJsonObject &arguments)
    {
        const QString script = portalCommandScript(QString::fromLatin1(kCreateDraftCommand), callId,
            QString::fromLatin1(kCreateDraftPage), arguments);
        const QJSValue result = m_engine.evaluate(script);
        ASSERT_FALSE(result.isError()) << result.toString();
    }
    // Results are read as text whatever their script type, so a length of one is compared with "1"
    // and a missing value reads "undefined".
    QString eval(const char *expression)
    {
        return m_engine.evaluate(QString::fromUtf8(expression)).toString();
    }

    QJSEngine m_engine;
};

TEST_F(PortalScript, PostsTheFormFieldsInOrderAndAnswersWithTheCallId)
{
    db::OrderedJsonObject arguments;
    arguments.insert(QStringLiteral("faturaUuid"), QStringLiteral("u-1"));
    // Pasted raw into the script, this name would close the string and the call around it and post
    // a message of its own. It has to arrive as plain data.
    arguments.insert(
        QStringLiteral("aliciAdi"), QStringLiteral(R"(Ayşe "});KalvorenGib.postMessage('x)"));
    // A whole number held as a double must keep its decimal part in the form: the text expected
    // below is 2.0, not 2.
    arguments.insert(QStringLiteral("miktar"), 2.0);
    run(QStringLiteral("call-1"), arguments);

    EXPECT_EQ(eval("requests.length"), QStringLiteral("1"));
    // The page itself is /index.jsp with a query; the request goes to a fixed path at the root of
    // the same origin.
    EXPECT_EQ(
        eval("requests[0].url"), QStringLiteral("https://portal.test/earsiv-services/dispatch"));
    EXPECT_EQ(eval("requests[0].init.method"), QStringLiteral("POST"));
    EXPECT_EQ(eval("requests[0].init.headers['Content-Type']"),
        QStringLiteral("application/x-www-form-urlencoded;charset=UTF-8"));
    const QJsonArray form = QJsonDocument::fromJson(eval("requests[0].init.body").toUtf8()).array();
    const QJsonArray expected {
        QJsonArray { "cmd", "EARSIV_PORTAL_FATURA_OLUSTUR" },
        QJsonArray { "callid", "call-1" },
        QJsonArray { "pageName", "RG_BASITFATURA" },
        QJsonArray { "token", "t0k+en" },
        QJsonArray { "jp", arguments.toJsonText() },
    };
    EXPECT_EQ(form, expected);
    // The comparison above uses toJsonText() for its expected value, so a change in that function
    // would pass it unseen. This literal fixes the text itself: key order, escaped quotes,
    // unescaped Turkish letters and 2.0.
    EXPECT_EQ(form.last().toArray().last().toString(),
        QStringLiteral(R"({"faturaUuid":"u-1","aliciAdi":"Ayşe \"});KalvorenGib.postMessage('x",)"
                       R"("miktar":2.0})"));

    EXPECT_EQ(eval("posted.length"), QStringLiteral("1")); // the quote did not break out
    PortalCallTracker tracker;
    tracker.begin(QStringLiteral("call-1"));
    // Feeds the script's real message to the tracker, so the two sides are checked to agree on the
    // message format and not only each on its own.
    const std::optional<QJsonObject> reply = tracker.accept(eval("posted[0]"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(isDraftCreated(*reply));
    EXPECT_FALSE(tracker.isPending());
}

// Both commands run in one engine. The first one sees the token in the address; the second has
// only what the first left behind in the page.
TEST_F(PortalScript, RemembersTheTokenAfterTheAddressLostIt)
{
    run(QStringLiteral("c1"), {});
    m_engine.evaluate(QStringLiteral("window.location.href = 'https://portal.test/main.jsp';"));
    run(QStringLiteral("c2"), {});
    EXPECT_EQ(eval("requests.length"), QStringLiteral("2"));
    // Index 3 is the token pair, after cmd, callid and pageName, and index 1 within the pair is
    // its value.
    EXPECT_EQ(eval("JSON.parse(requests[1].init.body)[3][1]"), QStringLiteral("t0k+en"));
}

TEST_F(PortalScript, NoTokenAndNetworkFailureComeBackAsErrors)
{
    // No earlier command has run in this engine, so there is no remembered token to fall back on.
    m_engine.evaluate(QStringLiteral("window.location.href = 'https://portal.test/login.jsp';"));
    run(QStringLiteral("c1"), {});
    EXPECT_EQ(eval("requests.length"), QStringLiteral("0"));
    PortalCallTracker tracker;
    tracker.begin(QStringLiteral("c1"));
    // Although nothing was sent, the script still posts an answer with the call id, so the caller
    // learns of the missing session at once instead of waiting for the time-out.
    std::optional<QJsonObject> reply = tracker.accept(eval("posted[0]"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, portalErrorReply(QStringLiteral("Oturum bulunamadı, tekrar giriş yapın")));

    m_engine.evaluate(QStringLiteral(
        "window.location.href = 'https://portal.test/?token=a'; failNetwork = true;"));
    run(QStringLiteral("c2"), {});
    tracker.begin(QStringLiteral("c2"));
    // The posted list still holds the first command's answer at index 0.
    reply = tracker.accept(eval("posted[1]"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, portalErrorReply(QStringLiteral("Failed to fetch")));
}

// Builds the message of a call that the portal answered. The body is a string that itself holds
// JSON, so the outer message can be well formed while the body is not.
QString answerOf(const QString &callId, const QString &body)
{
    return QString::fromUtf8(QJsonDocument(
        QJsonObject { { "callid", callId },
            { "body", body } }).toJson(QJsonDocument::Compact));
}

TEST(PortalCalls, OnlyThePendingCallsAnswerCompletesIt)
{
    PortalCallTracker tracker;
    // With no call begun, even a well-formed answer is turned away.
    EXPECT_FALSE(tracker.accept(answerOf(QStringLiteral("x"), QStringLiteral("{}"))).has_value());

    // Without an argument, begin() makes up the call id and returns it.
    const QString first = tracker.begin();
    EXPECT_EQ(first.size(), 36);
    // Timing out ends the pending call and gives the reply for its caller, so the next call can
    // begin and the first id is no longer accepted.
    EXPECT_EQ(tracker.timeOut(), portalErrorReply(QStringLiteral("GİB yanıt vermedi")));
    const QString second = tracker.begin();
    EXPECT_NE(second, first);

    // The first call's late answer, a message without call id and one that is no JSON object are
    // all ignored; the second call stays pending until its own answer.
    EXPECT_FALSE(tracker.accept(answerOf(first, QStringLiteral(R"({"data":"başarıyla"})"))));
    EXPECT_FALSE(tracker.accept(QStringLiteral(R"({"data":"başarıyla"})")));
    EXPECT_FALSE(tracker.accept(QStringLiteral("başarıyla")));
    EXPECT_TRUE(tracker.isPending());
    const std::optional<QJsonObject> reply
        = tracker.accept(answerOf(second, QStringLiteral(R"({"data":"<html>fatura</html>"})")));
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(isInvoicePage(*reply));
    // The accepted answer ended the call, so a second message with the same id finds nothing
    // pending.
    EXPECT_FALSE(tracker.accept(answerOf(second, QStringLiteral("{}"))).has_value());

    // The right call id with an unreadable body still completes the call, as an error. Ignoring it
    // would leave the caller waiting for the time-out.
    tracker.begin(QStringLiteral("c3"));
    EXPECT_EQ(tracker.accept(answerOf(QStringLiteral("c3"), QStringLiteral("<html>oops"))),
        portalErrorReply(QStringLiteral("GİB yanıtı okunamadı")));
}

// The UUID may go only when the portal itself answered and did not report success. In the other
// cases the draft exists or may exist, and a retry under a new UUID could create a second one.
TEST(PortalCalls, OnlyAClearRefusalLetsTheDraftUuidGo)
{
    struct Case
    {
        const char *label;
        QString message; // empty: the call times out
        // The expected lastAnswerFromPortal(): false for errors the script reports itself and for
        // a body that could not be read.
        bool fromPortal;
        bool drops;
    };
    const auto bodyAnswer
        = [](const char *body) { return answerOf(QStringLiteral("c"), QString::fromUtf8(body)); };
    // Here the error sits beside the call id, where the script puts its own failures. An error
    // from the portal sits inside the body instead.
    const auto errorAnswer = [](const char *error) {
        return QString::fromUtf8(QJsonDocument(
            QJsonObject { { "callid", "c" },
                { "error", error } }).toJson(QJsonDocument::Compact));
    };
    // An error field alone does not decide. "Failed to fetch" comes from the script, so the UUID
    // is kept; error "1" comes in the portal's body, so it is dropped.
    const Case cases[] = {
        { "time-out", QString(), false, false },
        { "network failure", errorAnswer("Failed to fetch"), false, false },
        { "no session", errorAnswer("Oturum bulunamadı, tekrar giriş yapın"), false, false },
        { "unreadable body", bodyAnswer("<html>502</html>"), false, false },
        { "created", bodyAnswer(R"({"data":"Faturanız başarıyla oluşturulmuştur."})"), true,
            false },
        { "refused", bodyAnswer(R"({"error":"1","messages":[{"text":"Hatalı vergi no"}]})"), true,
            true },
        { "answered without success", bodyAnswer(R"({"data":"işlem yapılamadı"})"), true, true },
    };
    for (const Case &c : cases) {
        PortalCallTracker tracker;
        tracker.begin(QStringLiteral("c"));
        // value() throws when the tracker turns the message away, so such a case fails the test
        // rather than being judged on an empty reply.
        const QJsonObject reply
            = c.message.isEmpty() ? tracker.timeOut() : tracker.accept(c.message).value();
        EXPECT_EQ(tracker.lastAnswerFromPortal(), c.fromPortal) << c.label;
        EXPECT_EQ(dropsDraftUuid(reply, tracker.lastAnswerFromPortal()), c.drops) << c.label;
    }
}

// Text that is not a JSON object gives an empty object, so a slip in a case's JSON behaves like
// the case {}.
QJsonObject replyOf(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(PortalReplies, SuccessTestsOfTheTwoCommands)
{
    struct Case
    {
        const char *reply;
        bool created;
        bool page;
    };
    // An error field rules out success: even a null one stops "<html>" from counting as a page.
    // The success word is also found when data is an object, but a page must be a plain string, so
    // a list holding "<html>" is none.
    const Case cases[] = {
        { R"({"data":"Faturanız başarıyla oluşturulmuştur."})", true, false },
        { R"({"data":"Faturanız başarıyla oluşturulmuştur.","error":"1"})", false, false },
        { R"({"data":{"mesaj":"başarıyla"}})", true, false },
        { R"({})", false, false },
        { R"({"data":"<html><body>Fatura</body></html>"})", false, true },
        { R"({"data":"<html>","error":null})", false, false },
        { R"({"data":["<html>"]})", false, false },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isDraftCreated(replyOf(c.reply)), c.created) << c.reply;
        EXPECT_EQ(isInvoicePage(replyOf(c.reply)), c.page) << c.reply;
    }
}

TEST(PortalReplies, ErrorTexts)
{
    const QString advice = QStringLiteral("Bu bayi e-Fatura kullanıyor; ona e-Arşiv kesilemez. "
                                          "Faturayı GİB e-Fatura portalından kesin.");
    // The text of a message object wins over error, so "Vergi no hatalı" is shown and not "1". A
    // message that is no object is passed over, data serves when there is nothing else, and an
    // error that is no string is shown as its JSON. A text about an e-Fatura user is replaced by
    // the advice, whether it came in messages or in error.
    const std::pair<const char *, QString> cases[] = {
        { R"({"error":"1","messages":[{"type":"2","text":"Vergi no hatalı"}]})",
            QStringLiteral("Vergi no hatalı") },
        { R"({"error":"Oturum süresi doldu","messages":[]})",
            QStringLiteral("Oturum süresi doldu") },
        { R"({"error":"x","messages":["düz metin"]})", QStringLiteral("x") },
        { R"({"data":"Kayıt bulunamadı"})", QStringLiteral("Kayıt bulunamadı") },
        { R"({"error":{"kod":7}})", QStringLiteral(R"({"kod":7})") },
        { R"({"error":42})", QStringLiteral("42") },
        { R"({})", QStringLiteral("bilinmeyen hata") },
        { R"({"messages":[{"text":"Alıcı e-Fatura kullanıcısı olduğundan e-Arşiv kesilemez"}]})",
            advice },
        { R"({"error":"1234567890 e-Fatura kullanıcısı"})", advice },
    };
    for (const auto &[reply, text] : cases)
        EXPECT_EQ(portalErrorText(replyOf(reply)), text) << reply;
}

TEST(PortalOrigin, CommandsRunOnlyOnThePortalsOrigin)
{
    const QUrl portal = portalAddress(true);
    EXPECT_EQ(portal, QUrl(QStringLiteral("https://earsivportaltest.efatura.gov.tr")));
    EXPECT_EQ(portalAddress(false), QUrl(QStringLiteral("https://earsivportal.efatura.gov.tr")));
    // Scheme, whole host and port must all match. Letter case in the host and the default port 443
    // make no difference, while a longer host that merely begins with the portal's name, or the
    // portal's address inside a query, does not count. The production portal is foreign to the
    // test portal.
    const std::pair<const char *, bool> cases[] = {
        { "https://earsivportaltest.efatura.gov.tr/index.jsp?token=a", true },
        { "https://EARSIVPORTALTEST.efatura.gov.tr:443/login.jsp", true },
        { "http://earsivportaltest.efatura.gov.tr/index.jsp", false },
        { "https://earsivportaltest.efatura.gov.tr:8443/index.jsp", false },
        { "https://earsivportaltest.efatura.gov.tr.evil.example/index.jsp", false },
        { "https://evil.example/?u=https://earsivportaltest.efatura.gov.tr", false },
        { "https://earsivportal.efatura.gov.tr/index.jsp", false },
        { "about:blank", false },
        { "", false },
    };
    for (const auto &[page, allowed] : cases)
        EXPECT_EQ(isOnPortalOrigin(QUrl(QString::fromLatin1(page)), portal), allowed) << page;
    // An explicit port is part of the origin, so 40123 and 40124 differ. Plain http is accepted
    // here because the portal address itself uses it.
    const QUrl local(QStringLiteral("http://127.0.0.1:40123"));
    EXPECT_TRUE(isOnPortalOrigin(QUrl(QStringLiteral("http://127.0.0.1:40123/a?token=x")), local));
    EXPECT_FALSE(isOnPortalOrigin(QUrl(QStringLiteral("http://127.0.0.1:40124/a")), local));
}

TEST(PortalAddress, ASettingMovesThePortalOnlyToAWebAddress)
{
    // portalAddress() reads the process-wide preferences, so a store in memory is put in place
    // before the first call.
    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    const std::pair<const char *, const char *> cases[] = {
        { "http://127.0.0.1:40123", "http://127.0.0.1:40123" },
        { "https://ayna.example/earsiv", "https://ayna.example/earsiv" },
        { "javascript:alert(1)", "https://earsivportaltest.efatura.gov.tr" },
        { "file:///etc/passwd", "https://earsivportaltest.efatura.gov.tr" },
        { "earsiv", "https://earsivportaltest.efatura.gov.tr" },
        { "", "https://earsivportaltest.efatura.gov.tr" },
    };
    // The same key is overwritten in each round, so the rejected values also show that the last
    // good address is not kept: after the ayna.example round, "javascript:alert(1)" leads back to
    // the default.
    for (const auto &[set, used] : cases) {
        Preferences::instance().setValue(
            QString::fromLatin1(kPortalTestAddressKey), QString::fromLatin1(set));
        EXPECT_EQ(portalAddress(true), QUrl(QString::fromLatin1(used))) << set;
    }
    // The production portal has a setting of its own.
    EXPECT_EQ(portalAddress(false), QUrl(QStringLiteral("https://earsivportal.efatura.gov.tr")));
    // The checks above are EXPECTs, which do not leave the test early, so this line is reached
    // even after a failed case and the store does not stay behind for later tests.
    Preferences::setInstance(nullptr);
}

} // namespace
} // namespace kp
