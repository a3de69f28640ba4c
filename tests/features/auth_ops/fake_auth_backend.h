/*
 * Lets sign-in, sign-up, code and password flows run in tests without a network, as a
 * BackendClient whose answers follow from a few public fields. An auth call first notes its kind
 * in requests, then gives up if offline is set, and only after that looks at accounts or session.
 * Password sign-in, sign-up with autoconfirm and a confirmed sign-in code end in startSession,
 * which copies the account's user into session and then emits authStateChanged. Because session is
 * a copy, later changes to an account do not show in it.
 */
#pragma once

// A backend whose auth service keeps accounts in memory and answers as the real one does
// (its texts, codes and statuses), counting every request by kind. What was sent is checked
// but never stored, so a test can also show that nothing secret is kept.

#include "backend_client/backend_client.h"

#include <QHash>
#include <QStringList>

namespace kp::test {

class FakeAuthBackend : public BackendClient
{
public:
    // The one code verifyOtp accepts, for any address or number. sendOtp neither makes nor stores
    // a code.
    static inline const QString kCode = QStringLiteral("482913");

    struct Account
    {
        QString password;
        BackendSession user;
        // Kept apart from user.phoneConfirmedAt: an account confirmed by e-mail can carry a number
        // that is not confirmed yet, and signing in with that number is then refused.
        bool confirmed = true;
    };

    /// Turns every call into a request that got no answer.
    bool offline = false;
    /// New accounts start a session at once (no confirmation step).
    bool autoconfirm = false;
    /// Requests by kind ("token", "signup", "otp", "verify", "resend", "user", "recover",
    /// "logout"), in order.
    QStringList requests;
    /// Accounts by e-mail or by number ("+90..." as sent).
    QHash<QString, Account> accounts;
    // Empty while signed out. A test may set it directly to start signed in, but then no
    // authStateChanged is emitted.
    std::optional<BackendSession> session;

    // A key that starts with "+" makes a phone account, any other an e-mail account. An existing
    // key is overwritten. Use the returned reference before the next account is added, since a
    // growing QHash may move its entries.
    BackendSession &addAccount(const QString &key, const QString &password, bool confirmed = true)
    {
        Account a;
        a.password = password;
        a.confirmed = confirmed;
        // The first account becomes user-1, the second user-2. updateUser finds the account by
        // this id, so it has to differ between accounts.
        a.user.userId = QStringLiteral("user-%1").arg(accounts.size() + 1);
        if (key.startsWith(QLatin1Char('+'))) {
            // Stored without the plus: the key "+905321234567" gives the phone "905321234567".
            // find puts the plus back when it compares.
            a.user.phone = key.mid(1);
            if (confirmed)
                a.user.phoneConfirmedAt = QDateTime::currentDateTimeUtc();
        } else
            a.user.email = key;
        a.user.accessToken = QStringLiteral("access-") + a.user.userId;
        accounts.insert(key, a);
        // insert stored a copy, so the reference has to come from the table and not from the local
        // a.
        return accounts[key].user;
    }
    int count(const QString &kind) const { return int(requests.count(kind)); }

    bool isConfigured() const override { return true; }
    std::optional<BackendSession> currentSession() const override { return session; }
    QCoro::Task<Result<QJsonValue>> rpc(QString, QJsonObject) override
    {
        co_return Failure(AppFailure(QStringLiteral("no procedures here")));
    }

    QCoro::Task<Result<BackendSession>> signInWithPassword(
        AuthIdentity who, QString password) override
    {
        requests << QStringLiteral("token");
        if (offline)
            co_return Failure(noAnswer());
        Account *account = find(keyOf(who));
        // An unknown account and a wrong password get the same answer, and both are decided before
        // confirmation is looked at.
        if (!account || account->password != password)
            co_return Failure(
                refusal(400, "invalid_credentials", QStringLiteral("Invalid login credentials")));
        // A number signs in only once it is confirmed, whatever else the account has.
        if (!who.phone.isEmpty() && !account->user.phoneConfirmedAt)
            co_return Failure(
                refusal(400, "phone_not_confirmed", QStringLiteral("Phone not confirmed")));
        if (!account->confirmed)
            co_return Failure(
                refusal(400, who.email.isEmpty() ? "phone_not_confirmed" : "email_not_confirmed",
                    who.email.isEmpty() ? QStringLiteral("Phone not confirmed")
                                        : QStringLiteral("Email not confirmed")));
        startSession(account->user);
        co_return Success(*session);
    }
    QCoro::Task<Result<>> signOut(SignOutScope scope) override
    {
        requests << QStringLiteral("logout");
        if (offline)
            co_return Failure(noAnswer());
        // Signing out the others keeps this session. Without a session the call still succeeds but
        // emits nothing, and offline leaves the session in place.
        if (scope != SignOutScope::others && session) {
            session.reset();
            emit authStateChanged(AuthEvent::signedOut, std::nullopt);
        }
        co_return Success();
    }
    QCoro::Task<Result<std::optional<BackendSession>>> signUp(
        AuthIdentity who, QString password, QJsonObject) override
    {
        requests << QStringLiteral("signup");
        if (offline)
            co_return Failure(noAnswer());
        const QString key = keyOf(who);
        if (accounts.contains(key))
            co_return Failure(
                refusal(422, "user_already_exists", QStringLiteral("User already registered")));
        // autoconfirm is handed on as confirmed, so for a number it also decides whether
        // phoneConfirmedAt is set. Without it the caller gets a success with no session, and
        // verifyOtp has to confirm the account first.
        BackendSession &user = addAccount(key, password, autoconfirm);
        if (!autoconfirm)
            co_return Success(std::optional<BackendSession>());
        startSession(user);
        co_return Success(session);
    }
    QCoro::Task<Result<>> sendOtp(AuthIdentity who, bool createUser) override
    {
        requests << QStringLiteral("otp");
        if (offline)
            co_return Failure(noAnswer());
        const QString key = keyOf(who);
        // find, unlike a plain key lookup, also accepts a number carried by an e-mail account, so
        // no second account is made for it.
        if (!find(key)) {
            if (!createUser)
                co_return Failure(
                    refusal(422, "otp_disabled", QStringLiteral("Signups not allowed for otp")));
            addAccount(key, QString(), false);
        }
        co_return Success();
    }
    QCoro::Task<Result<BackendSession>> verifyOtp(
        AuthIdentity who, QString code, QString type) override
    {
        requests << QStringLiteral("verify");
        lastOtpType = type;
        if (offline)
            co_return Failure(noAnswer());
        Account *account = find(keyOf(who));
        // A phone_change may name a number that no account has yet, so a missing account is not
        // refused for that type.
        if (code != kCode || (!account && type != QLatin1String("phone_change")))
            co_return Failure(
                refusal(403, "otp_expired", QStringLiteral("Token has expired or is invalid")));
        if (type == QLatin1String("phone_change") && session) {
            // Only the session's copy gets the new number; the stored account keeps its own, and
            // no signal is emitted.
            session->phone = who.phone.mid(1);
            session->phoneConfirmedAt = QDateTime::currentDateTimeUtc();
            co_return Success(*session);
        }
        // Both marks are set before startSession, because it copies the user: a date set
        // afterwards would be missing from the session.
        account->confirmed = true;
        if (!who.phone.isEmpty())
            account->user.phoneConfirmedAt = QDateTime::currentDateTimeUtc();
        startSession(account->user);
        co_return Success(*session);
    }
    QCoro::Task<Result<>> resend(AuthIdentity, QString) override
    {
        requests << QStringLiteral("resend");
        if (offline)
            co_return Failure(noAnswer());
        co_return Success();
    }
    QCoro::Task<Result<BackendSession>> updateUser(QJsonObject attributes) override
    {
        requests << QStringLiteral("user");
        if (offline)
            co_return Failure(noAnswer());
        if (!session)
            co_return Failure(AuthFailure(
                QStringLiteral("Oturum bulunamadı"), QStringLiteral("session_missing")));
        for (Account &a : accounts) {
            if (a.user.userId != session->userId)
                continue;
            if (attributes.contains(QStringLiteral("password"))) {
                const QString wanted = attributes.value(QStringLiteral("password")).toString();
                // Returns before the phone below is read, so a request with the same password and
                // a new number changes neither.
                if (wanted == a.password)
                    co_return Failure(refusal(422, "same_password",
                        QStringLiteral("New password should be different from the old password.")));
                a.password = wanted;
            }
        }
        // The number is only noted here. The session's phone changes when verifyOtp gets a
        // phone_change code.
        if (attributes.contains(QStringLiteral("phone")))
            phoneChangeTo = attributes.value(QStringLiteral("phone")).toString();
        co_return Success(*session);
    }
    QCoro::Task<Result<>> resetPasswordForEmail(QString, QString redirectTo) override
    {
        requests << QStringLiteral("recover");
        // Noted before the offline check, so a test can read it even when the request fails. The
        // address is ignored: an unknown one succeeds too.
        lastRedirect = redirectTo;
        if (offline)
            co_return Failure(noAnswer());
        co_return Success();
    }
    QCoro::Task<bool> refreshSession() override
    {
        // Counted under "refresh". Nothing in the session is renewed; the result only says whether
        // there is one and the backend can be reached.
        requests << QStringLiteral("refresh");
        co_return session.has_value() && !offline;
    }

    QString lastOtpType;
    QString lastRedirect;
    QString phoneChangeTo;

private:
    /// The account of an address or number; a number also finds an account that carries it.
    Account *find(const QString &key)
    {
        // Asked first because operator[] would add an empty account for an unknown key.
        if (accounts.contains(key))
            return &accounts[key];
        for (Account &a : accounts)
            if (!a.user.phone.isEmpty() && QLatin1Char('+') + a.user.phone == key)
                return &a;
        return nullptr;
    }
    static QString keyOf(const AuthIdentity &who)
    {
        // The e-mail wins when both are set, so such an identity is looked up under its address.
        return who.email.isEmpty() ? who.phone : who.email;
    }
    void startSession(const BackendSession &user)
    {
        // Set before the signal, so a slot that asks currentSession() already sees the new
        // session.
        session = user;
        emit authStateChanged(AuthEvent::signedIn, session);
    }
    /// A refusal as the HTTP client reports one: the backend's text and code, the status as
    /// cause.
    static AppException refusal(int status, const char *code, const QString &message)
    {
        return AuthFailure(message, QString::fromLatin1(code), status);
    }
    // An OfflineFailure where refusal gives an AuthFailure, so callers can tell no answer from a
    // no.
    static AppException noAnswer()
    {
        return OfflineFailure(QStringLiteral("İnternet bağlantısı yok"),
            QStringLiteral("network_error"), QStringLiteral("SocketException: Connection refused"));
    }
};

} // namespace kp::test
