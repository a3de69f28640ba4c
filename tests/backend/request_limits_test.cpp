// The gateway's limits on what one request may be, through real sockets: an oversized request
// line, header set or body is refused before it is held (414, 431, 413), a framing that cannot
// be read is 400, the memory of refused requests is given back, a filter list beyond what
// PostgreSQL can bind is 400, and tokens for another audience or merges on a column without a
// unique index are refused as the caller's mistakes. A body past a threshold is received into
// a file and reaches its route from there.

#include "backend_fixture.h"
#include "guarded_server.h"
#include "raw_http.h"
#include "request_scanner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

using namespace kpb;
using namespace kpb::test;

// Requests are written out byte by byte and sent over a plain socket, since many of them are
// framings a proper HTTP client would not produce. The gateway, its keys and the seeding helpers
// come from BackendTest; a test that needs other limits starts a second gateway of its own and
// must take port and key from that one.
class RequestLimitsTest : public BackendTest
{
protected:
    // The line brings its own CRLF, so a caller that puts it last adds just one more "\r\n" to end
    // the head.
    QByteArray keyHeader() { return "apikey: " + m_gateway->anonKey() + "\r\n"; }
    RawAnswer send(const QByteArray &bytes) { return exchange(m_gateway->port(), bytes); }
};

TEST_F(RequestLimitsTest, OversizedLinesHeadersAndBodiesAreRefusedBeforeTheyAreRead)
{
    // 2 MiB of digits in the request line itself. The key comes after it, so the refusal cannot
    // depend on who is calling.
    const QByteArray longList = "GET /rest/v1/products?id=in.(" + QByteArray(2 * 1024 * 1024, '1')
        + ") HTTP/1.1\r\nHost: x\r\n" + keyHeader() + "\r\n";
    // Here the number of headers is what goes too far, not their size: 200 lines of about 17 bytes
    // come to some 3 KB, while the next request puts 200 KiB into a single header. Both must end
    // in 431.
    QByteArray manyHeaders = "GET /rest/v1/products HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 200; ++i)
        manyHeaders += "X-Filler-" + QByteArray::number(i) + ": 1\r\n";
    manyHeaders += keyHeader() + "\r\n";
    const QByteArray hugeHeader = "GET /rest/v1/products HTTP/1.1\r\nHost: x\r\nX-Big: "
        + QByteArray(200 * 1024, 'a') + "\r\n" + keyHeader() + "\r\n";
    // The fixture's gateway takes bodies up to 256 KiB.
    const QByteArray bigBody = "POST /rest/v1/rpc/x HTTP/1.1\r\nHost: x\r\n" + keyHeader()
        + "Content-Length: 300000\r\n\r\n" + QByteArray(300000, ' ');
    // With chunks there is no declared length to refuse by, so the gateway has to add up the sizes
    // as they come.
    QByteArray bigChunks = "POST /rest/v1/rpc/x HTTP/1.1\r\nHost: x\r\n" + keyHeader()
        + "Transfer-Encoding: chunked\r\n\r\n";
    // 0x10000 is 65,536 bytes. Four chunks make 262,144, exactly the 256 KiB limit, and the fifth
    // brings the sum to 327,680.
    for (int i = 0; i < 5; ++i)
        bigChunks += "10000\r\n" + QByteArray(0x10000, ' ') + "\r\n";
    bigChunks += "0\r\n\r\n";
    // The value starts with digits, so a lenient parser would read 12 and wait for more body. The
    // whole value has to be a number.
    const QByteArray badLength = "POST /rest/v1/rpc/x HTTP/1.1\r\nHost: x\r\n" + keyHeader()
        + "Content-Length: 12abc\r\n\r\n{}";
    // Two lengths that disagree leave the end of the body open: with 2 the last space would begin
    // the next request, with 3 it belongs to this one. Neither may be picked.
    const QByteArray twoLengths = "POST /rest/v1/rpc/x HTTP/1.1\r\nHost: x\r\n" + keyHeader()
        + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{} ";

    struct Case
    {
        const char *name;
        QByteArray request;
        int status;
    };
    const Case cases[] = { { "long request line", longList, 414 },
        { "two hundred headers", manyHeaders, 431 }, { "one huge header", hugeHeader, 431 },
        { "body past the limit", bigBody, 413 }, { "chunks past the limit", bigChunks, 413 },
        { "unreadable length", badLength, 400 }, { "two lengths", twoLengths, 400 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RawAnswer a = send(c.request);
        EXPECT_EQ(a.status, c.status) << a.head.constData();
        const QJsonObject error = QJsonDocument::fromJson(a.body).object();
        // The code repeats the status, so a 414 must carry PGRST414 in a JSON body, even though
        // the request never reached a route.
        EXPECT_EQ(error.value("code").toString(), QStringLiteral("PGRST%1").arg(c.status));
        EXPECT_FALSE(error.value("message").toString().isEmpty());
    }

    // What is within the limits is answered as before, a chunked body too.
    const RawAnswer fine = send("GET /rest/v1/uygulama_ayarlari HTTP/1.1\r\nHost: x\r\n"
        + keyHeader() + "Connection: close\r\n\r\n");
    EXPECT_EQ(fine.status, 200) << fine.head.constData();
    const RawAnswer chunked
        = send("POST /rest/v1/rpc/no_such_function HTTP/1.1\r\nHost: x\r\n" + keyHeader()
            + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n2\r\n{}\r\n0\r\n\r\n");
    // A 404 for the unknown function shows that the chunked body was accepted and the request got
    // as far as its route. A framing error would have been 400.
    EXPECT_EQ(chunked.status, 404) << chunked.head.constData();
}

TEST_F(RequestLimitsTest, ARefusalWaitsForTheAnswerOwedBeforeIt)
{
    // The first request is held up on its way; the refused one behind it on the same
    // connection must not overtake its answer.
    ASSERT_EQ(
        call("POST", "/__control/faults", R"({"target":"table:uygulama_ayarlari","delay_ms":1000})")
            .status,
        201);
    // The socket is driven by hand, because the second request must go out on the same connection
    // while the first is still unanswered.
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, m_gateway->port());
    ASSERT_TRUE(socket.waitForConnected(10000));
    socket.write("GET /rest/v1/uygulama_ayarlari HTTP/1.1\r\nHost: x\r\n" + keyHeader() + "\r\n");
    // Once the fault is taken, the gateway has read the first request and is holding it.
    QElapsedTimer waited;
    waited.start();
    // The list of faults becomes empty when the delayed request has taken its fault. The loop
    // gives up after 20 seconds, and the assertion below asks once more so that a timeout fails
    // here and not later in a confusing way.
    while (!call("GET", "/__control/faults").json.array().isEmpty() && waited.elapsed() < 20000) { }
    ASSERT_TRUE(call("GET", "/__control/faults").json.array().isEmpty());
    socket.write("GET /rest/v1/products?x=" + QByteArray(300 * 1024, 'y')
        + " HTTP/1.1\r\nHost: x\r\n" + keyHeader() + "\r\n");
    QEventLoop loop;
    // Three things can end the wait: the gateway closing the connection, the check below finding
    // the whole refusal, or the 30 second timer.
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        // The status line can arrive ahead of the body, so the closing brace of the JSON error is
        // awaited too.
        if (received.contains("HTTP/1.1 414") && received.endsWith('}'))
            loop.quit();
    });
    check.start(20);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    // indexOf gives -1 for an answer that never came. The assertion on ok catches a missing 200,
    // and a missing 414 fails the comparison after it, as -1 is not greater than ok.
    const qsizetype ok = received.indexOf("HTTP/1.1 200");
    const qsizetype refused = received.indexOf("HTTP/1.1 414");
    ASSERT_GE(ok, 0) << received.left(400).constData();
    EXPECT_GT(refused, ok) << received.left(400).constData();
}

TEST_F(RequestLimitsTest, RequestsSentAheadOfARefusedOneAreStillAnswered)
{
    // A request and a refused second one in one small write, as a pipelining client sends
    // them: the refusal is found in the same read as the request before it.
    const QByteArray good
        = "GET /rest/v1/uygulama_ayarlari HTTP/1.1\r\nHost: x\r\n" + keyHeader() + "\r\n";
    // Just the head is sent, with a length far past the 256 KiB limit and no body after it, so the
    // refusal has to come from the declared length alone.
    const QByteArray refused = "POST /rest/v1/rpc/x HTTP/1.1\r\nHost: x\r\n" + keyHeader()
        + "Content-Length: 99999999\r\n\r\n";
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, m_gateway->port());
    ASSERT_TRUE(socket.waitForConnected(10000));
    // One write, so that both requests can be found in a single read. Two writes could be read
    // apart and would miss the case this test is for.
    socket.write(good + refused);
    QEventLoop loop;
    // The gateway is expected to close the connection after the refusal; the timer only keeps a
    // failure from hanging the run.
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    // Takes whatever is still in the socket's buffer when the loop ends, so that the tail of the
    // last answer is not missed.
    received += socket.readAll();
    const qsizetype answered = received.indexOf("HTTP/1.1 200");
    const qsizetype tooLarge = received.indexOf("HTTP/1.1 413");
    ASSERT_GE(answered, 0) << received.left(400).constData();
    EXPECT_GT(tooLarge, answered) << received.left(600).constData();
}

TEST_F(RequestLimitsTest, TwentyLargeRequestsLeaveNoMemoryHeld)
{
    // A million values in one "in" list, or 8 MiB of body.
    QByteArray list;
    // The list grows to 7 × 1,048,576 = 7,340,032 bytes, which fits the reserved 8 MiB. It is
    // built before the first measurement, so its own size does not count towards the difference.
    list.reserve(8 * 1024 * 1024);
    for (int i = 0; i < 1024 * 1024; ++i)
        list += i == 0 ? "7777777" : ",777777";
    // Even numbers give the long list in the request line, odd ones a JSON array of blanks. The
    // two brackets and 8 MiB - 2 spaces make exactly the declared 8,388,608 bytes.
    auto large = [&](int i) {
        if (i % 2 == 0)
            return "GET /rest/v1/products?id=in.(" + list + ") HTTP/1.1\r\nHost: x\r\n"
                + keyHeader() + "\r\n";
        return "POST /rest/v1/products HTTP/1.1\r\nHost: x\r\n" + keyHeader()
            + "Content-Type: application/json\r\nContent-Length: 8388608\r\n\r\n["
            + QByteArray(8 * 1024 * 1024 - 2, ' ') + "]";
    };
    // One answered request first, so that what every request needs anyway is counted in.
    ASSERT_EQ(send(large(1)).status, 413);
    const qint64 before = residentBytes();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 20; ++i) {
        const RawAnswer a = send(large(i));
        // The two kinds of request are refused with different codes, so any 4xx will do. What
        // matters is that none is accepted and none ends as a server error.
        EXPECT_GE(a.status, 400) << i << ' ' << a.head.constData();
        EXPECT_LT(a.status, 500) << i << ' ' << a.head.constData();
    }
    const qint64 after = residentBytes();
    // The twenty requests carry about 150 MiB together. Were their bytes kept, the growth would be
    // about three times the 50 MiB allowed, which in turn leaves room for ordinary allocator
    // noise.
    EXPECT_LT(after - before, 50 * 1024 * 1024) << "before " << before << " after " << after;
}

TEST_F(RequestLimitsTest, AFilterListBeyondWhatPostgresCanBindIsTheCallersMistake)
{
    seedShop("B", "owner", "staff");
    QByteArray items;
    // PostgreSQL's protocol counts bound parameters in 16 bits, so a statement can have at most
    // 65,535 of them, and 70,000 is past that. The text is just 139,999 characters long, and the
    // expected 400 instead of 414 means it must still pass the limit on the request line.
    for (int i = 0; i < 70000; ++i)
        items += i == 0 ? "1" : ",1";
    const Response r
        = call("GET", "/rest/v1/products?select=id&id=in.(" + QString::fromLatin1(items) + ")", {},
            tokenFor("owner"));
    EXPECT_EQ(r.status, 400) << r.body.left(300).constData();
    EXPECT_EQ(r.code(), QStringLiteral("PGRST100"));
    // The same filter with a short list still works. Of the two ids just B-p1 matches a row, so
    // one row comes back.
    const Response fine
        = call("GET", "/rest/v1/products?select=id&id=in.(B-p1,x)", {}, tokenFor("owner"));
    EXPECT_EQ(fine.status, 200);
    EXPECT_EQ(fine.rows().size(), 1);
}

TEST_F(RequestLimitsTest, AMergeOnAColumnWithoutAUniqueIndexIsABadRequest)
{
    seedShop("B", "owner", "staff");
    // merge-duplicates with on_conflict=name asks for an upsert keyed on the name column, which
    // PostgreSQL refuses unless a unique index covers that column.
    const Response r = call("POST", "/rest/v1/customers?on_conflict=name",
        QJsonDocument(row({ { "id", "c1" }, { "user_id", "owner" }, { "business_id", "B" },
                          { "name", "Ayşe" } }))
            .toJson(),
        tokenFor("owner"), { { "Prefer", "resolution=merge-duplicates" } });
    EXPECT_EQ(r.status, 400) << r.body.constData();
    // 42P10 is PostgreSQL's own code for an ON CONFLICT target with no matching unique constraint.
    // It must reach the caller unchanged, with a status that blames the request and not the
    // server.
    EXPECT_EQ(r.code(), QStringLiteral("42P10"));
}

TEST_F(RequestLimitsTest, TokensForAnotherAudienceAreRefusedEvenWithTheRealSecret)
{
    seedShop("B", "owner", "staff");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Signs with the gateway's own keys and gives ten minutes of life, so signature and expiry
    // hold and the audience is the one thing that differs between the cases.
    auto token = [&](const QJsonValue &aud) {
        QJsonObject claims { { "sub", "owner" }, { "role", "authenticated" }, { "iat", now },
            { "exp", now + 600 } };
        // An undefined value stands for a token that has no aud claim at all, which is accepted;
        // that is not the same as a claim of the wrong type.
        if (!aud.isUndefined())
            claims.insert("aud", aud);
        return m_gateway->keys().sign(claims);
    };
    struct Case
    {
        const char *name;
        QJsonValue aud;
        int status;
    };
    // A list passes if this service is among its entries, whatever else it names. The number 7 is
    // neither text nor list and must be refused, not treated as if no audience were given.
    const Case cases[] = { { "another service", QStringLiteral("billing"), 401 },
        { "a list without this service", QJsonArray { "billing", "mail" }, 401 },
        { "not a text", 7, 401 }, { "this service", QStringLiteral("authenticated"), 200 },
        { "a list with this service", QJsonArray { "billing", "authenticated" }, 200 },
        { "none named", QJsonValue(QJsonValue::Undefined), 200 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Response rest = get("/rest/v1/products?select=id", token(c.aud));
        EXPECT_EQ(rest.status, c.status) << rest.body.constData();
        if (c.status == 200) {
            // A 200 alone could come with an empty list. The one row shows that the token's user
            // was recognised and sees the seeded product.
            EXPECT_EQ(rest.rows().size(), 1);
        } else {
            EXPECT_EQ(rest.json.object().value("message").toString(),
                QStringLiteral("JWT not in audience"));
            // The sign-in service refuses it as well, before it looks for a session.
            const Response user = get("/auth/v1/user", token(c.aud));
            EXPECT_EQ(user.status, 403) << user.body.constData();
            EXPECT_EQ(user.json.object().value("error_code").toString(), QStringLiteral("bad_jwt"));
        }
    }
}

TEST(RequestScanner, FollowsRequestsHoweverTheirBytesAreSplit)
{
    // Limits this small let the cases step just past them: a 17 byte body against 16, a fifth
    // header against four.
    RequestLimits limits;
    limits.maxRequestLineBytes = 64;
    limits.maxHeaderBytes = 128;
    limits.maxHeaderCount = 4;
    limits.maxBodyBytes = 16;
    // This stream touches the limits without passing them: a 16 byte body, then chunks of 8 + 8 =
    // 16. It also has a stray empty line between requests, a chunk extension and a trailer. Four
    // requests in a row pass only if the counts start anew with each one.
    const QByteArray fine = "GET /a HTTP/1.1\r\nHost: x\r\n\r\n"
                            "POST /b HTTP/1.1\r\nContent-Length: 16\r\n\r\n0123456789abcdef"
                            "\r\nPOST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "8;x=1\r\n01234567\r\n8\r\n89abcdef\r\n0\r\nTrailer: 1\r\n\r\n"
                            "GET /d HTTP/1.1\r\n\r\n";
    struct Case
    {
        const char *name;
        QByteArray bytes;
        RequestScanner::Verdict verdict;
    };
    // In the chunk case the sizes 9 + 8 make 17, and none of the second chunk's data is sent, so
    // the verdict has to fall on its size line. A length together with chunks is malformed because
    // the two could disagree about where the body ends.
    const Case cases[] = {
        { "pipelined requests within the limits", fine, RequestScanner::Verdict::fine },
        { "a long line after good requests", fine + "GET /" + QByteArray(64, 'x') + " HTTP/1.1\r\n",
            RequestScanner::Verdict::lineTooLong },
        { "a fifth header", "GET / HTTP/1.1\r\nA: 1\r\nB: 1\r\nC: 1\r\nD: 1\r\nE: 1\r\n\r\n",
            RequestScanner::Verdict::headersTooLarge },
        { "headers past their bytes", "GET / HTTP/1.1\r\nA: " + QByteArray(130, 'a') + "\r\n\r\n",
            RequestScanner::Verdict::headersTooLarge },
        { "a declared body past the limit", "POST / HTTP/1.1\r\nContent-Length: 17\r\n\r\n",
            RequestScanner::Verdict::bodyTooLarge },
        { "chunks adding up past the limit",
            "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n012345678\r\n8\r\n",
            RequestScanner::Verdict::bodyTooLarge },
        { "a chunk size that is no number",
            "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
            RequestScanner::Verdict::malformed },
        { "a length and chunks at once",
            "POST / HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n",
            RequestScanner::Verdict::malformed },
        { "another transfer coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n",
            RequestScanner::Verdict::malformed },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Feeding everything at once must stop at the first fault, even behind good requests in
        // the same piece.
        RequestScanner whole(limits);
        EXPECT_EQ(whole.feed(c.bytes), c.verdict);
        RequestScanner byteByByte(limits);
        // Split this way, every CRLF, number and header name is cut somewhere, so the scanner has
        // to carry its state between calls. Bytes after the faulty one are fed too, and the
        // verdict must stay as it was.
        for (char b : c.bytes)
            byteByByte.feed(QByteArray(1, b));
        EXPECT_EQ(byteByByte.verdict(), c.verdict);
    }

    // A WebSocket upgrade ends the requests: what follows is frames.
    RequestScanner upgraded(limits);
    // Read as a request line, 1000 bytes without a line end would pass the 64 byte limit and give
    // lineTooLong. The verdict stays fine only if scanning stops at the upgrade.
    EXPECT_EQ(upgraded.feed("GET /realtime HTTP/1.1\r\nUpgrade: websocket\r\n\r\n"
                  + QByteArray(1000, '\x81')),
        RequestScanner::Verdict::fine);
}

TEST(ClientKeys, AnIPv6CallerCountsByItsSlash64AndAMappedIPv4ByItsAddress)
{
    struct Case
    {
        const char *a;
        const char *b;
        bool same;
    };
    // The first pair shares its first four groups, 2001:db8:1:2, and so its /64; the second
    // differs in the fourth group. A mapped IPv4 address has 64 zero bits in front, so without
    // special handling all such callers would share one key. The last pair shows that the
    // interface name after % does not count.
    const Case cases[] = {
        { "2001:db8:1:2:aaaa::1", "2001:db8:1:2:bbbb:cccc:dddd:9", true },
        { "2001:db8:1:2::1", "2001:db8:1:3::1", false },
        { "::ffff:192.0.2.7", "192.0.2.7", true },
        { "192.0.2.7", "192.0.2.8", false },
        { "fe80::1%lo", "fe80::2", true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(clientKeyOf(QHostAddress(QString::fromLatin1(c.a)))
                == clientKeyOf(QHostAddress(QString::fromLatin1(c.b))),
            c.same);
    }
    EXPECT_EQ(clientKeyOf(QHostAddress(QStringLiteral("2001:db8:1:2:aaaa::1"))),
        QStringLiteral("2001:db8:1:2::/64"));
}

TEST_F(RequestLimitsTest, ConnectionsEndAtTheirDeadlinesAndBodiesBeyondTheBudgetAreTurnedAway)
{
    // Deadlines of 300 ms keep the test short. The budget of 100,000 bytes lies below the
    // gateway's body limit of 262,144, so a declared 200,000 is within the size limit and fails on
    // the budget alone: 503, not 413.
    ConnectionLimits limits;
    limits.headMs = 300;
    limits.bodyStallMs = 300;
    limits.idleMs = 300;
    limits.bodyBudgetBytes = 100'000;
    const auto gateway = startGateway(false, 256 * 1024, {}, limits);
    ASSERT_TRUE(gateway);
    // keyHeader() would give the key of the fixture's gateway, while these requests go to the one
    // started here.
    const QByteArray key = "apikey: " + gateway->anonKey() + "\r\n";

    // What each connection sends, and how it ends: answered, then closed when its deadline
    // passes; a request past the budget is answered 503 with Retry-After before its body.
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QByteArray answers;
    };
    const Case cases[] = {
        { "nothing at all", {}, {} },
        { "one answered request, then nothing",
            "GET /rest/v1/uygulama_ayarlari HTTP/1.1\r\nHost: x\r\n" + key + "\r\n",
            "HTTP/1.1 200" },
        { "half a head", "GET /rest/v1/uygulama_ayarlari HTTP/1.1\r\nHo", "HTTP/1.1 408" },
        { "half a body",
            "POST /rest/v1/rpc/x HTTP/1.1\r\nHost: x\r\n" + key + "Content-Length: 50\r\n\r\n{",
            "HTTP/1.1 408" },
        { "a body past the budget",
            "POST /rest/v1/rpc/x HTTP/1.1\r\nHost: x\r\n" + key + "Content-Length: 200000\r\n\r\n",
            "HTTP/1.1 503" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTcpSocket socket;
        QByteArray received;
        bool closed = false;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
        // The test never closes its side, so this flag can only be set by the gateway ending the
        // connection or by the connection failing.
        QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, gateway->port());
        ASSERT_TRUE(socket.waitForConnected(10000));
        socket.write(c.bytes);
        QElapsedTimer waited;
        waited.start();
        // The event loop runs in turns of 10 ms, because the two lambdas above are called from it.
        // Without it neither received nor closed would change.
        while (!closed && waited.elapsed() < 20000) {
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
        EXPECT_TRUE(closed);
        EXPECT_TRUE(received.startsWith(c.answers)) << received.left(200).constData();
        // Only the refusal for lack of budget is worth repeating later, so it alone is checked for
        // a time to come back.
        if (c.answers == "HTTP/1.1 503") {
            EXPECT_TRUE(received.contains("Retry-After: ")) << received.left(300).constData();
        }
    }
}

namespace {

// Runs the event loop for 5 ms between checks, since the conditions mostly change through socket
// signals that need it. The condition is called many times, and once more at the end for the
// result, so it must bear repeating; one that comes true at the last moment still counts.
bool spinUntil(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

/// A connection that gathers what it is sent.
struct Connection
{
    // The signals are connected before the connection is opened, so no early byte or close is
    // missed. A constructor cannot use ASSERT, so the outcome is kept in connected for the test to
    // check. The lambdas hold this, so the object must stay where it was built.
    explicit Connection(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
        connected = socket.waitForConnected(10000);
    }
    // Counts status lines, that is answers begun. The last one may still be on its way, which is
    // why callers also wait for a closing brace.
    int answers() const { return int(received.count("HTTP/1.1 ")); }

    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
    bool connected = false;
};

} // namespace

// These tests start gateways that share the folder m_bodies, then watch from two sides: the
// answers on the connection, and the number of files open in the folder. What a route really
// received is read back from the gateway's own record of calls.
class ReceivedBodiesTest : public RequestLimitsTest
{
protected:
    /// A gateway that receives bodies past 1,000 bytes into files of its own folder.
    std::unique_ptr<Gateway> startSpooling(ConnectionLimits limits = {})
    {
        // Folder and threshold replace whatever the caller set in these two fields; budgets and
        // deadlines stay as passed.
        limits.spoolFolder = m_bodies.path();
        limits.spoolThresholdBytes = 1000;
        return startGateway(true, 256 * 1024, {}, limits);
    }
    /// A smart-entry call whose body the gateway records (no provider is set, so it is then
    /// answered 503 ai_not_configured), from the head's first byte to the body's last.
    QByteArray voiceCall(const QByteArray &text, const QByteArray &extraHeader = {}) const
    {
        // The text goes into the JSON as it is, so it must not contain quotes or backslashes. The
        // wrapping adds 11 bytes: a text of 100,000 makes a body of 100,011.
        const QByteArray body = R"({"text":")" + text + R"("})";
        // Key and token are the fixture gateway's, though most tests send the call to a gateway
        // from startSpooling, which therefore has to accept the same keys.
        return "POST /functions/v1/parse-voice-ledger HTTP/1.1\r\nHost: x\r\napikey: "
            + m_gateway->anonKey() + "\r\nAuthorization: Bearer " + tokenFor("kasa") + "\r\n"
            + extraHeader + "Content-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    /// The same call with its body sent in two chunks, its length untold.
    QByteArray chunkedVoiceCall(const QByteArray &text) const
    {
        const QByteArray body = R"({"text":")" + text + R"("})";
        // The second chunk takes the remainder, so an odd length works too. Chunk sizes are
        // written in hexadecimal: "parca parca" gives a body of 22 bytes, so both sizes read "b".
        const qsizetype half = body.size() / 2;
        return "POST /functions/v1/parse-voice-ledger HTTP/1.1\r\nHost: x\r\napikey: "
            + m_gateway->anonKey() + "\r\nAuthorization: Bearer " + tokenFor("kasa")
            + "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
            + QByteArray::number(half, 16) + "\r\n" + body.left(half) + "\r\n"
            + QByteArray::number(body.size() - half, 16) + ";piece=2\r\n" + body.mid(half)
            + "\r\n0\r\nX-Trailer: 1\r\n\r\n";
    }
    /// The bodies' texts the gateway on port recorded, in order.
    static QStringList recordedTexts(quint16 port)
    {
        // Asks on a connection of its own, so the answer does not mix with those of the connection
        // under test.
        const RawAnswer a = exchange(
            port, "GET /__control/functions HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QStringList texts;
        for (const QJsonValue &c :
            QJsonDocument::fromJson(a.body).object().value("calls").toArray())
            texts.append(c.toObject().value("body").toObject().value("text").toString());
        return texts;
    }

    // Belongs to the fixture object, so it outlives the gateways that the tests hold as local
    // variables.
    QTemporaryDir m_bodies;
};

TEST_F(ReceivedBodiesTest, LargeBodiesReachTheirRouteFromAFileThatIsGoneOnceAnswered)
{
    const auto gateway = startSpooling();
    ASSERT_TRUE(gateway);
    // Calls in one write on one connection: a large one, a small one that claims the header
    // the gateway names received bodies with, another large one, one in chunks.
    const QByteArray first = QByteArray(3000, 'a') + "1";
    // Counted, so that a piece lost, doubled or out of order shows.
    QByteArray third;
    for (int i = 0; third.size() < 200'000; ++i)
        third += QByteArray::number(i) + '-';
    Connection c(gateway->port());
    ASSERT_TRUE(c.connected);
    // The second call is under the threshold and stays out of the files, yet carries a header
    // meant for the gateway's own use. Its recorded body must be its own text, so the client's
    // claim must have no effect.
    c.socket.write(voiceCall(first) + voiceCall("kisa", "X-Kalvoren-Received-Body: 1\r\n")
        + voiceCall(third) + chunkedVoiceCall("parca parca"));
    ASSERT_TRUE(spinUntil([&] { return c.answers() == 4 && c.received.endsWith('}'); }))
        << c.received.left(600).constData();
    EXPECT_EQ(c.received.count("ai_not_configured"), 4) << c.received.left(600).constData();
    // Compares the texts in full and in order, so a body handed to the wrong call would show as
    // well as a damaged one.
    EXPECT_EQ(recordedTexts(gateway->port()),
        QStringList(
            { QString::fromLatin1(first), "kisa", QString::fromLatin1(third), "parca parca" }));
    // The file may be closed slightly after the answer has been sent, so its end is awaited and
    // not checked at once.
    EXPECT_TRUE(spinUntil([&] { return openFilesIn(0, m_bodies.path()) == 0; }));

    // A body on its way is in a file, not in the folder's listing; cut off mid-way, its file
    // is gone with the connection.
    const QByteArray cut = voiceCall(QByteArray(100'000, 'k'));
    auto half = std::make_unique<Connection>(gateway->port());
    ASSERT_TRUE(half->connected);
    // Half of the call is well past the 1,000 byte threshold, so the body has begun its file but
    // can never be complete.
    half->socket.write(cut.left(cut.size() / 2));
    EXPECT_TRUE(spinUntil([&] { return openFilesIn(0, m_bodies.path()) == 1; }));
    EXPECT_TRUE(QDir(m_bodies.path()).isEmpty());
    half->socket.abort();
    half.reset();
    EXPECT_TRUE(spinUntil([&] { return openFilesIn(0, m_bodies.path()) == 0; }));
    // Still the four calls from before: the cut one was never handed to its route.
    EXPECT_EQ(recordedTexts(gateway->port()).size(), 4);
}

TEST_F(ReceivedBodiesTest, BodiesInFilesKeepTheBudgetsOfFilesAndWaitForRoomInMemory)
{
    ConnectionLimits limits;
    // Two separate budgets: 250,000 bytes for files on disk and 120,000 for bodies in memory while
    // they are handled. One body of 100,011 fits both.
    limits.spoolBudgetBytes = 250'000;
    limits.bodyBudgetBytes = 120'000;
    const auto gateway = startSpooling(limits);
    ASSERT_TRUE(gateway);
    const QByteArray held = voiceCall(QByteArray(100'000, 'h'));
    // Past the budget of files: told to come back before its body is read.
    Connection first(gateway->port());
    ASSERT_TRUE(first.connected);
    // Holding back the last 10 bytes keeps the body unfinished and its file open, so its share of
    // the file budget stays taken.
    first.socket.write(held.left(held.size() - 10));
    ASSERT_TRUE(spinUntil([&] { return openFilesIn(0, m_bodies.path()) == 1; }));
    Connection second(gateway->port());
    ASSERT_TRUE(second.connected);
    const QByteArray larger = voiceCall(QByteArray(200'000, 's'));
    // Sends the head up to and including its empty line, and no body. 100,011 + 200,011 = 300,022
    // is past the file budget, though the second body alone would fit it and the size limit, so
    // the answer must be 503.
    second.socket.write(larger.left(larger.indexOf("\r\n\r\n") + 4));
    ASSERT_TRUE(spinUntil([&] { return second.closed || second.received.endsWith('}'); }));
    EXPECT_TRUE(second.received.startsWith("HTTP/1.1 503")) << second.received.constData();
    EXPECT_TRUE(second.received.contains("Retry-After: "));
    EXPECT_TRUE(second.received.contains("PGRST503"));
    // The first, finished, goes to its route.
    first.socket.write(held.right(10));
    ASSERT_TRUE(spinUntil([&] { return first.answers() == 1 && first.received.endsWith('}'); }));
    EXPECT_TRUE(first.received.contains("ai_not_configured")) << first.received.constData();

    // A body that comes whole while another holds the memory budget waits in its file for
    // room, and is handled once that one is answered.
    ASSERT_EQ(exchange(gateway->port(),
                  "POST /__control/faults HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                  "Content-Type: application/json\r\nContent-Length: 56\r\n\r\n"
                  R"({"target":"function:parse-voice-ledger","delay_ms":1000})")
                  .status,
        201);
    Connection holding(gateway->port());
    ASSERT_TRUE(holding.connected);
    holding.socket.write(held);
    const auto faultTaken = [&] {
        return exchange(gateway->port(),
                   "GET /__control/faults HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                   .body
            == "[]";
    };
    // Once the fault is taken, the first body is at its route and occupies 100,011 of the 120,000
    // bytes of memory. Sending the second body earlier would leave open which one has to wait.
    ASSERT_TRUE(spinUntil(faultTaken));
    Connection waiting(gateway->port());
    ASSERT_TRUE(waiting.connected);
    waiting.socket.write(voiceCall(QByteArray(100'000, 'w')));
    // Together the two need 200,022 bytes, too much for memory but within the file budget. Both
    // are answered by the route, so the second must have waited instead of being refused.
    ASSERT_TRUE(spinUntil(
        [&] { return holding.received.endsWith('}') && waiting.received.endsWith('}'); }));
    EXPECT_TRUE(holding.received.contains("ai_not_configured")) << holding.received.constData();
    EXPECT_TRUE(waiting.received.contains("ai_not_configured")) << waiting.received.constData();

    // A body that came whole into its file but is more than memory can hold while it is
    // handled: told to come back, nothing of it handled.
    Connection third(gateway->port());
    ASSERT_TRUE(third.connected);
    // 130,011 bytes fit the file budget but exceed the whole memory budget of 120,000. Waiting
    // would never help, so this body is refused even with nothing else in progress.
    third.socket.write(voiceCall(QByteArray(130'000, 't')));
    ASSERT_TRUE(spinUntil([&] { return third.closed || third.received.endsWith('}'); }));
    EXPECT_TRUE(third.received.startsWith("HTTP/1.1 503")) << third.received.constData();
    EXPECT_TRUE(third.received.contains("PGRST503"));
    // The calls of first, holding and waiting; the two refused ones left no record.
    EXPECT_EQ(recordedTexts(gateway->port()).size(), 3);
    EXPECT_TRUE(spinUntil([&] { return openFilesIn(0, m_bodies.path()) == 0; }));
}

TEST_F(ReceivedBodiesTest, PipelinedRequestsAreEachHandledWhole)
{
    // Requests without a body ahead of requests with one, in one write: each reaches its route
    // with its own head and body, and is answered in order.
    Connection c(m_gateway->port());
    ASSERT_TRUE(c.connected);
    const QByteArray health = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
    // Bodies and bodiless requests alternate, so a body cut at the wrong place would spoil the
    // request behind it.
    c.socket.write(health + voiceCall("bir") + health + voiceCall("iki") + health);
    ASSERT_TRUE(spinUntil([&] { return c.answers() == 5 && c.received.endsWith('}'); }))
        << c.received.left(900).constData();
    QList<int> statuses;
    // "HTTP/1.1 " is nine characters long, so the three digits of the status start at at + 9.
    // Searching on from at + 1 finds the next answer.
    for (qsizetype at = c.received.indexOf("HTTP/1.1 "); at >= 0;
         at = c.received.indexOf("HTTP/1.1 ", at + 1))
        statuses.append(c.received.mid(at + 9, 3).toInt());
    // The 503s are the voice calls, answered so because no provider is set. Their places between
    // the 200s prove the order of the answers.
    EXPECT_EQ(statuses, QList<int>({ 200, 503, 200, 503, 200 }));
    EXPECT_EQ(recordedTexts(m_gateway->port()), QStringList({ "bir", "iki" }));
}

TEST(BodyFolder, IsMadePrivateAndClearedOfWhatAnEarlierRunLeft)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString missing = base.filePath(QStringLiteral("new"));
    const QString open = base.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(open));
    // Others may read and enter this folder, so preparing it has to tighten the permissions of a
    // folder that already exists, not just set them on a new one.
    ASSERT_TRUE(QFile::setPermissions(open,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
            | QFile::ExeOther));
    // Named as a body's file left by an earlier run would be, and so to be removed. The notes.txt
    // below does not fit that pattern and must survive.
    QFile left(QDir(open).filePath(QStringLiteral("body-Ab12Cd")));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    QFile other(QDir(open).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    const QString file = base.filePath(QStringLiteral("file"));
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString link = base.filePath(QStringLiteral("link"));
    // The link leads to a folder that is itself acceptable, so its refusal can only be due to its
    // being a link.
    ASSERT_TRUE(QFile::link(open, link));

    struct Case
    {
        const char *what;
        QString folder;
        bool taken;
    };
    const Case cases[]
        = { { "a missing folder", missing, true }, { "a folder others may read", open, true },
              { "a file", file, false }, { "a link to a folder", link, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_EQ(SpooledBody::prepareFolder(c.folder, &error), c.taken) << qPrintable(error);
        // The error text is filled exactly when the folder is refused, so a caller may rely on
        // either sign.
        EXPECT_EQ(error.isEmpty(), c.taken);
        // In Qt's permission flags 0x7000 is the owner and 0x0700 the current user. With those
        // masked out, what remains is group and others, and it must be empty.
        if (c.taken) {
            // Nobody but the owner.
            EXPECT_EQ(QFileInfo(c.folder).permissions() & ~QFile::Permissions(0x7700),
                QFile::Permissions());
        }
    }
    EXPECT_FALSE(QFile::exists(left.fileName()));
    EXPECT_TRUE(QFile::exists(other.fileName()));

    // A body's file is in the folder's listing at no moment, and gives back what was written.
    SpooledBody::Failure failure {};
    // The folder named missing exists by now, as the loop above had it made.
    const auto body = SpooledBody::create(missing, &failure);
    ASSERT_TRUE(body);
    EXPECT_TRUE(QDir(missing).isEmpty());
    EXPECT_TRUE(body->append("{\"a\":", 5, &failure));
    EXPECT_TRUE(body->append("1}", 2, &failure));
    // Two pieces of 5 and 2 bytes come back as one text of 7, in the order they were appended.
    EXPECT_EQ(body->bytes(&failure), QByteArray(R"({"a":1})"));
    EXPECT_EQ(failure, SpooledBody::Failure::none);
}

TEST_F(ReceivedBodiesTest, ABodyThatFindsNoRoomInTimeIsToldToComeBackAndLeavesNothing)
{
    ConnectionLimits limits;
    limits.bodyBudgetBytes = 120'000;
    // The same deadline that ends a stalled body also bounds how long a complete one waits for
    // memory: 300 ms here, against the 3 seconds the other body is held.
    limits.bodyStallMs = 300;
    const auto gateway = startSpooling(limits);
    ASSERT_TRUE(gateway);
    const auto post = [&](const QByteArray &path, const QByteArray &body) {
        return exchange(gateway->port(),
            "POST " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    };
    ASSERT_EQ(
        post("/__control/faults", R"({"target":"function:parse-voice-ledger","delay_ms":3000})")
            .status,
        201);
    // One body holds the memory budget for three seconds; the next waits past its deadline.
    Connection holding(gateway->port());
    ASSERT_TRUE(holding.connected);
    holding.socket.write(voiceCall(QByteArray(100'000, 'h')));
    Connection waiting(gateway->port());
    ASSERT_TRUE(waiting.connected);
    // The second body may be sent only when the first has reached its route and holds the memory;
    // otherwise the second could be the one that gets it.
    ASSERT_TRUE(spinUntil([&] {
        return exchange(gateway->port(),
                   "GET /__control/faults HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                   .body
            == "[]";
    }));
    // A small call follows the large one in the same write. On its own it would fit, so it shows
    // what happens to requests behind a refused one.
    waiting.socket.write(voiceCall(QByteArray(100'000, 'w')) + voiceCall("arkasindan"));
    ASSERT_TRUE(spinUntil([&] { return waiting.received.endsWith('}'); }));
    EXPECT_TRUE(waiting.received.startsWith("HTTP/1.1 503")) << waiting.received.constData();
    EXPECT_TRUE(waiting.received.contains("Retry-After: "));
    // Exactly one answer: after the refusal the call behind it is neither answered nor, as the
    // record below confirms, handled.
    EXPECT_EQ(waiting.answers(), 1) << waiting.received.constData();
    // The one holding the budget is served; nothing of the other was handled or kept.
    ASSERT_TRUE(spinUntil([&] { return holding.received.endsWith('}'); }));
    EXPECT_TRUE(holding.received.contains("ai_not_configured")) << holding.received.constData();
    EXPECT_EQ(recordedTexts(gateway->port()), QStringList({ QString(100'000, QLatin1Char('h')) }));
    EXPECT_TRUE(spinUntil([&] { return openFilesIn(0, m_bodies.path()) == 0; }));
}
