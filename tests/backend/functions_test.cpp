// The server functions through real HTTP over a real PostgreSQL: the public balance page, the
// deletion of one's own account, the phone password reset and the scripted replies.

#include "auth_client.h"

using namespace kpb;
using namespace kpb::test;

namespace {

// Thirty-two characters, the same length as the deleted customer's token and the unknown token
// tried further down. When those two are answered with 404, the reason therefore cannot be their
// length.
const QString shareToken = QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz012345");

} // namespace

// Each test fills tables with seed() or signs up an account, calls a function over HTTP, then
// checks both the answer and what is left: rows through dump(), messages through outbox() and
// lastCode(), accounts through signIn() and refresh(). The order of calls within a test matters,
// since later steps rely on sessions, codes and scripts that earlier ones created or used up. The
// helpers here wrap the calls that recur, and take a phone reply's outcome from its JSON, apart
// from the HTTP status.
class ServerFunctionsTest : public AuthFixture
{
protected:
    RawResponse balancePage(const QString &token)
    {
        // The token goes into the query as it stands, without percent-encoding, so tokens used
        // with this helper must consist of characters that are legal in a URL. An empty token
        // still sends "t=" with nothing after it.
        return rawCall("GET", m_gateway->url() + "/functions/v1/bakiye?t=" + token);
    }
    Response phoneReset(const QJsonObject &body)
    {
        return post("/functions/v1/telefon-sifre-sifirla", body);
    }
    // A reply without this field, or with a body that is no JSON object, gives an empty string.
    // The comparison then fails and shows the mismatch; nothing crashes.
    static QString state(const Response &r) { return r.json.object().value("durum").toString(); }
};

TEST_F(ServerFunctionsTest, BalancePageShowsOnlyTheShopTheCustomerAndTheBalanceEscaped)
{
    // The name carries each character the page has to escape here: angle brackets, double quotes
    // and an ampersand. The non-ASCII letters in it must come through as UTF-8.
    seed("businesses",
        { row({ { "id", "B" }, { "user_id", "owner" },
            { "name", "Ali <script>alert(\"x\")</script> & Oğulları" } }) });
    // c1 has a good token plus a phone and a note that must stay off the page. c2 has a token of
    // full length but is marked deleted, and c3 is a live customer whose token is only 11
    // characters. Each of the last two thus has a single reason for being refused.
    seed("customers",
        { row({ { "id", "c1" }, { "user_id", "owner" }, { "business_id", "B" },
              { "name", "Ayşe <b>Kaya</b>" }, { "phone", "05329998877" }, { "notes", "özel not" },
              { "opening_balance", 1234.5 }, { "share_token", shareToken } }),
            row({ { "id", "c2" }, { "user_id", "owner" }, { "business_id", "B" },
                { "name", "Silinmiş" }, { "opening_balance", 10 },
                { "share_token", QStringLiteral("deleted-customer-token-000000000") },
                { "deleted_at", "2025-01-01T00:00:00Z" } }),
            row({ { "id", "c3" }, { "user_id", "owner" }, { "business_id", "B" },
                { "name", "Kısa" }, { "opening_balance", 10 },
                { "share_token", "short-token" } }) });

    // Opened in a browser: no key, no session.
    const RawResponse page = balancePage(shareToken);
    // Stops the test here on failure, because the checks below read the body as the finished page.
    ASSERT_EQ(page.status, 200) << page.body.constData();
    EXPECT_TRUE(page.contentType.startsWith("text/html")) << page.contentType.constData();
    const QString html = QString::fromUtf8(page.body);
    EXPECT_TRUE(
        html.contains("Ali &lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; Oğulları"))
        << qPrintable(html);
    // This covers the whole page and not just the name, so a plain script tag in the page's own
    // markup would fail here too. The same goes for a bare b tag further down.
    EXPECT_FALSE(html.contains("<script>"));
    // 1234.5 is written with a dot between thousands, a comma before the decimals and two decimal
    // places.
    EXPECT_TRUE(html.contains(QStringLiteral("1.234,50 ₺"))) << qPrintable(html);
    // The customer's name, as the share sheet tells the shop, escaped like the shop's.
    EXPECT_TRUE(html.contains(QStringLiteral("Ayşe &lt;b&gt;Kaya&lt;/b&gt;"))) << qPrintable(html);
    EXPECT_FALSE(html.contains("<b>"));
    // The id "c1" is searched for as a plain substring, so those two characters may not occur
    // anywhere in the HTML, not even inside a style value or a class name.
    for (const char *secret : { "05329998877", "özel not", "c1" })
        EXPECT_FALSE(html.contains(QString::fromUtf8(secret))) << secret;

    // Deleted customers, short tokens and unknown tokens find no page.
    for (const QString &token : { QStringLiteral("deleted-customer-token-000000000"),
             QStringLiteral("short-token"), QStringLiteral("ZZZZ").repeated(8), QString() }) {
        const RawResponse gone = balancePage(token);
        EXPECT_EQ(gone.status, 404) << qPrintable(token);
        // The refusal must not give away the name of the deleted customer whose token was used.
        EXPECT_FALSE(QString::fromUtf8(gone.body).contains("Silinmiş"));
    }
}

TEST_F(ServerFunctionsTest, BalancePageWordsTheBalanceBySign)
{
    seed("businesses", { row({ { "id", "B" }, { "user_id", "owner" }, { "name", "Bakkal" } }) });
    // Shop B is seeded without a currency and its amounts are expected with the lira sign; this
    // one names EUR and gets the code itself after the amount.
    seed("businesses",
        { row({ { "id", "E" }, { "user_id", "owner" }, { "name", "Shop" },
            { "currency", "EUR" } }) });
    struct Case
    {
        const char *business;
        const char *balance;
        const char *label;
        const char *amount;
    };
    // The wording follows the rounded amount: 0.004 rounds to 0,00 and reads as no debt, although
    // it is above zero. 99.999 rounds up to 100,00, and -50.456 becomes 50,46 under the label for
    // a credit balance.
    const Case cases[] = { { "B", "0", "Borcunuz bulunmuyor", "0,00 ₺" },
        { "B", "-50.456", "Alacak bakiyeniz", "50,46 ₺" },
        { "B", "99.999", "Güncel borç bakiyeniz", "100,00 ₺" },
        { "B", "0.004", "Borcunuz bulunmuyor", "0,00 ₺" },
        { "E", "1500", "Güncel borç bakiyeniz", "1.500,00 EUR" } };
    int n = 0;
    for (const Case &c : cases) {
        // The running number keeps tokens and customer ids distinct across the cases, and the
        // padding brings the token to 33 characters, well clear of the short one refused in the
        // test above.
        const QString token = QStringLiteral("token-for-balance-case-%1-xxxxxxxx").arg(++n);
        seed("customers",
            { row({ { "id", QStringLiteral("c%1").arg(n) }, { "user_id", "owner" },
                { "business_id", c.business }, { "name", "M" },
                { "opening_balance", QString::fromLatin1(c.balance) },
                { "share_token", token } }) });
        const QString html = QString::fromUtf8(balancePage(token).body);
        EXPECT_TRUE(html.contains(QString::fromUtf8(c.label))) << c.balance;
        EXPECT_TRUE(html.contains(QString::fromUtf8(c.amount))) << c.balance << qPrintable(html);
    }
}

TEST_F(ServerFunctionsTest, DeleteUserRemovesTheAccountAndItsOwnBooksOnly)
{
    // With confirmation automatic, the sign-up answer already carries the access and refresh
    // tokens read below.
    setAuthSetting("mailer_autoconfirm", true);
    const Response up = post(
        "/auth/v1/signup", { { "email", "sahip@example.com" }, { "password", "gizli-123" } });
    ASSERT_EQ(up.status, 200) << up.body.constData();
    const QJsonObject session = up.json.object();
    const QString me = session.value("user").toObject().value("id").toString();
    const QByteArray access = session.value("access_token").toString().toLatin1();

    // My shop with a sale and its line (lines refer to sales and products), and a team I
    // joined in someone else's shop, where I entered a customer.
    seed("businesses",
        { row({ { "id", "MINE" }, { "user_id", me }, { "name", "Benim" } }),
            row({ { "id", "THEIRS" }, { "user_id", "other" }, { "name", "Onların" } }) });
    // Membership as staff in a shop owned by another user: the account's deletion must end it
    // without touching that shop.
    seed("business_members",
        { row({ { "business_id", "THEIRS" }, { "user_id", me }, { "role", "staff" } }) });
    // Both customers carry my user id and differ in their shop. Deleting by user id alone would
    // also take t1, which belongs to the other shop's books.
    seed("customers",
        { row({ { "id", "m1" }, { "user_id", me }, { "business_id", "MINE" }, { "name", "A" } }),
            row({ { "id", "t1" }, { "user_id", me }, { "business_id", "THEIRS" },
                { "name", "B" } }) });
    seed("products",
        { row({ { "id", "p1" }, { "user_id", me }, { "business_id", "MINE" }, { "name", "Çay" },
            { "sale_price", 10 } }) });
    // Seeded after the customer and the product and before its line, so that each row finds the
    // rows it refers to.
    seed("sales",
        { row(
            { { "id", "s1" }, { "user_id", me }, { "business_id", "MINE" }, { "customer_id", "m1" },
                { "sale_number", "1" }, { "sale_type", "credit" }, { "total_amount", 10 } }) });
    seed("sale_items",
        { row({ { "id", "i1" }, { "user_id", me }, { "business_id", "MINE" }, { "sale_id", "s1" },
            { "product_id", "p1" }, { "product_name", "Çay" }, { "quantity", 1 },
            { "unit_price", 10 }, { "total_amount", 10 } }) });
    seed("user_settings", { row({ { "user_id", me }, { "selected_business_id", "MINE" } }) });

    // Without a session nothing happens.
    const Response anonymous = call("POST", "/functions/v1/delete-user");
    EXPECT_EQ(anonymous.status, 401) << anonymous.body.constData();
    // Both shops are still there, so the 401 came before anything was removed.
    EXPECT_EQ(dump("businesses").size(), 2);

    const Response deleted = call("POST", "/functions/v1/delete-user", {}, access);
    ASSERT_EQ(deleted.status, 200) << deleted.body.constData();

    QStringList businesses;
    for (const QJsonValue &b : dump("businesses"))
        businesses.append(b.toObject().value("id").toString());
    EXPECT_EQ(businesses, QStringList { "THEIRS" });
    // These tables held nothing but rows of my own shop or account, so they must now be empty.
    for (const char *table : { "sales", "sale_items", "products", "user_settings" })
        EXPECT_TRUE(dump(table).isEmpty()) << table;
    const QJsonArray customers = dump("customers");
    ASSERT_EQ(customers.size(), 1);
    EXPECT_EQ(customers[0].toObject().value("id").toString(), QStringLiteral("t1"));
    for (const QJsonValue &m : dump("business_members"))
        EXPECT_NE(m.toObject().value("user_id").toString(), me);

    // The password was right, so this 400 shows that the account itself is gone; the next line
    // shows the same for its refresh token.
    EXPECT_EQ(signIn("email", "sahip@example.com", "gizli-123").status, 400);
    EXPECT_EQ(refresh(session.value("refresh_token").toString()).status, 400);
    // The token of a deleted account is refused as 401, which the client answers by refreshing.
    EXPECT_EQ(call("POST", "/functions/v1/delete-user", {}, access).status, 401);
    // Its unexpired token reads and writes nothing from then on.
    const Response written = call("POST", "/rest/v1/businesses",
        compact({ { "id", "AFTER" }, { "user_id", me }, { "name", "Sonra" } }), access);
    // The token's signature and expiry are still good, so a check of those two alone would let
    // this write through. The refusal has to come from the account or its session no longer
    // existing.
    EXPECT_EQ(written.status, 401) << written.body.constData();
    EXPECT_EQ(written.code(), QStringLiteral("PGRST301"));
    EXPECT_EQ(call("GET", "/rest/v1/businesses?select=id", {}, access).status, 401);
    // The one row is the other owner's shop: "AFTER" was not written.
    EXPECT_EQ(dump("businesses").size(), 1);
}

TEST_F(ServerFunctionsTest, PhonePasswordResetSendsChecksAndCountsCodes)
{
    // The session is kept for its refresh token, which must stop working once the password has
    // been reset.
    const QJsonObject session = signedUpByPhone("+905321234567", "eski-sifre");

    // Numbers are read as typed; one that is no mobile number is refused.
    const Response landline
        = phoneReset({ { "islem", "kod_gonder" }, { "telefon", "0212 123 45 67" } });
    EXPECT_EQ(landline.status, 400);
    EXPECT_EQ(state(landline), QStringLiteral("gecersiz_numara"));
    // An unknown number is answered like a known one, and nothing is sent.
    EXPECT_EQ(state(phoneReset({ { "islem", "kod_gonder" }, { "telefon", "0500 000 00 00" } })),
        QStringLiteral("gonderildi"));
    // The outbox is keyed by the number in international form without the plus sign, so 0500 000
    // 00 00 is looked up as 905000000000.
    EXPECT_TRUE(outbox("905000000000").isEmpty());
    // The reset step does not reveal an unknown number either: it gives the same answer as a known
    // number whose code is already spent, as seen further down.
    EXPECT_EQ(state(phoneReset({ { "islem", "sifre_yenile" }, { "telefon", "0500 000 00 00" },
                  { "kod", "123456" }, { "yeni_sifre", "yeni-sifre" } })),
        QStringLiteral("kod_suresi_doldu"));

    const Response sent
        = phoneReset({ { "islem", "kod_gonder" }, { "telefon", "0532 123 45 67" } });
    ASSERT_EQ(sent.status, 200) << sent.body.constData();
    EXPECT_EQ(state(sent), QStringLiteral("gonderildi"));
    const QString code = lastCode("905321234567");
    // A fixed wrong code could by chance be the one sent, so the second value is used when the
    // code is 000000.
    const QString wrong = code == QStringLiteral("000000") ? "111111" : "000000";

    const Response miss = phoneReset({ { "islem", "sifre_yenile" }, { "telefon", "05321234567" },
        { "kod", wrong }, { "yeni_sifre", "yeni-sifre" } });
    EXPECT_EQ(state(miss), QStringLiteral("kod_hatali"));
    // Five tries are allowed per code, so one miss leaves four.
    EXPECT_EQ(miss.json.object().value("kalan").toInt(), 4);
    // A refused password keeps the code good.
    EXPECT_EQ(state(phoneReset({ { "islem", "sifre_yenile" }, { "telefon", "05321234567" },
                  { "kod", code }, { "yeni_sifre", "123" } })),
        QStringLiteral("sifre_gecersiz"));
    // The number is now typed in international form and still matches the code requested as 0532
    // 123 45 67. One miss and one refused password have gone before, and the code must still be
    // good.
    const Response done = phoneReset({ { "islem", "sifre_yenile" },
        { "telefon", "+90 532 123 45 67" }, { "kod", code }, { "yeni_sifre", "yeni-sifre" } });
    ASSERT_EQ(done.status, 200) << done.body.constData();
    EXPECT_EQ(state(done), QStringLiteral("tamam"));

    EXPECT_EQ(signIn("phone", "+905321234567", "eski-sifre").status, 400);
    EXPECT_EQ(signIn("phone", "+905321234567", "yeni-sifre").status, 200);
    // Every device signs in again, and the code is spent.
    EXPECT_EQ(refresh(session.value("refresh_token").toString()).status, 400);
    EXPECT_EQ(state(phoneReset({ { "islem", "sifre_yenile" }, { "telefon", "05321234567" },
                  { "kod", code }, { "yeni_sifre", "ucuncu-sifre" } })),
        QStringLiteral("kod_suresi_doldu"));

    // Five wrong tries use a code up: the right one is refused after that.
    phoneReset({ { "islem", "kod_gonder" }, { "telefon", "05321234567" } });
    const QString next = lastCode("905321234567");
    const QString bad = next == QStringLiteral("000000") ? "111111" : "000000";
    // The new code starts with a full count, whatever the earlier one used: the five misses report
    // 4, 3, 2, 1 and 0. The fifth is still answered as a wrong code; the lock shows on the sixth
    // call.
    for (int left = 4; left >= 0; --left) {
        const Response r = phoneReset({ { "islem", "sifre_yenile" }, { "telefon", "05321234567" },
            { "kod", bad }, { "yeni_sifre", "ucuncu-sifre" } });
        EXPECT_EQ(state(r), QStringLiteral("kod_hatali"));
        // The default of -1 matters in the last round, where a missing field would otherwise read
        // as 0 and pass.
        EXPECT_EQ(r.json.object().value("kalan").toInt(-1), left);
    }
    const Response locked = phoneReset({ { "islem", "sifre_yenile" }, { "telefon", "05321234567" },
        { "kod", next }, { "yeni_sifre", "ucuncu-sifre" } });
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(state(locked), QStringLiteral("cok_fazla"));
    // The password from the first reset still works, so none of the refused tries changed it.
    EXPECT_EQ(signIn("phone", "+905321234567", "yeni-sifre").status, 200);

    // Comes last, because the steps above need codes to be sent.
    setAuthSetting("sms_enabled", false);
    EXPECT_EQ(state(phoneReset({ { "islem", "kod_gonder" }, { "telefon", "05321234567" } })),
        QStringLiteral("sms_kapali"));
}

TEST_F(ServerFunctionsTest, ScriptedRepliesAnswerTheSmartEntryFunctions)
{
    const QByteArray token = tokenFor("someone");
    const Response unscripted = call("POST", "/functions/v1/parse-voice-ledger", "{}", token);
    EXPECT_EQ(unscripted.status, 503);

    // The nested array lets the comparison below show that the scripted body comes back whole, not
    // just its top-level text.
    const QJsonObject reply { { "musteri", "Ahmet" }, { "kalemler", QJsonArray { 1, 2 } } };
    ASSERT_EQ(call("POST", "/__control/functions",
                  compact({ { "name", "parse-voice-ledger" }, { "status", 200 }, { "body", reply },
                      { "times", 1 } }))
                  .status,
        201);
    const Response scripted = call("POST", "/functions/v1/parse-voice-ledger",
        compact({ { "text", "Ahmet iki çay" }, { "language", "tr" } }), token);
    EXPECT_EQ(scripted.status, 200);
    EXPECT_EQ(scripted.json.object(), reply);
    // Used up after its one time.
    EXPECT_EQ(call("POST", "/functions/v1/parse-voice-ledger", "{}", token).status, 503);

    const Response log = call("GET", "/__control/functions");
    const QJsonArray calls = log.json.object().value("calls").toArray();
    // Calls answered 503 are logged too: the unscripted one, the scripted one and the one after
    // the script ran out. The scripted call is therefore at index 1, and the assertion guards that
    // access.
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[1].toObject().value("body").toObject().value("text").toString(),
        QStringLiteral("Ahmet iki çay"));

    // Faults reach functions like tables; unknown functions are 404.
    ASSERT_EQ(call("POST", "/__control/faults",
                  compact({ { "target", "function:delete-user" }, { "status", 500 },
                      { "body", QJsonObject { { "error", "boom" } } } }))
                  .status,
        201);
    // The fault answers in place of the function, so its 500 is returned here.
    EXPECT_EQ(call("POST", "/functions/v1/delete-user", {}, token).status, 500);
    EXPECT_EQ(call("POST", "/functions/v1/no-such-function", "{}", token).status, 404);
    // A script that names no function is refused.
    EXPECT_EQ(call("POST", "/__control/functions", compact({ { "status", 200 } })).status, 400);
}
