/*
 * Serves the sign-in routes from the kp_auth tables: accounts, passwords, one-time codes, sessions
 * and token refresh. handle calls answer, which checks the key and where needed the session, opens
 * a Tx, loads the settings and passes both in a Call to the route's function. That function
 * commits and returns its reply, or throws a Refusal or DbFailure, whose unwinding rolls the
 * transaction back; a change that must outlast a refusal is therefore committed first. Codes and
 * links leave as rows of kp_auth.outbox, and limits, tries and sessions live in the database.
 */
#include "auth_api.h"

#include "api_error.h"
#include "auth_rules.h"
#include "guarded_server.h"
#include "pg.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace kpb {

namespace {

using namespace kpb::auth;

// Thrown inside a call: a database failure (answered 500/503) or a refusal (answered as is).
struct DbFailure
{
    PgError error;
};
struct Refusal
{
    AuthError error;
};

// Leaves the call by throwing, so a Tx that is still open rolls back on the way out. A function
// that has to keep something despite the refusal, such as a counted wrong password, must commit
// before calling this.
[[noreturn]] void refuse(
    int status, const QString &code, const QString &message, const QJsonObject &extra = {})
{
    throw Refusal { AuthError { status, code, message, extra } };
}

// Text goes to the database as UTF-8. Where a column should be NULL, callers pass PgParam()
// instead of an empty text.
PgParam param(const QString &text)
{
    return text.toUtf8();
}

/// One transaction on the call's connection, rolled back unless committed.
class Tx
{
public:
    // Throws when the connection cannot be restored or BEGIN fails; the destructor does not run
    // then, and no ROLLBACK is sent for a transaction that never started.
    explicit Tx(PgConnection &c)
        : m_c(c)
    {
        if (!m_c.ensureAlive())
            throw DbFailure { PgError { QStringLiteral("08006"),
                QStringLiteral("the database is not reachable"), {}, {} } };
        q("BEGIN");
        m_open = true;
    }
    // Runs on an early return and on an exception alike, which is why routes that only read may
    // return without a commit.
    ~Tx()
    {
        if (m_open)
            m_c.run("ROLLBACK");
    }
    Tx(const Tx &) = delete;
    Tx &operator=(const Tx &) = delete;

    // Turns a failed statement into a DbFailure. PostgreSQL refuses further statements in a
    // transaction after one has failed, so callers let the exception pass instead of carrying on
    // with the same Tx.
    PgResult q(const QByteArray &sql, const QList<PgParam> &params = {})
    {
        PgError e;
        auto r = m_c.exec(sql, params, &e);
        if (!r)
            throw DbFailure { e };
        return std::move(*r);
    }
    // m_open is cleared after COMMIT has succeeded; if it fails, q throws and the destructor still
    // sends ROLLBACK. After a commit this object has no open transaction, so a later q would take
    // effect by itself at once.
    void commit()
    {
        q("COMMIT");
        m_open = false;
    }

private:
    PgConnection &m_c;
    bool m_open = false;
};

HttpReply jsonReply(int status, const QJsonObject &body)
{
    HttpReply r;
    r.status = status;
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return r;
}

// Sends the browser on with 303, which makes it fetch the new address with GET. The address may
// carry a sign-in code or tokens, so the reply must not be cached, and no referrer is passed on.
// There is no body, hence no content type.
HttpReply redirectReply(const QString &location)
{
    HttpReply r;
    r.status = 303;
    r.contentType.clear();
    r.headers = { { "Location", QUrl(location).toEncoded() }, { "Cache-Control", "no-store" },
        { "Referrer-Policy", "no-referrer" } };
    return r;
}

QByteArray bearerOf(const HttpRequest &request)
{
    const QByteArray authorization = request.header("authorization");
    // 7 is the length of "bearer ": "Bearer abc" gives "abc", in whatever case the scheme is
    // written. Any other scheme, or the scheme without a token, gives an empty result that callers
    // take as no token.
    if (authorization.size() > 7 && authorization.left(7).toLower() == "bearer ")
        return authorization.mid(7).trimmed();
    return {};
}

QString queryValue(const HttpRequest &request, const QString &name)
{
    // When a name is given more than once, its first value counts; a missing name gives an empty
    // text, the same as an empty value.
    for (const auto &[k, v] : request.query)
        if (k == name)
            return v;
    return {};
}

/// The settings every gateway of the database shares.
struct Settings
{
    QJsonObject values;

    // A missing setting, or one that is not a JSON boolean, reads as false, so the features behind
    // these flags are off until they are switched on.
    bool flag(const char *key) const { return values.value(QLatin1String(key)).toBool(); }
    qint64 seconds(const char *key) const
    {
        // A missing or non-integer setting counts as 3600 seconds, and zero or a negative number
        // is raised to 1, so a lifetime is always positive: 0 gives 1, "abc" gives 3600, 600 stays
        // 600.
        return qMax<qint64>(1, values.value(QLatin1String(key)).toInteger(3600));
    }
    QString text(const char *key) const { return values.value(QLatin1String(key)).toString(); }
    /// A limit {"count": n, "seconds": s}; the fallback where the setting is missing or unusable.
    RateLimit limit(const char *key, RateLimit fallback) const
    {
        return rateLimitFrom(values.value(QLatin1String(key)), fallback);
    }

    // Read anew inside each call's transaction, so a changed setting takes effect with the next
    // call and no gateway needs a restart.
    static Settings load(Tx &tx)
    {
        Settings s;
        const PgResult r = tx.q("SELECT key, value::text FROM kp_auth.settings");
        // A setting may be a bare true, number or string, while QJsonDocument reads only arrays
        // and objects. Each value is therefore wrapped in an array and its first element taken:
        // true becomes [true] and then true again.
        for (int i = 0; i < r.rows(); ++i)
            s.values.insert(
                r.text(i, 0), QJsonDocument::fromJson("[" + r.value(i, 1) + "]").array().at(0));
        return s;
    }

    /// Where a link may send the browser: an address under one of the allowed prefixes, or
    /// else the site address. Never an address someone else chose.
    QString redirect(const QString &wanted) const
    {
        if (!wanted.isEmpty())
            for (const QJsonValue &p : values.value(QStringLiteral("redirect_prefixes")).toArray())
                if (!p.toString().isEmpty() && wanted.startsWith(p.toString()))
                    return wanted;
        return text("site_url");
    }
};

// One row of kp_auth.users as userColumns selects it. Columns that are NULL in the database arrive
// as empty texts, so an empty passwordHash means an account without a password. json is the form
// of the user that goes into replies.
struct User
{
    QString id;
    QString email;
    QString phone;
    QString passwordHash;
    bool emailConfirmed = false;
    bool phoneConfirmed = false;
    QString phoneChange;
    QString emailChange;
    QJsonObject json;
};

// The order is a contract with readUser, which takes the columns by their index from 0 to 8. A
// column added or moved here must be moved there too.
const QByteArray userColumns
    = "u.id::text, coalesce(u.email, ''), coalesce(u.phone, ''), "
      "coalesce(u.encrypted_password, ''), u.email_confirmed_at IS NOT NULL, "
      "u.phone_confirmed_at IS NOT NULL, coalesce(u.phone_change, ''), "
      "coalesce(u.email_change, ''), kp_auth.user_json(u)::text";

// Builds the query around where, which goes into the SQL as it stands: callers pass fixed text and
// hand the values over in params. With forUpdate the row stays locked until the transaction ends,
// so two calls that change the same account follow one another. No match gives nullopt.
std::optional<User> readUser(
    Tx &tx, const QByteArray &where, const QList<PgParam> &params, bool forUpdate = false)
{
    const PgResult r = tx.q("SELECT " + userColumns + " FROM kp_auth.users u WHERE " + where
            + (forUpdate ? " FOR UPDATE" : ""),
        params);
    if (r.rows() == 0)
        return std::nullopt;
    User u;
    u.id = r.text(0, 0);
    u.email = r.text(0, 1);
    u.phone = r.text(0, 2);
    u.passwordHash = r.text(0, 3);
    u.emailConfirmed = r.value(0, 4) == "t";
    u.phoneConfirmed = r.value(0, 5) == "t";
    u.phoneChange = r.text(0, 6);
    u.emailChange = r.text(0, 7);
    u.json = QJsonDocument::fromJson(r.value(0, 8)).object();
    return u;
}

std::optional<User> userById(Tx &tx, const QString &id, bool forUpdate = false)
{
    return readUser(tx, "u.id = $1::uuid", { param(id) }, forUpdate);
}
std::optional<User> userByEmail(Tx &tx, const QString &email, bool forUpdate = false)
{
    return readUser(tx, "u.email = $1", { param(email) }, forUpdate);
}
std::optional<User> userByPhone(Tx &tx, const QString &phone, bool forUpdate = false)
{
    return readUser(tx, "u.phone = $1", { param(phone) }, forUpdate);
}

// Checks of what callers send.

QString emailFrom(const QJsonObject &body)
{
    const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
    if (!email.isEmpty() && !isEmailAddress(email))
        refuse(400, QStringLiteral("validation_failed"),
            QStringLiteral("Unable to validate email address: invalid format"));
    return email;
}

QString phoneFrom(const QJsonObject &body, const QString &key = QStringLiteral("phone"))
{
    const QString text = body.value(key).toString().trimmed();
    // No number is not an error here; routes that need one refuse the empty result themselves. A
    // number that is given but cannot be brought into the stored form is refused below.
    if (text.isEmpty())
        return {};
    const auto phone = storedPhone(text);
    if (!phone)
        refuse(400, QStringLiteral("validation_failed"),
            QStringLiteral("Invalid phone number format (E.164 required)"));
    return *phone;
}

/// The password rules of the service: at least 6 characters, at most 72 bytes (bcrypt reads
/// no further, so a longer one would silently be cut).
void checkNewPassword(const QString &password)
{
    if (password.size() < 6)
        refuse(422, QStringLiteral("weak_password"),
            QStringLiteral("Password should be at least 6 characters."),
            QJsonObject { { QStringLiteral("weak_password"),
                QJsonObject {
                    { QStringLiteral("reasons"), QJsonArray { QStringLiteral("length") } } } } });
    // The limit counts UTF-8 bytes and not characters: 37 times "ş" is 37 characters but 74 bytes
    // and is refused, while 72 plain ASCII letters pass.
    if (password.toUtf8().size() > 72)
        refuse(422, QStringLiteral("validation_failed"),
            QStringLiteral("Password cannot be longer than 72 characters"));
}

// The comparison runs in the database. An empty hash, meaning no such account or an account
// without a password, returns false whatever the comparison with the decoy says.
bool passwordMatches(Tx &tx, const QString &password, const QString &hash)
{
    // An unknown account is checked against a fixed hash, so that its answer takes as long as
    // a wrong password and does not tell which accounts exist.
    static const QString decoy
        = QStringLiteral("$2a$10$CwTycUXWue0Thq9StjUM0uJ8.MZMZ7ZzMuDl1ZJmIKQ1yrEdIGsRe");
    // The query has to run for an empty hash too; returning early for it would undo the equal
    // timing the decoy is there for.
    const PgResult r = tx.q("SELECT kp_auth.password_matches($1, $2)",
        { param(password), param(hash.isEmpty() ? decoy : hash) });
    return !hash.isEmpty() && r.value(0, 0) == "t";
}

// Codes and messages.

/// The verification types a client names and the kinds of codes each accepts.
QStringList kindsFor(const QString &type)
{
    if (type == QStringLiteral("sms"))
        return { QStringLiteral("sms") };
    if (type == QStringLiteral("phone_change"))
        return { QStringLiteral("phone_change") };
    if (type == QStringLiteral("signup"))
        return { QStringLiteral("signup") };
    // otp sends a "signup" code to an unconfirmed address and a "magiclink" code to a confirmed
    // one, but a client that names "email" need not know which it was, so both are accepted.
    if (type == QStringLiteral("email"))
        return { QStringLiteral("signup"), QStringLiteral("magiclink") };
    if (type == QStringLiteral("magiclink"))
        return { QStringLiteral("magiclink") };
    if (type == QStringLiteral("recovery"))
        return { QStringLiteral("recovery") };
    if (type == QStringLiteral("email_change"))
        return { QStringLiteral("email_change") };
    return {};
}

/// How many wrong tries a sent code allows: the last of them uses the code up.
constexpr int triesPerCode = 5;

// Decides the channel of a message, and with it whether the code lives for sms_code_seconds or
// email_code_seconds and whether a link goes with it. A new kind sent by SMS has to be added here.
bool isSmsKind(const QString &kind)
{
    return kind == QStringLiteral("sms") || kind == QStringLiteral("phone_change")
        || kind == QStringLiteral("phone_reset");
}

// Rate limits. Every limit counts events of one kind for one key (a recipient, an account, a
// client address) in a sliding window, in the database, so that every gateway of the database
// counts together. The defaults hold when the settings do not say otherwise.
constexpr RateLimit sendsPerRecipient { 5, 60 };
constexpr RateLimit sendsPerClient { 30, 600 };
constexpr RateLimit failedCodesPerRecipient { 10, 3600 };
// The two password limits work side by side: the one per account holds back guesses at one account
// from many addresses, the one per client holds back one address that goes through many accounts.
constexpr RateLimit failedPasswordsPerAccount { 10, 900 };
constexpr RateLimit failedPasswordsPerClient { 30, 900 };

/// The caller's address as limits count it (an IPv6 caller by its /64).
QString clientKey(const HttpRequest &request)
{
    return clientKeyOf(request.remote);
}

/// Seconds until one more event of bucket for key fits its limit, 0 when it fits now. With
/// note, an event that fits is counted at once. The key stays locked until the transaction
/// ends, so calls at the same moment, through any gateway, are counted one after the other.
int rateWait(Tx &tx, const char *bucket, const QString &key, RateLimit limit, bool note)
{
    // The values are cast in the SQL because parameters travel as text. The answer is a single
    // number, which callers test directly in an if: 0 lets the call go on, anything else is the
    // wait to report.
    const PgResult r = tx.q("SELECT kp_auth.rate_wait($1, $2, $3::int, $4::int, $5::boolean)",
        { QByteArray(bucket), param(key), QByteArray::number(limit.count),
            QByteArray::number(limit.seconds), QByteArray(note ? "true" : "false") });
    return r.value(0, 0).toInt();
}

// Counts a failure once it is known, where rateWait with note set would count it beforehand.
// Bucket and key must be the ones the limit is checked with, and the row has to be committed
// before the call is refused, or the rollback removes it.
void noteFailure(Tx &tx, const char *bucket, const QString &key)
{
    tx.q("INSERT INTO kp_auth.rate_events (bucket, key) VALUES ($1, $2)",
        { QByteArray(bucket), param(key) });
}

[[noreturn]] void refuseRate(int waitSeconds, const QString &code)
{
    AuthError error { 429, code,
        QStringLiteral("For security purposes, you can only request this after %1 seconds.")
            .arg(waitSeconds),
        {} };
    // Becomes the Retry-After header in AuthError::reply; the text above tells the same number to
    // a person.
    error.retryAfter = waitSeconds;
    throw Refusal { error };
}

/// Counts a request that may send a code or link to recipient, whether or not one goes out
/// (the answer must not tell which accounts exist); refused with 429 past the limits per
/// recipient and per client.
void limitSends(Tx &tx, const Settings &settings, const HttpRequest &request, bool sms,
    const QString &recipient)
{
    const QString code = sms ? QStringLiteral("over_sms_send_rate_limit")
                             : QStringLiteral("over_email_send_rate_limit");
    // The recipient is checked and counted first, then the client. When the client is over its
    // limit, the refusal rolls back the transaction and with it the count just made for the
    // recipient.
    if (const int wait = rateWait(tx, "send_recipient", recipient,
            settings.limit("rate_limit_sends_per_recipient", sendsPerRecipient), true))
        refuseRate(wait, code);
    if (const int wait = rateWait(tx, "send_client", clientKey(request),
            settings.limit("rate_limit_sends_per_client", sendsPerClient), true))
        refuseRate(wait, code);
}

/// Refuses with 429 while recipient has had too many wrong codes, across all its codes: a new
/// code brings fresh tries for that code, never for the recipient.
void limitCodeTries(Tx &tx, const Settings &settings, const QString &recipient)
{
    // Checks without counting, since whether this try fails is not known yet; noteFailure adds the
    // event later. Callers run this before they compare a code, so during the wait even a right
    // code is refused.
    if (const int wait = rateWait(tx, "code_failure", recipient,
            settings.limit("rate_limit_failed_codes_per_recipient", failedCodesPerRecipient),
            false))
        refuseRate(wait, QStringLiteral("over_request_rate_limit"));
}

// What issueCode hands back. The routes that send an SMS report outboxId to the app as
// "message_id".
struct Issued
{
    QString code;
    qint64 outboxId = 0;
};

/// Sends a new code (and for e-mails a link) of kind to recipient; earlier unused codes of the
/// same kind for the same recipient stop working.
Issued issueCode(Tx &tx, const Settings &settings, const QString &kind, const QString &recipient,
    const QString &userId, const QString &baseUrl, const QString &redirectTo = {},
    const QString &flowId = {})
{
    // Whether the kind is an SMS settles three things below: a link token is made for e-mails
    // only, the lifetime comes from the matching setting, and the outbox row gets its channel.
    const bool sms = isSmsKind(kind);
    // Spent codes and flows a day past their end, messages a week old and counted events past
    // every limit's window are of no further use to anyone; sending is when they are cleared
    // away.
    tx.q("DELETE FROM kp_auth.one_time_tokens WHERE expires_at < now() - interval '1 day'");
    tx.q("DELETE FROM kp_auth.flow_states WHERE expires_at < now() - interval '1 day'");
    tx.q("DELETE FROM kp_auth.outbox WHERE created_at < now() - interval '7 days'");
    tx.q("DELETE FROM kp_auth.rate_events WHERE at < now() - interval '2 days'");
    // Marks the earlier codes as used instead of deleting them, so at most the code inserted below
    // stays open for this kind and recipient. phonePasswordReset depends on this when it looks at
    // the newest row alone.
    tx.q("UPDATE kp_auth.one_time_tokens SET used_at = now()"
         " WHERE kind = $1 AND recipient = $2 AND used_at IS NULL",
        { param(kind), param(recipient) });
    Issued out;
    // The code table gets digests of the code and of the link token, not the values themselves;
    // those travel in the message. A later try is digested the same way and compared.
    out.code = randomDigits(6);
    QString linkToken;
    PgParam linkHash;
    // An SMS has no link, so linkHash stays an empty PgParam and the row can be reached through
    // its code only.
    if (!sms) {
        linkToken = randomToken(24);
        linkHash = sha256Hex(linkToken.toLatin1());
    }
    const qint64 lifetime
        = sms ? settings.seconds("sms_code_seconds") : settings.seconds("email_code_seconds");
    // userId and flowId go in as NULL when empty, because PostgreSQL refuses to cast an empty text
    // to uuid. Expiry is computed with the database's clock, the same one the later checks use, so
    // gateways with differing clocks agree.
    tx.q("INSERT INTO kp_auth.one_time_tokens"
         " (user_id, kind, recipient, code_hash, link_hash, flow_id, expires_at)"
         " VALUES ($1::uuid, $2, $3, $4, $5, $6::uuid, now() + make_interval(secs => $7::int))",
        { userId.isEmpty() ? PgParam() : param(userId), param(kind), param(recipient),
            codeDigest(kind, recipient, out.code), linkHash,
            flowId.isEmpty() ? PgParam() : param(flowId), QByteArray::number(lifetime) });

    QString link;
    if (!sms) {
        // The configured public address wins over the one this request came in by, which matters
        // when the mail is opened from another network than the caller's.
        QString base = settings.text("api_external_url");
        if (base.isEmpty())
            base = baseUrl;
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("token"), linkToken);
        q.addQueryItem(QStringLiteral("type"), kind);
        // QUrlQuery takes its values as already encoded text, so an address holding "&" or "#" has
        // to be percent-encoded here, or its tail would be read as further parameters. The address
        // has passed redirect() before it enters the link, and verifyLink runs it through
        // redirect() again.
        q.addQueryItem(QStringLiteral("redirect_to"),
            QString::fromLatin1(QUrl::toPercentEncoding(settings.redirect(redirectTo))));
        link = base + QStringLiteral("/auth/v1/verify?") + q.toString(QUrl::FullyEncoded);
    }
    QString subject;
    QString body;
    if (sms) {
        body = QStringLiteral("Kalvoren Plus doğrulama kodunuz: %1. Bu kodu kimseyle paylaşmayın.")
                   .arg(out.code);
    } else {
        if (kind == QStringLiteral("recovery"))
            subject = QStringLiteral("Şifrenizi sıfırlayın");
        else if (kind == QStringLiteral("magiclink"))
            subject = QStringLiteral("Giriş kodunuz");
        else if (kind == QStringLiteral("email_change"))
            subject = QStringLiteral("Yeni e-posta adresinizi doğrulayın");
        else
            subject = QStringLiteral("E-posta adresinizi doğrulayın");
        // Both values go in with one arg call, which fills the markers in a single pass. The link
        // holds escapes such as "%2F", which a further arg call on the result would take for a
        // marker.
        body = QStringLiteral("Kalvoren Plus kodunuz: %1\n\nYa da bu bağlantıyı açın: %2")
                   .arg(out.code, link);
    }
    // The message is a row of the same transaction: if the call is rolled back, the code and its
    // message vanish together, and no message can go out for a code that was not stored.
    const PgResult r = tx.q("INSERT INTO kp_auth.outbox"
                            " (channel, recipient, kind, subject, body, code, link)"
                            " VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
        { QByteArray(sms ? "sms" : "email"), param(recipient), param(kind),
            subject.isEmpty() ? PgParam() : param(subject), param(body), param(out.code),
            link.isEmpty() ? PgParam() : param(link) });
    out.outboxId = r.value(0, 0).toLongLong();
    return out;
}

// Sessions and tokens.

QString issueRefreshToken(Tx &tx, const QString &sessionId, const QString &parentId = {})
{
    const QString token = randomToken(32);
    tx.q("INSERT INTO kp_auth.refresh_tokens (token_hash, session_id, parent_id)"
         " VALUES ($1, $2::uuid, $3::bigint)",
        { sha256Hex(token.toLatin1()), param(sessionId),
            parentId.isEmpty() ? PgParam() : param(parentId) });
    return token;
}

// Builds the reply of every successful sign-in and refresh: a signed access token, the given
// refresh token and the user. userId and sessionId must name existing rows of this transaction, so
// a new session is inserted before this is called.
QJsonObject sessionBody(Tx &tx, const Settings &settings, const TokenKeys &keys,
    const QString &userId, const QString &sessionId, const QString &refreshToken)
{
    const auto user = userById(tx, userId);
    const PgResult s = tx.q("SELECT method, extract(epoch FROM created_at)::bigint"
                            " FROM kp_auth.sessions WHERE id = $1::uuid",
        { param(sessionId) });
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // One lifetime and one reading of the clock feed the claims and the reply, so they agree: with
    // now 1000 and a lifetime of 3600, iat is 1000 and both exp and expires_at are 4600.
    const qint64 lifetime = settings.seconds("access_token_seconds");
    QJsonObject claims { { QStringLiteral("iss"), QStringLiteral("kalvoren-backend/auth") },
        { QStringLiteral("sub"), userId },
        { QStringLiteral("aud"), QStringLiteral("authenticated") },
        { QStringLiteral("role"), QStringLiteral("authenticated") }, { QStringLiteral("iat"), now },
        { QStringLiteral("exp"), now + lifetime }, { QStringLiteral("email"), user->email },
        { QStringLiteral("phone"), user->phone },
        { QStringLiteral("app_metadata"), user->json.value(QStringLiteral("app_metadata")) },
        { QStringLiteral("user_metadata"), user->json.value(QStringLiteral("user_metadata")) },
        { QStringLiteral("aal"), QStringLiteral("aal1") },
        { QStringLiteral("amr"),
            QJsonArray { QJsonObject { { QStringLiteral("method"), s.text(0, 0) },
                { QStringLiteral("timestamp"), s.value(0, 1).toLongLong() } } } },
        { QStringLiteral("session_id"), sessionId }, { QStringLiteral("is_anonymous"), false } };
    return QJsonObject { { QStringLiteral("access_token"), QString::fromLatin1(keys.sign(claims)) },
        { QStringLiteral("token_type"), QStringLiteral("bearer") },
        { QStringLiteral("expires_in"), lifetime },
        { QStringLiteral("expires_at"), now + lifetime },
        { QStringLiteral("refresh_token"), refreshToken }, { QStringLiteral("user"), user->json } };
}

// The common end of the ways to sign in: notes the time, creates the session row, issues its first
// refresh token and builds the reply. It does not commit; the caller does, so that a used code and
// the session it opened are stored together or not at all.
QJsonObject openSession(Tx &tx, const Settings &settings, const TokenKeys &keys,
    const QString &userId, const QString &method, const HttpRequest &request)
{
    tx.q("UPDATE kp_auth.users SET last_sign_in_at = now() WHERE id = $1::uuid", { param(userId) });
    // The user agent is the client's own text of any length, so it is cut to 500 bytes before it
    // is stored.
    const PgResult r = tx.q("INSERT INTO kp_auth.sessions (user_id, method, user_agent)"
                            " VALUES ($1::uuid, $2, $3) RETURNING id::text",
        { param(userId), param(method), request.header("user-agent").left(500) });
    const QString sessionId = r.text(0, 0);
    return sessionBody(tx, settings, keys, userId, sessionId, issueRefreshToken(tx, sessionId));
}

QJsonObject parseBody(const HttpRequest &request)
{
    // An empty body counts as an empty object, so that a POST without one, such as a logout,
    // passes and each route reports what it misses in its own words. An array or a bare value is
    // refused below.
    if (request.body.trimmed().isEmpty())
        return {};
    QJsonParseError e {};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject())
        refuse(400, QStringLiteral("bad_json"),
            QStringLiteral("Could not parse request body as JSON"));
    return doc.object();
}

// The routes.

struct Call
{
    Tx &tx;
    const Settings &settings;
    const TokenKeys &keys;
    const HttpRequest &request;
    const QJsonObject &body;
    const QString &baseUrl;
};

// Records the challenge of a client that wants a sign-in code instead of tokens in the address.
// The returned id is stored with the e-mailed code; verifyLink later gives the flow its sign-in
// code and codeExchangeGrant checks the verifier against the challenge. Without a challenge the id
// is empty and the link returns the session itself.
QString flowFrom(Call &call, const QString &userId, const QString &kind)
{
    const QString challenge = call.body.value(QStringLiteral("code_challenge")).toString();
    if (challenge.isEmpty())
        return {};
    const auto method = challengeMethod(
        call.body.value(QStringLiteral("code_challenge_method")).toString(QStringLiteral("s256")));
    if (!method)
        refuse(400, QStringLiteral("validation_failed"),
            QStringLiteral("Code challenge method not supported"));
    // 43 is the length of a SHA-256 digest in base64url without padding, so a challenge made that
    // way just fits the lower bound.
    if (challenge.size() < 43 || challenge.size() > 128)
        refuse(400, QStringLiteral("validation_failed"),
            QStringLiteral("Code challenge has to be between 43 and 128 characters"));
    const PgResult r = call.tx.q(
        "INSERT INTO kp_auth.flow_states"
        " (user_id, kind, code_challenge, code_challenge_method, expires_at)"
        " VALUES ($1::uuid, $2, $3, $4, now() + make_interval(secs => $5::int)) RETURNING id::text",
        { param(userId), param(kind), param(challenge), param(*method),
            QByteArray::number(call.settings.seconds("flow_seconds")) });
    return r.text(0, 0);
}

// Creates an account, or takes up one that never confirmed its address, then either signs it in at
// once or sends a code, as the autoconfirm settings say. A refusal along the way leaves no account
// behind, because it all happens in one transaction.
HttpReply signUp(Call &call)
{
    if (call.settings.flag("disable_signup"))
        refuse(422, QStringLiteral("signup_disabled"),
            QStringLiteral("Signups not allowed for this instance"));
    const QString email = emailFrom(call.body);
    // When both are sent, the e-mail address counts and the phone number is not even checked. From
    // here on byEmail decides which column, setting and kind of code are used.
    const QString phone = email.isEmpty() ? phoneFrom(call.body) : QString();
    if (email.isEmpty() && phone.isEmpty())
        refuse(400, QStringLiteral("validation_failed"),
            QStringLiteral("Signup requires a valid email or phone"));
    const QString password = call.body.value(QStringLiteral("password")).toString();
    if (password.isEmpty())
        refuse(422, QStringLiteral("validation_failed"),
            QStringLiteral("Signup requires a valid password"));
    checkNewPassword(password);
    const QJsonObject data = call.body.value(QStringLiteral("data")).toObject();
    const QByteArray dataText = QJsonDocument(data).toJson(QJsonDocument::Compact);

    const bool byEmail = !email.isEmpty();
    // Reads the row with a lock, so two sign-ups for the same unconfirmed account set the password
    // and send the code one after the other.
    auto existing = byEmail ? userByEmail(call.tx, email, true) : userByPhone(call.tx, phone, true);
    if (existing && (byEmail ? existing->emailConfirmed : existing->phoneConfirmed))
        refuse(
            422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered"));
    QString userId;
    if (existing) {
        // Signed up before without confirming: the newest password counts, a new code goes out.
        userId = existing->id;
        // The || operator merges the metadata: keys sent now replace those of the same name, the
        // others stay. {"ad":"A","dil":"tr"} with {"ad":"B"} becomes {"ad":"B","dil":"tr"}.
        call.tx.q("UPDATE kp_auth.users SET encrypted_password = kp_auth.hash_password($2),"
                  " user_metadata = user_metadata || $3::jsonb, updated_at = now()"
                  " WHERE id = $1::uuid",
            { param(userId), param(password), dataText });
    } else {
        // The column of the way not used is NULL and not an empty text, so accounts without an
        // e-mail address or phone number do not share one value.
        const PgResult r = call.tx.q(
            "INSERT INTO kp_auth.users (email, phone, encrypted_password, user_metadata)"
            " VALUES ($1, $2, kp_auth.hash_password($3), $4::jsonb) RETURNING id::text",
            { byEmail ? param(email) : PgParam(), byEmail ? PgParam() : param(phone),
                param(password), dataText });
        userId = r.text(0, 0);
    }
    const bool autoconfirm
        = call.settings.flag(byEmail ? "mailer_autoconfirm" : "phone_autoconfirm");
    // The address is taken as confirmed without a code, so no message is sent and the send limits
    // are not touched. The reply is a session here, but the bare user in the other case.
    if (autoconfirm) {
        call.tx.q(byEmail
                ? "UPDATE kp_auth.users SET email_confirmed_at = now() WHERE id = $1::uuid"
                : "UPDATE kp_auth.users SET phone_confirmed_at = now() WHERE id = $1::uuid",
            { param(userId) });
        const QJsonObject session = openSession(
            call.tx, call.settings, call.keys, userId, QStringLiteral("password"), call.request);
        call.tx.commit();
        return jsonReply(200, session);
    }
    // Comes after the account was written, yet a refusal here takes the new account or the changed
    // password back with the rollback.
    limitSends(call.tx, call.settings, call.request, !byEmail, byEmail ? email : phone);
    // Sign-up by phone has no link to open, so it needs no flow even if the client sent a
    // challenge.
    const QString flowId = byEmail ? flowFrom(call, userId, QStringLiteral("signup")) : QString();
    issueCode(call.tx, call.settings, byEmail ? QStringLiteral("signup") : QStringLiteral("sms"),
        byEmail ? email : phone, userId, call.baseUrl,
        queryValue(call.request, QStringLiteral("redirect_to")), flowId);
    call.tx.q("UPDATE kp_auth.users SET confirmation_sent_at = now() WHERE id = $1::uuid",
        { param(userId) });
    // Read again after the updates, so that the reply shows the row as it is being committed.
    const auto user = userById(call.tx, userId);
    call.tx.commit();
    return jsonReply(200, user->json);
}

// Checks the limits, then the password, then whether the address is confirmed, in that order. The
// limits come first so that no password is even compared while a wait is running.
HttpReply passwordGrant(Call &call)
{
    // The address is normalised but its format is not judged: a malformed one finds no account and
    // ends as invalid credentials, like any unknown one.
    const QString email = call.body.value(QStringLiteral("email")).toString().trimmed().toLower();
    const QString phoneText = call.body.value(QStringLiteral("phone")).toString().trimmed();
    const QString password = call.body.value(QStringLiteral("password")).toString();
    std::optional<User> user;
    // A number that cannot be read gives nullopt. The account name is then empty, so the failure
    // counts against the client alone.
    const std::optional<QString> phone = email.isEmpty() ? storedPhone(phoneText) : std::nullopt;
    // Wrong passwords are counted per account as it was named (known or not, so that a refusal
    // does not tell which accounts exist) and per client. Past either limit every password is
    // refused, the right one too, until the window has passed.
    const QString account = !email.isEmpty() ? QStringLiteral("email:") + email
        : phone                              ? QStringLiteral("phone:") + *phone
                                             : QString();
    const QString client = clientKey(call.request);
    const RateLimit perAccount
        = call.settings.limit("rate_limit_failed_passwords_per_account", failedPasswordsPerAccount);
    const RateLimit perClient
        = call.settings.limit("rate_limit_failed_passwords_per_client", failedPasswordsPerClient);
    // Checked without counting; failures are added below, in the same transaction. The key stays
    // locked in between, so of many guesses sent at once each sees the failures counted before it.
    if (!account.isEmpty())
        if (const int wait = rateWait(call.tx, "password_failure", account, perAccount, false))
            refuseRate(wait, QStringLiteral("over_request_rate_limit"));
    if (const int wait = rateWait(call.tx, "password_failure_client", client, perClient, false))
        refuseRate(wait, QStringLiteral("over_request_rate_limit"));
    if (!email.isEmpty())
        user = userByEmail(call.tx, email);
    else if (phone)
        user = userByPhone(call.tx, *phone);
    // Called for an unknown account as well, with an empty hash, so that the decoy comparison
    // takes its time. The check of user below must therefore stay after this call.
    const bool matches = passwordMatches(call.tx, password, user ? user->passwordHash : QString());
    if (!user || !matches) {
        if (!account.isEmpty())
            noteFailure(call.tx, "password_failure", account);
        noteFailure(call.tx, "password_failure_client", client);
        // The refusal throws, and its rollback would erase the failures just counted; the commit
        // keeps them.
        call.tx.commit();
        refuse(400, QStringLiteral("invalid_credentials"),
            QStringLiteral("Invalid login credentials"));
    }
    // Asked after the password has matched, so only someone who knows the password learns that the
    // account exists and is unconfirmed.
    if (!email.isEmpty() && !user->emailConfirmed)
        refuse(400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"));
    if (email.isEmpty() && !user->phoneConfirmed)
        refuse(400, QStringLiteral("phone_not_confirmed"), QStringLiteral("Phone not confirmed"));
    const QJsonObject session = openSession(
        call.tx, call.settings, call.keys, user->id, QStringLiteral("password"), call.request);
    call.tx.commit();
    return jsonReply(200, session);
}

// Trades a refresh token for a new one in the same session. A token works once: the one sent is
// revoked, its successor names it as parent, and a second use of it ends the session.
HttpReply refreshGrant(Call &call)
{
    const QString token = call.body.value(QStringLiteral("refresh_token")).toString();
    if (token.isEmpty())
        refuse(400, QStringLiteral("validation_failed"),
            QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    // The table holds digests, so the token sent is digested in the same way to find its row.
    const QByteArray hash = sha256Hex(token.toUtf8());
    // Taking the token is one statement: of two callers with the same token exactly one wins.
    const PgResult taken
        = call.tx.q("UPDATE kp_auth.refresh_tokens t SET revoked = true FROM kp_auth.sessions s"
                    " WHERE t.token_hash = $1 AND NOT t.revoked AND s.id = t.session_id"
                    " RETURNING t.id::text, t.session_id::text, s.user_id::text",
            { hash });
    // Nothing was taken, for one of two reasons that the next query tells apart: the token was
    // never issued or is gone, or it exists and has been used.
    if (taken.rows() == 0) {
        const PgResult known = call.tx.q(
            "SELECT session_id::text FROM kp_auth.refresh_tokens WHERE token_hash = $1", { hash });
        if (known.rows() == 0)
            refuse(400, QStringLiteral("refresh_token_not_found"),
                QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
        // A used token came back: someone holds a copy. The whole session ends.
        call.tx.q("DELETE FROM kp_auth.sessions WHERE id = $1::uuid", { known.value(0, 0) });
        // Committed before the refusal, or the rollback would bring the session back.
        call.tx.commit();
        refuse(400, QStringLiteral("refresh_token_already_used"),
            QStringLiteral("Invalid Refresh Token: Already Used"));
    }
    const QString sessionId = taken.text(0, 1);
    // From here the revocation, the new token and the reply belong together: if one of these steps
    // fails, the rollback makes the old token usable again and the client can repeat the call.
    call.tx.q("UPDATE kp_auth.sessions SET refreshed_at = now() WHERE id = $1::uuid",
        { param(sessionId) });
    const QString next = issueRefreshToken(call.tx, sessionId, taken.text(0, 0));
    const QJsonObject session
        = sessionBody(call.tx, call.settings, call.keys, taken.text(0, 2), sessionId, next);
    call.tx.commit();
    return jsonReply(200, session);
}

// The second half of a flow begun with a challenge: the client shows the sign-in code from the
// redirect and the verifier that only it knows. Someone who merely saw the redirect address lacks
// the verifier and gets no session.
HttpReply codeExchangeGrant(Call &call)
{
    const QString code = call.body.value(QStringLiteral("auth_code")).toString();
    const QString verifier = call.body.value(QStringLiteral("code_verifier")).toString();
    if (code.isEmpty() || verifier.isEmpty())
        refuse(400, QStringLiteral("validation_failed"),
            QStringLiteral(
                "invalid request: both auth code and code verifier should be non-empty"));
    // The row is locked while used_at is still NULL, so of two exchanges with one code the second
    // waits and then no longer finds it. Expiry is selected rather than filtered, so that it gets
    // an answer of its own.
    const PgResult r
        = call.tx.q("SELECT id::text, user_id::text, kind, code_challenge, code_challenge_method,"
                    " expires_at < now() FROM kp_auth.flow_states"
                    " WHERE auth_code_hash = $1 AND used_at IS NULL FOR UPDATE",
            { sha256Hex(code.toUtf8()) });
    if (r.rows() == 0)
        refuse(404, QStringLiteral("flow_state_not_found"),
            QStringLiteral("invalid flow state, no valid flow state found"));
    // Whatever the outcome, a sign-in code is good for one try only.
    call.tx.q(
        "UPDATE kp_auth.flow_states SET used_at = now() WHERE id = $1::uuid", { r.value(0, 0) });
    if (r.value(0, 5) == "t") {
        // Both refusals commit first, which keeps the mark that the code was tried. Otherwise the
        // rollback would open it for another guess at the verifier.
        call.tx.commit();
        refuse(400, QStringLiteral("flow_state_expired"),
            QStringLiteral("invalid flow state, flow state has expired"));
    }
    if (!verifierMatches(r.text(0, 3), r.text(0, 4), verifier)) {
        call.tx.commit();
        refuse(403, QStringLiteral("bad_code_verifier"),
            QStringLiteral("code challenge does not match previously saved code verifier"));
    }
    // The flow's kind, for instance "magiclink" or "recovery", becomes the session's method, so
    // the token still tells how the user came in.
    const QJsonObject session
        = openSession(call.tx, call.settings, call.keys, r.text(0, 1), r.text(0, 2), call.request);
    call.tx.commit();
    return jsonReply(200, session);
}

// Sends a sign-in code to an address or number, creating the account first if there is none and
// the client and the settings allow it. The code is redeemed through verify or, for an e-mail,
// through its link.
HttpReply otp(Call &call)
{
    const QString email = emailFrom(call.body);
    const QString phone = email.isEmpty() ? phoneFrom(call.body) : QString();
    if (email.isEmpty() && phone.isEmpty())
        refuse(400, QStringLiteral("validation_failed"),
            QStringLiteral("Only an email address or phone number should be provided"));
    // An absent create_user means true; a client that wants to sign in existing accounts only has
    // to send false.
    const bool createUser = call.body.value(QStringLiteral("create_user")).toBool(true);
    if (!phone.isEmpty() && !call.settings.flag("sms_enabled"))
        refuse(400, QStringLiteral("phone_provider_disabled"),
            QStringLiteral("Unsupported phone provider"));
    const bool byEmail = !email.isEmpty();
    // Counted before the account is looked up, so the limit weighs on known and unknown recipients
    // alike.
    limitSends(call.tx, call.settings, call.request, !byEmail, byEmail ? email : phone);
    auto user = byEmail ? userByEmail(call.tx, email, true) : userByPhone(call.tx, phone, true);
    if (!user) {
        if (!createUser || call.settings.flag("disable_signup"))
            refuse(
                422, QStringLiteral("otp_disabled"), QStringLiteral("Signups not allowed for otp"));
        const QByteArray data = QJsonDocument(call.body.value(QStringLiteral("data")).toObject())
                                    .toJson(QJsonDocument::Compact);
        const PgResult r = call.tx.q("INSERT INTO kp_auth.users (email, phone, user_metadata)"
                                     " VALUES ($1, $2, $3::jsonb) RETURNING id::text",
            { byEmail ? param(email) : PgParam(), byEmail ? PgParam() : param(phone), data });
        // Read back so that the code below works with the same User whether the account is old or
        // was just made. A new account has no password, and passwordMatches refuses every password
        // for it until one is set.
        user = userById(call.tx, r.text(0, 0));
    }
    QString kind = QStringLiteral("sms");
    // An unconfirmed address, a new account's included, gets a "signup" code, a confirmed one a
    // "magiclink" code. The kind selects the mail's subject and is part of the code's digest.
    if (byEmail)
        kind = user->emailConfirmed ? QStringLiteral("magiclink") : QStringLiteral("signup");
    const QString flowId = byEmail ? flowFrom(call, user->id, kind) : QString();
    const Issued issued = issueCode(call.tx, call.settings, kind, byEmail ? email : phone, user->id,
        call.baseUrl, queryValue(call.request, QStringLiteral("redirect_to")), flowId);
    call.tx.commit();
    QJsonObject out;
    if (!byEmail)
        out.insert(QStringLiteral("message_id"), QString::number(issued.outboxId));
    return jsonReply(200, out);
}

/// Applies what a confirmed code proves and opens the session it signs in.
QJsonObject confirm(
    Call &call, const QString &kind, const QString &userId, const QString &recipient)
{
    // The method recorded for the session; "recovery" below replaces it, so that the token of a
    // password recovery can be told from an ordinary sign-in.
    QString method = QStringLiteral("otp");
    // coalesce keeps the time of the first confirmation; signing in by code again does not move
    // it.
    if (kind == QStringLiteral("sms")) {
        call.tx.q(
            "UPDATE kp_auth.users SET phone_confirmed_at = coalesce(phone_confirmed_at, now())"
            " WHERE id = $1::uuid",
            { param(userId) });
    } else if (kind == QStringLiteral("phone_change") || kind == QStringLiteral("email_change")) {
        const bool phone = kind == QStringLiteral("phone_change");
        // Looked up again although updateUser did so when the change was asked for: between
        // sending the code and entering it, another account may have taken the number or address.
        const PgResult taken
            = call.tx.q(phone ? "SELECT 1 FROM kp_auth.users WHERE phone = $1 AND id <> $2::uuid"
                              : "SELECT 1 FROM kp_auth.users WHERE email = $1 AND id <> $2::uuid",
                { param(recipient), param(userId) });
        // Thrown before the caller's commit, so the code's mark as used is rolled back together
        // with everything else.
        if (taken.rows() > 0)
            refuse(422, phone ? QStringLiteral("phone_exists") : QStringLiteral("email_exists"),
                phone
                    ? QStringLiteral("A user with this phone number has already been registered")
                    : QStringLiteral("A user with this email address has already been registered"));
        // The new value is the one the code was sent to, not the one waiting in the user's row, so
        // what gets stored is exactly what was proven.
        call.tx.q(phone ? "UPDATE kp_auth.users SET phone = $2, phone_confirmed_at = now(),"
                          " phone_change = NULL, updated_at = now() WHERE id = $1::uuid"
                        : "UPDATE kp_auth.users SET email = $2, email_confirmed_at = now(),"
                          " email_change = NULL, updated_at = now() WHERE id = $1::uuid",
            { param(userId), param(recipient) });
    } else {
        // A code or link sent to the address proves the address.
        call.tx.q(
            "UPDATE kp_auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now())"
            " WHERE id = $1::uuid",
            { param(userId) });
        if (kind == QStringLiteral("recovery"))
            method = QStringLiteral("recovery");
    }
    return openSession(call.tx, call.settings, call.keys, userId, method, call.request);
}

// One answer for a wrong, expired, used or never sent code and for missing input, so that a caller
// cannot learn from it which of these was the case.
[[noreturn]] void invalidCode()
{
    refuse(403, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid"));
}

/// The live code of one of kinds sent to recipient that equals code, locked for this call (id,
/// kind, recipient, user id); no row when there is none. A six-digit code could be found by
/// trying them all, so a wrong code counts one try against every live code of those kinds for
/// that recipient, and the try that reaches triesPerCode uses the code up: after it even the
/// right code is refused until a new one is sent. The count is committed here, before the call
/// is refused, and taken under the rows' locks in the database, so that tries arriving at the
/// same moment, through any gateway, are each counted.
PgResult liveCodeMatching(
    Call &call, const QStringList &kinds, const QString &recipient, const QString &code)
{
    // The digest covers the kind as well, so the code is digested once for each kind it may be:
    // for the type "email" that makes two digests, one as "signup" and one as "magiclink".
    QStringList digests;
    for (const QString &kind : kinds)
        digests.append(QString::fromLatin1(codeDigest(kind, recipient, code)));
    // Array literals for PostgreSQL, such as {signup,magiclink}. They need no quoting because the
    // kinds are the fixed words kindsFor returns.
    const QByteArray kindList = "{" + kinds.join(QLatin1Char(',')).toUtf8() + "}";
    const QByteArray digestList = "{" + digests.join(QLatin1Char(',')).toUtf8() + "}";
    // Comes before anything else is looked at. It also takes the lock on this recipient's count,
    // so further tries for the same recipient wait here until this one has ended.
    limitCodeTries(call.tx, call.settings, recipient);
    // Locked in one order, so that two tries never wait on each other's locks.
    const PgResult live
        = call.tx.q("SELECT id FROM kp_auth.one_time_tokens"
                    " WHERE recipient = $1 AND kind = ANY ($2::text[]) AND used_at IS NULL"
                    " AND NOT exhausted AND expires_at > now() ORDER BY id FOR UPDATE",
            { param(recipient), kindList });
    // With no live code there is nothing to guess, so the try is not counted.
    if (live.rows() == 0)
        return {};
    // The rows are locked by now, and this second query reads them in the state the previous
    // holder of the lock left, including a code it has just used up.
    PgResult match = call.tx.q("SELECT id, kind, recipient, user_id::text"
                               " FROM kp_auth.one_time_tokens"
                               " WHERE recipient = $1 AND kind = ANY ($2::text[])"
                               " AND code_hash = ANY ($3::text[]) AND used_at IS NULL"
                               " AND NOT exhausted AND expires_at > now()",
        { param(recipient), kindList, digestList });
    // The right code is returned with its row still locked and not yet marked; verify marks it as
    // used in the same transaction.
    if (match.rows() > 0)
        return match;
    // Both expressions read the old value of attempts. A code with 3 wrong tries goes to 4 and
    // stays live; one with 4 goes to 5, and 5 >= 5 exhausts it.
    call.tx.q("UPDATE kp_auth.one_time_tokens SET attempts = attempts + 1,"
              " exhausted = attempts + 1 >= $3::int"
              " WHERE recipient = $1 AND kind = ANY ($2::text[]) AND used_at IS NULL"
              " AND NOT exhausted AND expires_at > now()",
        { param(recipient), kindList, QByteArray::number(triesPerCode) });
    noteFailure(call.tx, "code_failure", recipient);
    // After this commit the Tx has no open transaction, so the caller may do nothing further with
    // it but refuse, which it does because the returned result has no rows.
    call.tx.commit();
    return match;
}

// Takes either the token of an e-mailed link or a code with its recipient, finds the live row,
// marks it as used and opens a session. Every path that finds nothing ends in invalidCode().
HttpReply verify(Call &call)
{
    const QString type = call.body.value(QStringLiteral("type")).toString();
    const QStringList kinds = kindsFor(type);
    if (kinds.isEmpty())
        refuse(400, QStringLiteral("validation_failed"),
            QStringLiteral("Verify requires a verification type"));
    // "token_hash" carries the token of an e-mailed link; only its digest is stored, so the
    // stored value alone never verifies anything.
    const QString tokenHash = call.body.value(QStringLiteral("token_hash")).toString();
    const QString code = call.body.value(QStringLiteral("token")).toString().trimmed();
    PgResult r;
    if (!tokenHash.isEmpty()) {
        // A link token is long and random and names its row by itself, so no recipient is needed
        // and no tries are counted. The lock lets one of two simultaneous calls win; the other
        // finds used_at set.
        r = call.tx.q("SELECT id, kind, recipient, user_id::text FROM kp_auth.one_time_tokens"
                      " WHERE link_hash = $1 AND kind = ANY ($2::text[]) AND used_at IS NULL"
                      " AND NOT exhausted AND expires_at > now() FOR UPDATE",
            { sha256Hex(tokenHash.toUtf8()), "{" + kinds.join(QLatin1Char(',')).toUtf8() + "}" });
    } else {
        const bool sms = type == QStringLiteral("sms") || type == QStringLiteral("phone_change");
        const QString recipient = sms ? phoneFrom(call.body) : emailFrom(call.body);
        // Answered like a wrong code instead of being reported as missing input, and before the
        // limits are touched.
        if (recipient.isEmpty() || code.isEmpty())
            invalidCode();
        r = liveCodeMatching(call, kinds, recipient, code);
    }
    if (r.rows() == 0)
        invalidCode();
    call.tx.q(
        "UPDATE kp_auth.one_time_tokens SET used_at = now() WHERE id = $1", { r.value(0, 0) });
    // Goes by the kind, user and recipient in the stored row, not by what the caller sent: a
    // request of type "email" may have matched a "signup" or a "magiclink" code.
    const QJsonObject session = confirm(call, r.text(0, 1), r.text(0, 3), r.text(0, 2));
    call.tx.commit();
    return jsonReply(200, session);
}

/// The link of an e-mail, opened in a browser: the code is used and the browser is sent back
/// to the app, with a sign-in code for the exchange when the flow started with a challenge, or
/// with the session in the fragment otherwise.
HttpReply verifyLink(Call &call)
{
    const QString type = queryValue(call.request, QStringLiteral("type"));
    const QString token = queryValue(call.request, QStringLiteral("token"));
    // The address arrives in a link anyone could have edited, so it is held against the allowed
    // prefixes again even though issueCode did so when writing the mail.
    const QString target
        = call.settings.redirect(queryValue(call.request, QStringLiteral("redirect_to")));
    const QStringList kinds = kindsFor(type);
    PgResult r;
    // Without a known type or a token no query is made and r stays empty, which the next condition
    // has to catch before any row is read.
    if (!kinds.isEmpty() && !token.isEmpty())
        r = call.tx.q(
            "SELECT id, kind, recipient, user_id::text, coalesce(flow_id::text, '')"
            " FROM kp_auth.one_time_tokens WHERE link_hash = $1 AND kind = ANY ($2::text[])"
            " AND used_at IS NULL AND NOT exhausted AND expires_at > now() FOR UPDATE",
            { sha256Hex(token.toUtf8()), "{" + kinds.join(QLatin1Char(',')).toUtf8() + "}" });
    // The reader is a browser and not the app, so the failure travels as a redirect with the error
    // in the fragment. Nothing was changed, and returning without a commit is enough.
    if (kinds.isEmpty() || token.isEmpty() || r.rows() == 0)
        return redirectReply(target
            + QStringLiteral("#error=access_denied&error_code=otp_expired&error_description=")
            + QString::fromLatin1(
                QUrl::toPercentEncoding(QStringLiteral("Email link is invalid or has expired"))));
    call.tx.q(
        "UPDATE kp_auth.one_time_tokens SET used_at = now() WHERE id = $1", { r.value(0, 0) });
    const QString kind = r.text(0, 1);
    const QString flowId = r.text(0, 4);
    // Started with a challenge: no session is opened here. The address is confirmed, and the
    // client has to collect the session through codeExchangeGrant with its verifier.
    if (!flowId.isEmpty()) {
        // The address is confirmed only while it is still the one the link was sent to; if the
        // account has changed it since, the update touches no row.
        call.tx.q(
            "UPDATE kp_auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now())"
            " WHERE id = $1::uuid AND email = $2",
            { param(r.text(0, 3)), param(r.text(0, 2)) });
        // The plain code goes into the redirect and its digest into the flow, which until now had
        // none and could not be exchanged.
        const QString authCode = randomToken(24);
        call.tx.q("UPDATE kp_auth.flow_states SET auth_code_hash = $2 WHERE id = $1::uuid",
            { param(flowId), sha256Hex(authCode.toLatin1()) });
        call.tx.commit();
        // A target that already has a query is extended with "&": one ending in "?dil=tr" gets
        // "&code=...", one without a query gets "?code=...".
        return redirectReply(target + (target.contains(QLatin1Char('?')) ? u'&' : u'?')
            + QStringLiteral("code=") + authCode);
    }
    // No challenge: the session is opened at once and its tokens go into the fragment, which
    // browsers do not send to the server of the target page.
    const QJsonObject session = confirm(call, kind, r.text(0, 3), r.text(0, 2));
    call.tx.commit();
    QUrlQuery fragment;
    // Some of these values are numbers in the reply, so they pass through QVariant;
    // QJsonValue::toString() would give an empty text for them.
    for (const char *key :
        { "access_token", "expires_at", "expires_in", "refresh_token", "token_type" })
        fragment.addQueryItem(
            QLatin1String(key), session.value(QLatin1String(key)).toVariant().toString());
    fragment.addQueryItem(QStringLiteral("type"), type);
    return redirectReply(target + QLatin1Char('#') + fragment.toString(QUrl::FullyEncoded));
}

// Sends a fresh code for something that is still pending. Each type has its own test for that, and
// if it fails user stays empty and the reply is the one a caller would get for nothing sent.
HttpReply resend(Call &call)
{
    const QString type = call.body.value(QStringLiteral("type")).toString();
    const bool sms = type == QStringLiteral("sms") || type == QStringLiteral("phone_change");
    if (!sms && type != QStringLiteral("signup") && type != QStringLiteral("email_change"))
        refuse(400, QStringLiteral("validation_failed"),
            QStringLiteral("Missing one of these types: signup, email_change, sms, phone_change"));
    const QString recipient = sms ? phoneFrom(call.body) : emailFrom(call.body);
    if (recipient.isEmpty())
        refuse(400, QStringLiteral("validation_failed"),
            sms ? QStringLiteral("Phone number is required") : QStringLiteral("Email is required"));
    // Counted whether or not a message follows, and before the account is looked up, so the limit
    // does not depend on what is found.
    limitSends(call.tx, call.settings, call.request, sms, recipient);
    // Only what is waiting is sent again; the answer is the same either way, so it does not tell
    // which accounts exist.
    std::optional<User> user;
    if (type == QStringLiteral("signup")) {
        user = userByEmail(call.tx, recipient);
        // A confirmed address has no sign-up left to finish, so it is treated as if it were
        // unknown.
        if (user && user->emailConfirmed)
            user.reset();
    } else if (type == QStringLiteral("sms")) {
        user = userByPhone(call.tx, recipient);
        // For a number that is already confirmed, "sms" means a sign-in begun with otp. It is
        // repeated only while such a code is unused and unexpired, so resend cannot start a
        // sign-in by itself.
        if (user && user->phoneConfirmed) {
            const PgResult live
                = call.tx.q("SELECT 1 FROM kp_auth.one_time_tokens WHERE kind = 'sms'"
                            " AND recipient = $1 AND used_at IS NULL"
                            " AND expires_at > now()",
                    { param(recipient) });
            if (live.rows() == 0)
                user.reset();
        }
    } else if (type == QStringLiteral("phone_change")) {
        // The new number is kept in phone_change and not in phone until it is proven, so that is
        // the column to search; the e-mail branch below does the same.
        user = readUser(call.tx, "u.phone_change = $1", { param(recipient) });
    } else {
        user = readUser(call.tx, "u.email_change = $1", { param(recipient) });
    }
    QJsonObject out;
    if (user) {
        // issueCode retires the previous code, so only the newest message works. No flow is passed
        // on, and the link of a repeated e-mail therefore returns the session in the fragment.
        const Issued issued = issueCode(call.tx, call.settings, type, recipient, user->id,
            call.baseUrl, queryValue(call.request, QStringLiteral("redirect_to")));
        if (sms)
            out.insert(QStringLiteral("message_id"), QString::number(issued.outboxId));
    }
    call.tx.commit();
    return jsonReply(200, out);
}

// Sends a recovery code and link to a known address and answers {} either way. Redeeming it opens
// a session, in which the user then sets a new password through updateUser.
HttpReply recover(Call &call)
{
    const QString email = emailFrom(call.body);
    if (email.isEmpty())
        refuse(400, QStringLiteral("validation_failed"),
            QStringLiteral("Password recovery requires an email"));
    limitSends(call.tx, call.settings, call.request, false, email);
    const auto user = userByEmail(call.tx, email, true);
    if (user) {
        const QString flowId = flowFrom(call, user->id, QStringLiteral("recovery"));
        issueCode(call.tx, call.settings, QStringLiteral("recovery"), email, user->id, call.baseUrl,
            queryValue(call.request, QStringLiteral("redirect_to")), flowId);
        call.tx.q("UPDATE kp_auth.users SET recovery_sent_at = now() WHERE id = $1::uuid",
            { param(user->id) });
    }
    // Needed for an unknown address too: the request was counted by limitSends, and without the
    // commit that count would be lost.
    call.tx.commit();
    return jsonReply(200, {});
}

// Applies any mix of password, metadata, phone number and e-mail address in one transaction, so a
// refusal of one part undoes the parts before it. Password and metadata change at once; a new
// number or address only waits in phone_change or email_change until its code is confirmed.
HttpReply updateUser(Call &call, const SessionCaller &caller)
{
    // Locked, so that two changes to one account run one after the other and the checks below hold
    // until the commit.
    auto user = userById(call.tx, caller.userId, true);
    const QJsonObject &b = call.body;
    if (b.contains(QStringLiteral("password"))) {
        const QString password = b.value(QStringLiteral("password")).toString();
        checkNewPassword(password);
        // An account that never had a password has an empty hash and matches nothing, so its first
        // password is accepted.
        if (passwordMatches(call.tx, password, user->passwordHash))
            refuse(422, QStringLiteral("same_password"),
                QStringLiteral("New password should be different from the old password."));
        call.tx.q("UPDATE kp_auth.users SET encrypted_password = kp_auth.hash_password($2),"
                  " updated_at = now() WHERE id = $1::uuid",
            { param(user->id), param(password) });
    }
    if (b.contains(QStringLiteral("data")))
        call.tx.q("UPDATE kp_auth.users SET user_metadata = user_metadata || $2::jsonb,"
                  " updated_at = now() WHERE id = $1::uuid",
            { param(user->id),
                QJsonDocument(b.value(QStringLiteral("data")).toObject())
                    .toJson(QJsonDocument::Compact) });
    const QString phone = phoneFrom(b);
    // Sending the account's own confirmed number again does nothing. Its own number while
    // unconfirmed does go on, so that a code can prove it.
    if (!phone.isEmpty() && !(phone == user->phone && user->phoneConfirmed)) {
        // An early check that spares the user a code for a number already in use; confirm repeats
        // it, because the number can be taken in the meantime.
        if (call.tx
                .q("SELECT 1 FROM kp_auth.users WHERE phone = $1 AND id <> $2::uuid",
                    { param(phone), param(user->id) })
                .rows()
            > 0)
            refuse(422, QStringLiteral("phone_exists"),
                QStringLiteral("A user with this phone number has already been registered"));
        if (!call.settings.flag("sms_enabled"))
            refuse(400, QStringLiteral("phone_provider_disabled"),
                QStringLiteral("Unsupported phone provider"));
        limitSends(call.tx, call.settings, call.request, true, phone);
        // The old number stays valid for signing in until the code sent below is confirmed.
        call.tx.q("UPDATE kp_auth.users SET phone_change = $2, phone_change_sent_at = now(),"
                  " updated_at = now() WHERE id = $1::uuid",
            { param(user->id), param(phone) });
        issueCode(
            call.tx, call.settings, QStringLiteral("phone_change"), phone, user->id, call.baseUrl);
    }
    const QString email = emailFrom(b);
    if (!email.isEmpty() && email != user->email) {
        if (call.tx
                .q("SELECT 1 FROM kp_auth.users WHERE email = $1 AND id <> $2::uuid",
                    { param(email), param(user->id) })
                .rows()
            > 0)
            refuse(422, QStringLiteral("email_exists"),
                QStringLiteral("A user with this email address has already been registered"));
        // Number and address are limited separately, so a request that changes both counts as two
        // sends for the client.
        limitSends(call.tx, call.settings, call.request, false, email);
        call.tx.q("UPDATE kp_auth.users SET email_change = $2, email_change_sent_at = now(),"
                  " updated_at = now() WHERE id = $1::uuid",
            { param(user->id), param(email) });
        issueCode(call.tx, call.settings, QStringLiteral("email_change"), email, user->id,
            call.baseUrl, queryValue(call.request, QStringLiteral("redirect_to")));
    }
    // Read after all updates, so the reply includes the pending changes; the copy from the start
    // is out of date by now.
    user = userById(call.tx, caller.userId);
    call.tx.commit();
    return jsonReply(200, user->json);
}

// Ends sessions by deleting their rows. requireSession looks for the row on each call, so an
// access token of an ended session is refused by these routes before it expires, and refreshGrant
// joins the row, so its refresh tokens stop working too.
HttpReply logout(Call &call, const SessionCaller &caller, const QString &scope)
{
    // Whatever is not "local" or "others" ends all sessions of the user; answer lets no scope
    // through but these two and "global".
    if (scope == QStringLiteral("local"))
        call.tx.q("DELETE FROM kp_auth.sessions WHERE id = $1::uuid", { param(caller.sessionId) });
    else if (scope == QStringLiteral("others"))
        call.tx.q("DELETE FROM kp_auth.sessions WHERE user_id = $1::uuid AND id <> $2::uuid",
            { param(caller.userId), param(caller.sessionId) });
    else
        call.tx.q(
            "DELETE FROM kp_auth.sessions WHERE user_id = $1::uuid", { param(caller.userId) });
    call.tx.commit();
    HttpReply r;
    r.status = 204;
    // 204 has no body, so the content type is removed as well.
    r.contentType.clear();
    return r;
}

// Tells the client no more than whether the database could not be reached (class 08, answered 503)
// or something else failed (500). The SQLSTATE and the message go to the server's log.
HttpReply failureReply(const PgError &e)
{
    const bool unreachable = e.sqlState.startsWith(QStringLiteral("08"));
    HttpReply r = jsonReply(unreachable ? 503 : 500,
        QJsonObject { { QStringLiteral("code"), unreachable ? 503 : 500 },
            { QStringLiteral("error_code"), QStringLiteral("unexpected_failure") },
            { QStringLiteral("msg"),
                unreachable ? QStringLiteral("The database is not reachable")
                            : QStringLiteral("Unexpected failure, please check server logs") } });
    qWarning("kalvoren-backend auth: %s %s", qPrintable(e.sqlState), qPrintable(e.message));
    return r;
}

} // namespace

// The error format of this version: {"code": "<error code>", "msg": ...}; before it,
// {"code": <status>, "error_code": ..., "msg": ...}.
constexpr char kApiVersion[] = "2024-01-01";

// Writes the error in the form the client asks for by its version header; a client that sends none
// gets the older one, where "code" is the numeric status. Members of extra, such as the reasons
// for a weak password, are kept in both forms.
HttpReply AuthError::reply(const HttpRequest &request) const
{
    QJsonObject body = extra;
    const QByteArray version = request.header("x-supabase-api-version");
    // Versions are dates written year first, so comparing the bytes compares the dates:
    // "2024-06-01" counts as newer than "2024-01-01", "2023-12-31" as older.
    if (!version.isEmpty() && version >= kApiVersion) {
        body.insert(QStringLiteral("code"), code);
        body.insert(QStringLiteral("message"), message);
        body.insert(QStringLiteral("msg"), message);
    } else {
        body.insert(QStringLiteral("code"), status);
        body.insert(QStringLiteral("error_code"), code);
        body.insert(QStringLiteral("msg"), message);
    }
    HttpReply r = jsonReply(status, body);
    if (retryAfter > 0)
        r.headers.append({ "Retry-After", QByteArray::number(retryAfter) });
    return r;
}

// Requires a key signed by this server with the role "anon" or "authenticated"; returns nullopt
// when it is accepted. Without an "apikey" header the bearer token is taken as the key, so a
// signed-in client may send its access token alone.
std::optional<AuthError> AuthApi::checkApiKey(const HttpRequest &request) const
{
    QByteArray key = request.header("apikey").trimmed();
    if (key.isEmpty())
        key = bearerOf(request);
    if (key.isEmpty())
        return AuthError { 401, QStringLiteral("no_api_key"),
            QStringLiteral("No API key found in request"), {} };
    const auto verified = m_keys.verify(key, QDateTime::currentSecsSinceEpoch());
    const QString role = verified.claims.value(QStringLiteral("role")).toString();
    if (verified.check != TokenKeys::Check::ok
        || (role != QStringLiteral("anon") && role != QStringLiteral("authenticated")))
        return AuthError { 401, QStringLiteral("invalid_api_key"),
            QStringLiteral("Invalid API key"), {} };
    return std::nullopt;
}

// Finds the signed-in user behind the bearer token. On failure it returns nullopt with *error
// filled in, so error must not be null. The signature alone is not enough: the user and the
// session have to exist in the database as well.
std::optional<SessionCaller> AuthApi::requireSession(
    PgConnection &c, const HttpRequest &request, AuthError *error) const
{
    const QByteArray token = bearerOf(request);
    if (token.isEmpty()) {
        *error = { 401, QStringLiteral("no_authorization"),
            QStringLiteral("This endpoint requires a valid Bearer token"), {} };
        return std::nullopt;
    }
    const auto verified = m_keys.verify(token, QDateTime::currentSecsSinceEpoch());
    switch (verified.check) {
    case TokenKeys::Check::ok:
        break;
    // An expired token gets its own message, unlike the other failures, so that the client can
    // tell it needs a refresh.
    case TokenKeys::Check::expired:
        *error = { 403, QStringLiteral("bad_jwt"),
            QStringLiteral("invalid JWT: unable to parse or verify signature, token has invalid "
                           "claims: token is expired"),
            {} };
        return std::nullopt;
    case TokenKeys::Check::badSignature:
    case TokenKeys::Check::malformed:
    case TokenKeys::Check::wrongAudience:
        *error = { 403, QStringLiteral("bad_jwt"),
            QStringLiteral(
                "invalid JWT: unable to parse or verify signature, signature is invalid"),
            {} };
        return std::nullopt;
    }
    SessionCaller caller;
    caller.claims = verified.claims;
    caller.userId = verified.claims.value(QStringLiteral("sub")).toString();
    caller.sessionId = verified.claims.value(QStringLiteral("session_id")).toString();
    // An "anon" key is signed with the same keys and would pass the check above; its role keeps it
    // from standing for a user.
    if (caller.userId.isEmpty()
        || verified.claims.value(QStringLiteral("role")).toString()
            != QStringLiteral("authenticated")) {
        *error = { 403, QStringLiteral("bad_jwt"),
            QStringLiteral("invalid claim: missing sub claim"), {} };
        return std::nullopt;
    }
    PgError e;
    if (!c.ensureAlive()) {
        *error = { 503, QStringLiteral("unexpected_failure"),
            QStringLiteral("The database is not reachable"), {} };
        return std::nullopt;
    }
    // Ids that are not uuids are compared as text, so a forged shape finds nothing.
    const auto r = c.exec("SELECT EXISTS (SELECT 1 FROM kp_auth.users WHERE id::text = $1),"
                          " EXISTS (SELECT 1 FROM kp_auth.sessions"
                          "          WHERE id::text = $2 AND user_id::text = $1)",
        { caller.userId.toUtf8(), caller.sessionId.toUtf8() }, &e);
    if (!r) {
        *error = { 500, QStringLiteral("unexpected_failure"), e.message, {} };
        return std::nullopt;
    }
    // The two EXISTS answers are kept apart because a deleted account and an ended session are
    // different errors. answer relies on "session_not_found" to recognise a logout that has
    // already happened.
    if (r->value(0, 0) != "t") {
        *error = { 403, QStringLiteral("user_not_found"),
            QStringLiteral("User from sub claim in JWT does not exist"), {} };
        return std::nullopt;
    }
    // The query ties the session to the user in the token, so the id of someone else's session
    // counts as not found.
    if (r->value(0, 1) != "t") {
        *error = { 403, QStringLiteral("session_not_found"),
            QStringLiteral("Session from session_id claim in JWT does not exist"), {} };
        return std::nullopt;
    }
    return caller;
}

HttpReply AuthApi::handle(
    PgConnection &c, const HttpRequest &request, const QString &route, const QString &baseUrl) const
{
    HttpReply reply = answer(c, request, route, baseUrl);
    // Added to each reply of answer, errors included, so that the client knows which error format
    // this server speaks.
    reply.headers.append({ "X-Supabase-Api-Version", QByteArray(kApiVersion) });
    return reply;
}

// Checks the key, then runs the request in a loop: each attempt parses the body, checks the
// session and opens its own Tx, so nothing of a failed attempt is carried over. Routes are told
// apart by name and method, and what matches none ends in 404.
HttpReply AuthApi::answer(
    PgConnection &c, const HttpRequest &request, const QString &route, const QString &baseUrl) const
{
    const QByteArray &m = request.method;
    // The e-mailed link is opened by a browser, which carries no key.
    const bool link = route == QStringLiteral("verify") && m == "GET";
    if (route == QStringLiteral("health") && m == "GET")
        return jsonReply(200,
            QJsonObject { { QStringLiteral("name"), QStringLiteral("kalvoren-auth") },
                { QStringLiteral("description"),
                    QStringLiteral("The sign-in service of the Kalvoren Plus backend") } });
    // "health" is answered before this line and needs neither key nor database.
    if (!link)
        if (const auto refused = checkApiKey(request))
            return refused->reply(request);
    // Concurrent requests on one account (two refreshes with one token, a code tried from
    // two places) can meet in a deadlock or a serialisation failure; PostgreSQL has rolled
    // the whole transaction back by then, so the request is simply run again.
    for (int attempt = 0;; ++attempt)
        try {
            // Inside the try, because parseBody refuses by throwing. Other methods get an empty
            // body, so whatever they sent is ignored.
            QJsonObject body = m == "POST" || m == "PUT" ? parseBody(request) : QJsonObject();
            std::optional<SessionCaller> caller;
            const bool needsSession
                = route == QStringLiteral("user") || route == QStringLiteral("logout");
            if (needsSession) {
                AuthError error;
                caller = requireSession(c, request, &error);
                // Signing out on this device twice, or after the session was ended elsewhere, has
                // reached its goal already, so it answers 204 like a first logout and the app can
                // clear its own state.
                const bool idempotentLogout = route == QStringLiteral("logout")
                    && queryValue(request, QStringLiteral("scope")) == QStringLiteral("local")
                    && error.code == QStringLiteral("session_not_found");
                if (!caller && idempotentLogout) {
                    HttpReply r;
                    r.status = 204;
                    r.contentType.clear();
                    return r;
                }
                if (!caller)
                    return error.reply(request);
            }
            // Declared inside the try block, so that its destructor has sent the ROLLBACK before a
            // handler below runs and before the loop begins the next attempt.
            Tx tx(c);
            const Settings settings = Settings::load(tx);
            Call call { tx, settings, m_keys, request, body, baseUrl };
            // This route and GET "user" only read, so they return without a commit and let the Tx
            // roll back.
            if (route == QStringLiteral("settings") && m == "GET")
                return jsonReply(200,
                    QJsonObject {
                        { QStringLiteral("external"),
                            QJsonObject { { QStringLiteral("email"), true },
                                { QStringLiteral("phone"), settings.flag("sms_enabled") } } },
                        { QStringLiteral("disable_signup"), settings.flag("disable_signup") },
                        { QStringLiteral("mailer_autoconfirm"),
                            settings.flag("mailer_autoconfirm") },
                        { QStringLiteral("phone_autoconfirm"), settings.flag("phone_autoconfirm") },
                        { QStringLiteral("sms_provider"), QStringLiteral("outbox") } });
            if (route == QStringLiteral("signup") && m == "POST")
                return signUp(call);
            if (route == QStringLiteral("token") && m == "POST") {
                const QString grant = queryValue(request, QStringLiteral("grant_type"));
                if (grant == QStringLiteral("password"))
                    return passwordGrant(call);
                if (grant == QStringLiteral("refresh_token"))
                    return refreshGrant(call);
                if (grant == QStringLiteral("pkce"))
                    return codeExchangeGrant(call);
                refuse(400, QStringLiteral("validation_failed"),
                    QStringLiteral("unsupported_grant_type"));
            }
            if (route == QStringLiteral("otp") && m == "POST")
                return otp(call);
            if (route == QStringLiteral("verify") && m == "POST")
                return verify(call);
            if (link)
                return verifyLink(call);
            if (route == QStringLiteral("resend") && m == "POST")
                return resend(call);
            if (route == QStringLiteral("recover") && m == "POST")
                return recover(call);
            if (route == QStringLiteral("user") && m == "GET")
                return jsonReply(200, userById(tx, caller->userId)->json);
            if (route == QStringLiteral("user") && m == "PUT")
                return updateUser(call, *caller);
            if (route == QStringLiteral("logout") && m == "POST") {
                // No scope means "global": a plain logout ends the user's sessions on all devices.
                const QString scope = queryValue(request, QStringLiteral("scope")).isEmpty()
                    ? QStringLiteral("global")
                    : queryValue(request, QStringLiteral("scope"));
                if (scope != QStringLiteral("global") && scope != QStringLiteral("local")
                    && scope != QStringLiteral("others"))
                    refuse(400, QStringLiteral("validation_failed"),
                        QStringLiteral("Unsupported logout scope \"%1\"").arg(scope));
                return logout(call, *caller, scope);
            }
            return AuthError {
                404, QStringLiteral("not_found"), QStringLiteral("Not found"), {}
            }.reply(request);
        } catch (const Refusal &r) {
            // Not run again: a refusal is the answer, and another attempt could count the same
            // request against a limit twice.
            return r.error.reply(request);
        } catch (const DbFailure &f) {
            // attempt runs from 0 to 4, which makes five attempts at most; the fifth failure, or
            // any error that a repeat cannot cure, is answered by failureReply.
            if (isRetryable(f.error) && attempt < 4)
                continue;
            return failureReply(f.error);
        }
}

// Answers the outbox and the shared settings: reads or empties the one, reads or changes the
// other. Any other name gives nullopt, so that the caller can look for it elsewhere.
std::optional<HttpReply> AuthApi::control(
    PgConnection &c, const HttpRequest &request, const QString &what) const
{
    const QByteArray &m = request.method;
    if (what != QStringLiteral("outbox") && what != QStringLiteral("auth-settings"))
        return std::nullopt;
    try {
        Tx tx(c);
        if (what == QStringLiteral("outbox") && m == "GET") {
            // ?to=<address or number as stored>&after=<id>&kind=<kind>
            const QString to = queryValue(request, QStringLiteral("to"));
            const QString kind = queryValue(request, QStringLiteral("kind"));
            // Empty filters match everything, and a missing "after" reads as 0. A caller that
            // passes the last id it has seen gets only the newer messages, in the order of their
            // ids.
            const PgResult r = tx.q(
                "SELECT coalesce(json_agg(json_build_object('id', id, 'channel', channel,"
                " 'to', recipient, 'kind', kind, 'subject', subject, 'body', body, 'code', code,"
                " 'link', link, 'created_at', created_at) ORDER BY id), '[]')::text"
                " FROM kp_auth.outbox WHERE ($1 = '' OR recipient = $1) AND id > $2::bigint"
                " AND ($3 = '' OR kind = $3)",
                { param(to),
                    QByteArray::number(queryValue(request, QStringLiteral("after")).toLongLong()),
                    param(kind) });
            HttpReply reply;
            reply.body = r.value(0, 0);
            return reply;
        }
        if (what == QStringLiteral("outbox") && m == "DELETE") {
            tx.q("DELETE FROM kp_auth.outbox");
            tx.commit();
            return jsonReply(200, QJsonObject { { QStringLiteral("ok"), true } });
        }
        if (what == QStringLiteral("auth-settings") && (m == "PATCH" || m == "POST")) {
            const QJsonObject changes = parseBody(request);
            for (auto it = changes.begin(); it != changes.end(); ++it) {
                // Wrapped in an array for the same reason as in Settings::load, and unwrapped by
                // ->0 in the statement: false is sent as [false] and stored as false.
                const QByteArray value
                    = QJsonDocument(QJsonArray { it.value() }).toJson(QJsonDocument::Compact);
                const PgResult r = tx.q("UPDATE kp_auth.settings SET value = ($2::jsonb)->0"
                                        " WHERE key = $1 RETURNING key",
                    { param(it.key()), value });
                // Only existing settings can be changed. One unknown name refuses the request, and
                // the rollback undoes the settings already changed in this loop.
                if (r.rows() == 0)
                    refuse(400, QStringLiteral("validation_failed"),
                        QStringLiteral("unknown setting \"%1\"").arg(it.key()));
            }
            tx.commit();
        }
        // A change arrives here after its commit, so its reply lists the settings as they are now
        // stored.
        if (what == QStringLiteral("auth-settings") && m != "DELETE") {
            Tx read(c);
            return jsonReply(200, Settings::load(read).values);
        }
        return AuthError {
            405, QStringLiteral("not_allowed"), QStringLiteral("Method not allowed"), {}
        }.reply(request);
    } catch (const Refusal &r) {
        return r.error.reply(request);
    } catch (const DbFailure &f) {
        return failureReply(f.error);
    }
}

// Sets a new password by a code sent to the phone, in two steps named by "islem": "kod_gonder"
// sends the code, "sifre_yenile" takes it with the new password. The outcome is told in "durum".
// No session is needed, since whoever asks cannot sign in.
HttpReply AuthApi::phonePasswordReset(
    PgConnection &c, const HttpRequest &request, const QJsonObject &body) const
{
    auto answer = [](int status, const char *state, QJsonObject extra = {}) {
        extra.insert(QStringLiteral("durum"), QLatin1String(state));
        return jsonReply(status, extra);
    };
    const QString step = body.value(QStringLiteral("islem")).toString();
    const auto mobile = turkishMobile(body.value(QStringLiteral("telefon")).toString());
    if (step != QStringLiteral("kod_gonder") && step != QStringLiteral("sifre_yenile"))
        return answer(400, "gecersiz_istek");
    if (!mobile)
        return answer(400, "gecersiz_numara");
    // The same text looks up the account, names the recipient of the code and enters its digest,
    // so both steps must build it alike and in the form the users table holds.
    const QString phone = QStringLiteral("90") + *mobile;
    try {
        Tx tx(c);
        const Settings settings = Settings::load(tx);
        if (step == QStringLiteral("kod_gonder")) {
            if (!settings.flag("sms_enabled"))
                return answer(503, "sms_kapali");
            limitSends(tx, settings, request, true, phone);
            // An unknown number is answered like a known one and nothing is sent.
            if (const auto user = userByPhone(tx, phone))
                issueCode(tx, settings, QStringLiteral("phone_reset"), phone, user->id, {});
            // Commits for an unknown number as well, so that its request counts towards the
            // limits.
            tx.commit();
            return answer(200, "gonderildi");
        }
        // Asked before the code is read: once the number has had too many wrong codes, a newly
        // sent code does not help until the wait is over.
        limitCodeTries(tx, settings, phone);
        // Reads the newest code whatever its state, because the state decides the answer:
        // exhausted is told apart from expired. Older codes do not matter, as issueCode has
        // retired them. The lock holds back other tries with this code until this one is done.
        const PgResult r = tx.q(
            "SELECT id, coalesce(user_id::text, ''), code_hash, attempts, exhausted,"
            " used_at IS NOT NULL, expires_at <= now() FROM kp_auth.one_time_tokens"
            " WHERE kind = 'phone_reset' AND recipient = $1 ORDER BY id DESC LIMIT 1 FOR UPDATE",
            { param(phone) });
        if (r.rows() == 0 || r.value(0, 6) == "t" || r.text(0, 1).isEmpty())
            return answer(400, "kod_suresi_doldu");
        // Tested before the mark of use, so a code that was exhausted and later replaced or spent
        // would still be reported as too many tries.
        if (r.value(0, 4) == "t")
            return answer(429, "cok_fazla");
        if (r.value(0, 5) == "t")
            return answer(400, "kod_suresi_doldu");
        const QString code = body.value(QStringLiteral("kod")).toString().trimmed();
        if (codeDigest(QStringLiteral("phone_reset"), phone, code) != r.value(0, 2)) {
            // The row is locked, so reading the count and writing it back loses no try. With 0
            // earlier tries this makes 1 and "kalan" is 4; the fifth wrong try makes 5, exhausts
            // the code and leaves 0.
            const int tries = r.value(0, 3).toInt() + 1;
            tx.q("UPDATE kp_auth.one_time_tokens SET attempts = $2::int,"
                 " exhausted = $2::int >= $3::int WHERE id = $1",
                { r.value(0, 0), QByteArray::number(tries), QByteArray::number(triesPerCode) });
            noteFailure(tx, "code_failure", phone);
            // Keeps the try and the counted failure; returning without it would roll both back and
            // leave the code open to endless guesses.
            tx.commit();
            return answer(400, "kod_hatali",
                QJsonObject { { QStringLiteral("kalan"), qMax(0, triesPerCode - tries) } });
        }
        // The password is judged after the code, so its rules are told only to someone who has the
        // code, and a wrong code is counted whatever password came with it.
        const QString password = body.value(QStringLiteral("yeni_sifre")).toString();
        if (password.size() < 6 || password.toUtf8().size() > 72)
            return answer(400, "sifre_gecersiz"); // the code stays good for another password
        const QString userId = r.text(0, 1);
        tx.q("UPDATE kp_auth.one_time_tokens SET used_at = now() WHERE id = $1", { r.value(0, 0) });
        // The number received the code, so it is confirmed; every device signs in again.
        tx.q("UPDATE kp_auth.users SET encrypted_password = kp_auth.hash_password($2),"
             " phone_confirmed_at = coalesce(phone_confirmed_at, now()), updated_at = now()"
             " WHERE id = $1::uuid",
            { param(userId), param(password) });
        // Deleting the sessions also makes their refresh tokens useless, so a device that was
        // signed in with the old password cannot renew its access.
        tx.q("DELETE FROM kp_auth.sessions WHERE user_id = $1::uuid", { param(userId) });
        tx.commit();
        return answer(200, "tamam");
    } catch (const Refusal &r) {
        // The limits throw the same Refusal as on the other routes; here it is translated into the
        // "durum" form the app reads on this one.
        if (r.error.status == 429)
            return answer(429, "cok_fazla");
        return answer(400, "gecersiz_istek");
    } catch (const DbFailure &f) {
        // No "durum": the app shows its connection message.
        return failureReply(f.error);
    }
}

// Leaves the deletion to a database function, run in one transaction, so an account is removed as
// a whole or not at all. The caller must come from requireSession, which makes the id that of the
// signed-in user.
HttpReply AuthApi::deleteAccount(PgConnection &c, const SessionCaller &caller) const
{
    try {
        Tx tx(c);
        const PgResult r
            = tx.q("SELECT kp_auth.delete_account($1::uuid)", { param(caller.userId) });
        tx.commit();
        // Anything but "t" means the function found no account to delete, for instance because
        // another device deleted it a moment earlier.
        if (r.value(0, 0) != "t")
            return jsonReply(
                404, QJsonObject { { QStringLiteral("error"), QStringLiteral("User not found") } });
        return jsonReply(200, QJsonObject { { QStringLiteral("success"), true } });
    } catch (const DbFailure &f) {
        return failureReply(f.error);
    }
}

} // namespace kpb
