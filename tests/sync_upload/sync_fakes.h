/*
 * Gives upload tests a client that holds just a session and an optional REST answer, and plain
 * inserts that fill the tables an upload reads. A test signs in, inserts rows with or without the
 * needs_sync mark, and then runs the code under test over both. Apart from businesses and members,
 * rows are written for the fixed user 'owner-1', the id signIn() takes by default, so another
 * signed-in user leaves the rows' user_id as it was.
 */
#pragma once

// Small stand-ins for the upload tests: a backend client whose session the test sets, and rows
// written straight into a test ledger.

#include "backend_client/backend_client.h"
#include "support/test_ledger.h"

#include <QString>

#include <functional>

namespace kp::test {

/// A backend client (no meta-object of its own) with a session the test sets; nothing else.
class SessionBackend : public BackendClient
{
public:
    bool isConfigured() const override { return true; }
    std::optional<BackendSession> currentSession() const override
    {
        // Counted on signed-out reads too; signIn() and signOut() leave the count alone.
        ++sessionReads;
        return session;
    }
    QCoro::Task<Result<QJsonValue>> rpc(QString name, QJsonObject) override
    {
        // The failure carries the procedure's name, so an unexpected call can be told from its
        // message.
        co_return Failure(RemoteFailure(QStringLiteral("no procedure ") + name));
    }
    /// Answers REST calls through restAnswer when one is set; else as a client without a REST
    /// interface.
    QCoro::Task<Result<QJsonValue>> rest(RestRequest request) override
    {
        // The answer is computed at once, without a wait, and may itself be a failure.
        if (restAnswer)
            co_return restAnswer(request);
        auto unanswered = BackendClient::rest(request);
        co_return co_await unanswered;
    }
    void signIn(const QString &userId = QStringLiteral("owner-1"))
    {
        // Replaces the session whole, so a test can switch users without signing out first.
        session = BackendSession { userId, userId + QStringLiteral("@example.com"), {}, {}, true };
    }
    void signOut() { session.reset(); }

    // Empty at construction: a new client is signed out until signIn() is called.
    std::optional<BackendSession> session;
    // Mutable because currentSession() is const and still has to count.
    mutable int sessionReads = 0;
    std::function<Result<QJsonValue>(const RestRequest &)> restAnswer;
};

/// Rows written with plain statements: only the columns the tests look at.
struct LedgerRows
{
    // Held by reference, so the ledger must outlive this object.
    TestLedger &ledger;

    void business(const QString &id, const QString &owner, bool waiting = false)
    {
        ledger.exec(QStringLiteral("INSERT INTO businesses (id, user_id, name, needs_sync) "
                                   "VALUES (?, ?, ?, ?)"),
            { id, owner, QStringLiteral("İşletme ") + id, waiting ? 1 : 0 });
    }
    void member(const QString &business, const QString &user, const QString &role)
    {
        // The id joins both keys, so "b1" and "u1" give "b1u1", and the same pair inserted twice
        // gives the same id. The role is stored unchecked, which lets a test write one the program
        // doesn't know.
        ledger.exec(QStringLiteral("INSERT INTO business_members (id, business_id, user_id, role) "
                                   "VALUES (?, ?, ?, ?)"),
            { business + user, business, user, role });
    }
    void customer(const QString &id, const QString &business, bool waiting, bool deleted = false)
    {
        // An empty QVariant binds NULL, which leaves the row undeleted; a deleted row gets one
        // fixed time.
        ledger.exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, "
                                   "needs_sync, deleted_at) VALUES (?, 'owner-1', ?, ?, ?, ?)"),
            { id, business, QStringLiteral("Müşteri ") + id, waiting ? 1 : 0,
                deleted ? QVariant(1735722000) : QVariant() });
    }
    void sale(const QString &id, const QString &business, bool waiting)
    {
        ledger.exec(QStringLiteral("INSERT INTO sales (id, user_id, business_id, sale_number, "
                                   "sale_type, total_amount, needs_sync) VALUES (?, 'owner-1', ?, "
                                   "?, 'credit', 10, ?)"),
            { id, business, QStringLiteral("S-") + id, waiting ? 1 : 0 });
    }
    void saleItem(const QString &id, const QString &business, const QString &sale, bool waiting)
    {
        // Quantity 1 at 10 makes 10, the fixed total sale() writes, so a sale with one item adds
        // up. The business is not looked up from the sale: the caller must pass a matching one.
        ledger.exec(QStringLiteral("INSERT INTO sale_items (id, user_id, business_id, sale_id, "
                                   "product_name, quantity, unit_price, total_amount, needs_sync) "
                                   "VALUES (?, 'owner-1', ?, ?, 'Çay', 1, 10, 10, ?)"),
            { id, business, sale, waiting ? 1 : 0 });
    }
    void product(const QString &id, const QString &business, double purchasePrice, bool waiting)
    {
        // The sale price is fixed at 20, so a test can check it still arrives when the purchase
        // price is left out.
        ledger.exec(QStringLiteral("INSERT INTO products (id, user_id, business_id, name, "
                                   "purchase_price, sale_price, needs_sync) VALUES (?, "
                                   "'owner-1', ?, ?, ?, 20, ?)"),
            { id, business, QStringLiteral("Ürün ") + id, purchasePrice, waiting ? 1 : 0 });
    }
    void ocrCorrection(const QString &id, const QString &business)
    {
        // Has no waiting flag: the row is written with needs_sync = 1.
        ledger.exec(QStringLiteral("INSERT INTO ocr_corrections (id, user_id, business_id, "
                                   "ocr_text, user_corrected, needs_sync) VALUES (?, 'owner-1', "
                                   "?, ?, 'düzeltme', 1)"),
            { id, business, QStringLiteral("ocr ") + id });
    }
};

} // namespace kp::test
