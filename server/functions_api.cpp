/*
 * Answers the named server functions and lets tests script replies in their place. handle checks
 * the API key where one is wanted, then looks for a script, then runs the built-in function of
 * that name; control edits the scripts and shows the recorded calls. Worker threads and the
 * control route share m_scripts and m_calls, so both are touched only while m_mutex is held. The
 * mutex is not recursive: takeScript and recordCall lock it themselves and must be called without
 * it.
 */
#include "functions_api.h"

#include "auth_api.h"
#include "auth_rules.h"
#include "pg.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace kpb {

namespace {

HttpReply jsonReply(int status, const QJsonObject &body)
{
    HttpReply r;
    r.status = status;
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return r;
}

HttpReply functionError(int status, const QString &code, const QString &message)
{
    return jsonReply(status,
        QJsonObject { { QStringLiteral("code"), code }, { QStringLiteral("message"), message } });
}

// Returns the first match when a name is repeated; a missing name and an empty value look the same
// to the caller.
QString queryValue(const HttpRequest &request, const QString &name)
{
    for (const auto &[k, v] : request.query)
        if (k == name)
            return v;
    return {};
}

// Escapes title itself but puts content in as it is, so callers escape whatever they place in it.
// Both go in with one arg call, which replaces the markers in a single pass: a shop name holding
// "%2" stays text.
HttpReply htmlPage(int status, const QString &title, const QString &content)
{
    static const QString page = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"tr\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<meta name=\"robots\" content=\"noindex\"><title>%1</title><style>"
        "body{margin:0;font-family:system-ui,sans-serif;background:#f4f6f8;color:#1c2530}"
        "main{max-width:420px;margin:48px auto;padding:32px 24px;background:#fff;"
        "border-radius:16px;text-align:center;box-shadow:0 2px 12px rgba(0,0,0,.08)}"
        ".shop{font-size:20px;font-weight:600;margin:0 0 24px}"
        ".customer{font-size:17px;margin:0 0 16px}"
        ".label{font-size:15px;color:#5b6673;margin:0 0 8px}"
        ".amount{font-size:36px;font-weight:700;margin:0}"
        ".note{font-size:15px;color:#5b6673;margin:0}"
        "</style></head><body><main>%2</main></body></html>\n");
    HttpReply r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = page.arg(auth::htmlEscape(title), content).toUtf8();
    // The token is in the address: the page is never cached, framed or passed on as a referrer.
    r.headers = { { "Cache-Control", "no-store" }, { "X-Content-Type-Options", "nosniff" },
        { "Referrer-Policy", "no-referrer" }, { "X-Robots-Tag", "noindex" },
        { "Content-Security-Policy",
            "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'" } };
    return r;
}

/// The balance page of a share token: the shop's name, the customer's name and balance, and
/// nothing else of the ledger (no entries, phone, address or notes): the link may be passed on,
/// and the share sheet warns that whoever holds it sees exactly this.
HttpReply balancePage(PgConnection &c, const HttpRequest &request)
{
    if (request.method != "GET" && request.method != "HEAD")
        return functionError(405, QStringLiteral("METHOD_NOT_ALLOWED"),
            QStringLiteral("The balance page is read with GET"));
    const QString token = queryValue(request, QStringLiteral("t"));
    // One page serves malformed and unknown tokens alike, so the answer does not tell which of the
    // two it was.
    auto gone = [] {
        return htmlPage(404, QStringLiteral("Bağlantı geçersiz"),
            QStringLiteral("<p class=\"note\">Bu bağlantı geçersiz ya da yenilenmiş. "
                           "Güncel bağlantıyı işletmeden isteyin.</p>"));
    };
    // Tokens shorter than 20 characters are never handed out.
    if (token.size() < 20 || token.size() > 200)
        return gone();
    PgError e;
    if (!c.ensureAlive())
        return functionError(
            503, QStringLiteral("UNAVAILABLE"), QStringLiteral("The database is not reachable"));
    // Customers and businesses marked deleted are left out, so their links lead to the same page
    // as an unknown token. The balance is read as text, which keeps its exact digits and avoids
    // floating point.
    const auto r = c.exec("SELECT b.name, c.balance::text, b.currency, c.name"
                          "  FROM customers c JOIN businesses b ON b.id = c.business_id"
                          " WHERE c.share_token = $1 AND c.deleted_at IS NULL"
                          "   AND b.deleted_at IS NULL",
        { token.toUtf8() }, &e);
    if (!r)
        return functionError(500, QStringLiteral("INTERNAL"), e.message);
    if (r->rows() == 0)
        return gone();
    const QString shop = r->text(0, 0);
    QString balance = r->text(0, 1);
    // A minus sign means a credit: "-12.50" sets credit and leaves "12.50", since the label gives
    // the direction and the amount is shown without a sign.
    const bool credit = balance.startsWith(QLatin1Char('-'));
    if (credit)
        balance.remove(0, 1);
    const QString amount = auth::turkishAmount(balance).value_or(balance);
    const QString currency = r->text(0, 2);
    const QString written = currency == QStringLiteral("TRY")
        ? amount + QStringLiteral(" ₺")
        : amount + QLatin1Char(' ') + currency;
    // The zero case compares the formatted text, so it depends on turkishAmount writing zero as
    // "0,00"; a balance with a minus sign is caught before that.
    QString label;
    if (credit)
        label = QStringLiteral("Alacak bakiyeniz");
    else if (amount == QStringLiteral("0,00"))
        label = QStringLiteral("Borcunuz bulunmuyor");
    else
        label = QStringLiteral("Güncel borç bakiyeniz");
    const QString customer = r->text(0, 3);
    // The names and the currency come from stored data and are escaped; label is one of the fixed
    // texts above and needs none.
    return htmlPage(200, shop,
        QStringLiteral("<p class=\"shop\">%1</p><p class=\"customer\">%2</p>"
                       "<p class=\"label\">%3</p><p class=\"amount\">%4</p>")
            .arg(auth::htmlEscape(shop), auth::htmlEscape(customer), label,
                auth::htmlEscape(written)));
}

} // namespace

std::optional<HttpReply> FunctionsApi::scriptedReply(
    const HttpRequest &request, const QString &name)
{
    // Taking the script uses up one of its runs. A call without a script returns before
    // recordCall, so it is not listed from here.
    const auto script = takeScript(name);
    if (!script)
        return std::nullopt;
    recordCall(request, name);
    HttpReply r;
    r.status = script->status;
    r.body = script->body;
    r.contentType = script->contentType;
    return r;
}

// The oldest script for name wins. One with times 0 is never counted down, so a later script for
// the same name is not reached until the scripts are cleared.
std::optional<FunctionsApi::Script> FunctionsApi::takeScript(const QString &name)
{
    std::lock_guard lock(m_mutex);
    for (qsizetype i = 0; i < m_scripts.size(); ++i) {
        Script &s = m_scripts[i];
        if (s.name != name)
            continue;
        // Copied first because s refers to an element that removeAt destroys. With times 2 the
        // first call leaves 1, and the second removes the script but still returns it.
        const Script out = s;
        if (s.remaining > 0 && --s.remaining == 0)
            m_scripts.removeAt(i);
        return out;
    }
    return std::nullopt;
}

void FunctionsApi::recordCall(const HttpRequest &request, const QString &name)
{
    QJsonParseError e {};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &e);
    QJsonValue body = QString::fromUtf8(request.body);
    // JSON is listed as a structured value; a body that does not parse is kept as text. Parsing
    // comes before the lock, which is then held only briefly.
    if (e.error == QJsonParseError::NoError)
        body = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    std::lock_guard lock(m_mutex);
    m_calls.push_back(QJsonObject { { QStringLiteral("name"), name },
        { QStringLiteral("method"), QString::fromLatin1(request.method) },
        { QStringLiteral("body"), body },
        { QStringLiteral("at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) } });
    while (m_calls.size() > callLimit)
        m_calls.pop_front();
}

HttpReply FunctionsApi::handle(PgConnection &c, const HttpRequest &request, const QString &name)
{
    // The balance page is opened from a message, in any browser: the token is its only key.
    // Every other function wants a key signed with the gateway's secret.
    if (name != QStringLiteral("bakiye"))
        if (const auto refused = m_auth.checkApiKey(request))
            return functionError(401, QStringLiteral("UNAUTHORIZED"), refused->message);
    // Comes after the key check, so a scripted function still refuses a caller whose key is
    // refused, and before the built-in ones, so a script can replace any of them, bakiye included.
    if (const auto scripted = scriptedReply(request, name))
        return *scripted;
    if (name == QStringLiteral("bakiye"))
        return balancePage(c, request);
    if (name == QStringLiteral("delete-user")) {
        if (request.method != "POST")
            return functionError(405, QStringLiteral("METHOD_NOT_ALLOWED"),
                QStringLiteral("delete-user is called with POST"));
        AuthError error;
        // A status of 500 or more is passed on as it is, since refreshing a session would not help
        // there; a 403 would become 401.
        const auto caller = m_auth.requireSession(c, request, &error);
        // Any token trouble is 401, which tells the client to refresh its session and retry.
        if (!caller)
            return functionError(
                error.status >= 500 ? error.status : 401, error.code, error.message);
        return m_auth.deleteAccount(c, *caller);
    }
    if (name == QStringLiteral("telefon-sifre-sifirla")) {
        QJsonParseError e {};
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &e);
        // A wrong method gets the same 400 as a malformed body here, unlike delete-user, which
        // answers 405.
        if (request.method != "POST" || e.error != QJsonParseError::NoError || !doc.isObject())
            return jsonReply(
                400, QJsonObject { { QStringLiteral("durum"), QStringLiteral("gecersiz_istek") } });
        return m_auth.phonePasswordReset(c, request, doc.object());
    }
    return functionError(
        404, QStringLiteral("NOT_FOUND"), QStringLiteral("Requested function was not found"));
}

std::optional<HttpReply> FunctionsApi::control(const HttpRequest &request, const QString &what)
{
    // Returning none lets handleControl try its remaining routes.
    if (what != QStringLiteral("functions"))
        return std::nullopt;
    if (request.method == "GET") {
        std::lock_guard lock(m_mutex);
        QJsonArray scripts;
        for (const Script &s : m_scripts)
            scripts.append(QJsonObject { { QStringLiteral("name"), s.name },
                { QStringLiteral("status"), s.status }, { QStringLiteral("times"), s.remaining } });
        QJsonArray calls;
        for (const QJsonObject &call : m_calls)
            calls.append(call);
        return jsonReply(200,
            QJsonObject {
                { QStringLiteral("scripts"), scripts }, { QStringLiteral("calls"), calls } });
    }
    if (request.method == "DELETE") {
        std::lock_guard lock(m_mutex);
        m_scripts.clear();
        m_calls.clear();
        return jsonReply(200, QJsonObject { { QStringLiteral("ok"), true } });
    }
    if (request.method != "POST")
        return functionError(
            405, QStringLiteral("METHOD_NOT_ALLOWED"), QStringLiteral("GET, POST or DELETE"));
    // {"name": "parse-voice-ledger", "status": 200, "body": {...}, "times": 1}; a "text" instead
    // of "body" answers plain text.
    QJsonParseError e {};
    // A body that does not parse gives an empty object here; the fields then take their defaults,
    // and the check below refuses the request before anything is stored.
    const QJsonObject o = QJsonDocument::fromJson(request.body, &e).object();
    Script s;
    s.name = o.value(QStringLiteral("name")).toString();
    s.status = o.value(QStringLiteral("status")).toInt(200);
    s.remaining = o.value(QStringLiteral("times")).toInt(0);
    if (e.error != QJsonParseError::NoError || s.name.isEmpty() || s.status < 100 || s.status > 599
        || s.remaining < 0)
        return functionError(400, QStringLiteral("BAD_SCRIPT"),
            QStringLiteral(
                "a script needs a name, a status from 100 to 599 and times of 0 or more"));
    if (o.contains(QStringLiteral("text"))) {
        s.body = o.value(QStringLiteral("text")).toString().toUtf8();
        s.contentType = "text/plain; charset=utf-8";
    } else {
        // A body that is missing, or neither array nor object, becomes an empty object, since
        // toObject gives that for other types; plain text goes through "text".
        const QJsonValue body = o.value(QStringLiteral("body"));
        s.body = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        s.contentType = "application/json; charset=utf-8";
    }
    // The script is complete before the lock is taken, so a call on a worker finds it whole or not
    // at all.
    std::lock_guard lock(m_mutex);
    m_scripts.append(s);
    return jsonReply(201, QJsonObject { { QStringLiteral("ok"), true } });
}

} // namespace kpb
