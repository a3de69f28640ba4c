/*
 * Hands out and renews a customer's share link by keeping a random token in the customer's
 * database row and getting that row uploaded. The two public entry points, getOrCreateLink and
 * renewLink, take the customer's turn, run createLink or renew, and release the turn afterwards.
 * Those two read the row, store a token through storeToken, which marks the row as waiting for
 * upload, and let publishToken start the upload and poll the row until the mark is gone. The queue
 * of turns in m_turns has no lock of its own, so calls and releases must stay on one thread with a
 * running event loop. The service must outlive its running calls, since they use its members after
 * each wait.
 */
#include "features/customers/customer_share_link_service.h"

#include "backend_client/backend_client.h"
#include "core/log.h"
#include "core/process_wide.h"
#include "core/translation_service.h"

#include "database/record_statements.h"
#include "database/rows/records.h"

#include <QTimer>

#include <openssl/rand.h>

namespace kp {

namespace {

// createLink treats a stored token below this length as none and replaces it; a new token has 32
// characters, so it passes on the next call.
constexpr int kMinTokenLength = 20;

// The defaults describe a customer that was not found: no row, no token and still waiting for
// upload, so such a row can't count as published.
struct LinkRow
{
    bool exists = false;
    QString businessId;
    std::optional<QString> token;
    bool needsSync = true;
};

LinkRow readLinkRow(db::SqliteConnection &c, const QString &customerId)
{
    const QVector<db::Row> rows = c.query(
        QStringLiteral("SELECT business_id, share_token, needs_sync FROM customers WHERE id = ?"),
        { customerId });
    if (rows.isEmpty())
        return {};
    const db::Row &r = rows.first();
    LinkRow out;
    out.exists = true;
    out.businessId = r.value(QStringLiteral("business_id")).toString();
    const QVariant token = r.value(QStringLiteral("share_token"));
    // NULL leaves the token unset, while an empty text is kept as a value; createLink's length
    // test covers both.
    if (!token.isNull())
        out.token = token.toString();
    out.needsSync = r.value(QStringLiteral("needs_sync")).toInt() != 0;
    return out;
}

AppFailure missingAddress()
{
    return AppFailure(translate(QStringLiteral("Sunucu adresi okunamadı; bağlantı üretilemiyor")),
        QStringLiteral("missing_supabase_url"));
}

} // namespace

/// The awaitable of a customer's turn: ready at once when nobody holds the customer, else
/// resumed by release() of the call before it.
class CustomerShareLinkService::Turn
{
public:
    Turn(CustomerShareLinkService &service, QString key)
        : m_service(service)
        , m_key(std::move(key))
    { }
    // The key's presence in m_turns is the lock, and an empty queue means held with nobody
    // waiting. The insert must happen here, before the caller goes on, so that the next call for
    // the customer finds the key and queues.
    bool await_ready()
    {
        if (m_service.m_turns.contains(m_key))
            return false;
        m_service.m_turns.insert(m_key, {});
        return true;
    }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // The entry exists, as await_ready has just found it. Appending here and taking from the
        // front in release serves the calls in order of arrival.
        m_service.m_turns[m_key].push_back(waiting);
    }
    void await_resume() { }

private:
    CustomerShareLinkService &m_service;
    QString m_key;
};

CustomerShareLinkService::CustomerShareLinkService(db::DatabaseHandle database,
    AddressSource address, std::shared_ptr<BackupUploader> uploader, Clock &clock)
    : m_database(std::move(database))
    , m_address(std::move(address))
    , m_uploader(std::move(uploader))
    , m_clock(clock)
{ }

std::shared_ptr<CustomerShareLinkService> CustomerShareLinkService::instance()
{
    return processWide<CustomerShareLinkService>([] {
        return std::make_shared<CustomerShareLinkService>(
            db::DatabaseHandle(), [] { return BackendClient::instance().baseUrl(); },
            BackupUploader::instance());
    });
}

void CustomerShareLinkService::setInstance(std::shared_ptr<CustomerShareLinkService> service)
{
    processWideSlot<CustomerShareLinkService>() = std::move(service);
}

CustomerShareLinkService::Turn CustomerShareLinkService::turnFor(const QString &customerId)
{
    return Turn(*this, customerId);
}

// Passes the turn on or, with nobody waiting, drops the key. The key stays while a resume is
// pending, so a call arriving in between queues instead of slipping in. With A holding and B and C
// waiting, A's release takes B out and leaves C, B's leaves an empty queue, and C's erases the
// key.
void CustomerShareLinkService::release(const QString &customerId)
{
    auto it = m_turns.find(customerId);
    if (it == m_turns.end())
        return;
    if (it->empty()) {
        m_turns.erase(it);
        return;
    }
    // The next call takes the turn; it resumes from the event loop, never inside this one.
    const std::coroutine_handle<> next = it->front();
    it->pop_front();
    QTimer::singleShot(0, [next] { next.resume(); });
}

// The address is asked for on each call, so a changed one shows in the next link. The token goes
// in unescaped, which works because its URL-safe alphabet needs no escaping in a query.
QString CustomerShareLinkService::linkUrl(const QString &token) const
{
    const QString address = m_address ? m_address() : QString();
    if (address.isEmpty())
        return {};
    return address + QStringLiteral("/functions/v1/bakiye?t=") + token;
}

QString CustomerShareLinkService::newLinkToken()
{
    // 24 is a multiple of 3, so Base64 turns it into exactly 24 / 3 * 4 = 32 characters with no
    // padding.
    unsigned char bytes[24];
    // The system's generator failing is no reason to hand out a guessable token: no token.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QCoro::Task<Result<>> CustomerShareLinkService::storeToken(QString customerId, QString token)
{
    // Read before the job is queued, so a wait for the database does not shift the stored times.
    const QDateTime now = m_clock.now();
    auto task = m_database.job(
        [customerId, token, now](db::SqliteConnection &c) {
            c.execute(QStringLiteral("UPDATE customers SET share_token = ?, "
                                     "share_token_created_at = ?, needs_sync = 1, updated_at = ? "
                                     "WHERE id = ?"),
                { token, now.toSecsSinceEpoch(), now.toSecsSinceEpoch(), customerId });
        },
        { AppFailure(translate(QStringLiteral("Bağlantı kaydedilemedi")),
            QStringLiteral("store_token_failed")) });
    auto stored = co_await task;
    co_return stored;
}

// A failed read answers false just like a missing row, so the poll in publishToken simply tries
// again.
QCoro::Task<bool> CustomerShareLinkService::isLinkPublished(QString customerId)
{
    auto task = m_database.job(
        [customerId](db::SqliteConnection &c) { return readLinkRow(c, customerId); });
    const Result<LinkRow> row = co_await task;
    co_return row.isSuccess() && row.value().exists && !row.value().needsSync
        && row.value().token.has_value();
}

QCoro::Task<bool> CustomerShareLinkService::publishToken(QString businessId, QString customerId)
{
    const std::shared_ptr<BackupUploader> uploader = m_uploader;
    try {
        // Its answer is not looked at: an upload already running takes the row along, and
        // the polls below tell.
        auto upload = uploader->uploadAllExclusive(businessId);
        co_await upload;
    } catch (const std::exception &e) {
        logError(QStringLiteral("Bakiye anahtarı gönderilemedi: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    // Each round sleeps before it reads, so even a finished upload is noticed after 400 ms at the
    // earliest; giving up takes 8 * 400 = 3200 ms plus the reads.
    for (int i = 0; i < kPolls; ++i) {
        auto wait = m_clock.sleep(kPollMs);
        co_await wait;
        auto published = isLinkPublished(customerId);
        if (co_await published)
            co_return true;
    }
    co_return false;
}

QCoro::Task<Result<QString>> CustomerShareLinkService::getOrCreateLink(QString customerId)
{
    auto turn = turnFor(customerId);
    co_await turn;
    auto task = createLink(customerId);
    Result<QString> link = co_await task;
    // Each early co_return in createLink comes back here too, so a failure also frees the customer
    // for the next call.
    release(customerId);
    co_return link;
}

QCoro::Task<Result<QString>> CustomerShareLinkService::createLink(QString customerId)
{
    auto fail = [](const QString &reason) {
        logError(QStringLiteral("❌ Bakiye bağlantısı üretilemedi: ") + reason);
        return AppFailure(translate(QStringLiteral("Bağlantı üretilemedi: {0}"), { reason }));
    };
    auto read = m_database.job(
        [customerId](db::SqliteConnection &c) { return readLinkRow(c, customerId); });
    const Result<LinkRow> row = co_await read;
    if (row.isFailure())
        co_return Failure(fail(row.failure().message()));
    if (!row.value().exists)
        co_return Failure(AppFailure(
            translate(QStringLiteral("Müşteri bulunamadı")), QStringLiteral("customer_not_found")));
    QString token = row.value().token.value_or(QString());
    // A long enough token skips storing and publishing, so repeated calls return the same link
    // without touching the row.
    if (token.size() < kMinTokenLength) {
        token = newLinkToken();
        if (token.isEmpty())
            co_return Failure(fail(translate(QStringLiteral("güvenli rastgele sayı üretilemedi"))));
        auto store = storeToken(customerId, token);
        const Result<> stored = co_await store;
        if (stored.isFailure())
            co_return Failure(fail(stored.failure().message()));
        // The answer is dropped on purpose: the token is stored by now, so the link is returned
        // even if the upload has not got through, and isLinkPublished can tell later.
        auto publish = publishToken(row.value().businessId, customerId);
        co_await publish;
    }
    const QString link = linkUrl(token);
    if (link.isEmpty())
        co_return Failure(missingAddress());
    co_return Success(link);
}

QCoro::Task<Result<RenewedLink>> CustomerShareLinkService::renewLink(QString customerId)
{
    auto turn = turnFor(customerId);
    co_await turn;
    auto task = renew(customerId);
    Result<RenewedLink> renewed = co_await task;
    release(customerId);
    co_return renewed;
}

// Unlike createLink, checks the address before anything is written; the "x" merely fills the
// token's place in that check. The stored token is then replaced whatever its length.
QCoro::Task<Result<RenewedLink>> CustomerShareLinkService::renew(QString customerId)
{
    // Without an address there is no link to hand out: the stored token is kept, so the link
    // the customer already has goes on working.
    if (linkUrl(QStringLiteral("x")).isEmpty())
        co_return Failure(missingAddress());
    auto fail = [](const QString &reason) {
        logError(QStringLiteral("❌ Bağlantı yenilenemedi: ") + reason);
        return AppFailure(translate(QStringLiteral("Bağlantı yenilenemedi: {0}"), { reason }));
    };
    auto read = m_database.job(
        [customerId](db::SqliteConnection &c) { return readLinkRow(c, customerId); });
    const Result<LinkRow> row = co_await read;
    if (row.isFailure())
        co_return Failure(fail(row.failure().message()));
    if (!row.value().exists)
        co_return Failure(AppFailure(
            translate(QStringLiteral("Müşteri bulunamadı")), QStringLiteral("customer_not_found")));
    const QString token = newLinkToken();
    if (token.isEmpty())
        co_return Failure(fail(translate(QStringLiteral("güvenli rastgele sayı üretilemedi"))));
    auto store = storeToken(customerId, token);
    const Result<> stored = co_await store;
    if (stored.isFailure())
        co_return Failure(fail(stored.failure().message()));
    auto publish = publishToken(row.value().businessId, customerId);
    const bool published = co_await publish;
    co_return Success(RenewedLink { linkUrl(token), published });
}

} // namespace kp
