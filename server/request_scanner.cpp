/*
 * Follows the framing of an HTTP/1.1 byte stream as it arrives in pieces of any size, to tell
 * where each request's head and body end and to stop at the first broken limit. Bytes enter
 * through feed, which repeats feedStep; body bytes are counted off, while other bytes are gathered
 * into lines that lineDone handles by state. A finished head leads to a body, to chunks or
 * straight to the next request, and startRequest resets the per-request fields. Callbacks report
 * bytes, heads, chunks and ends along the way, and onHead or onChunk can halt the scan by
 * returning false.
 */
#include "request_scanner.h"

#include <cstring>

namespace kpb {

namespace {

// Only the headers that frame a request are read; longer lines are measured, not kept.
constexpr qsizetype keptLineBytes = 8 * 1024;

} // namespace

// The HTTP status to answer a verdict with. 0 for held means there is no status to send, since a
// callback stopped the scan and not a limit or bad framing.
int RequestScanner::status(Verdict verdict)
{
    switch (verdict) {
    case Verdict::fine:
        return 200;
    case Verdict::lineTooLong:
        return 414;
    case Verdict::headersTooLarge:
        return 431;
    case Verdict::bodyTooLarge:
        return 413;
    case Verdict::malformed:
        return 400;
    case Verdict::held:
        return 0;
    }
    return 400;
}

const char *RequestScanner::message(Verdict verdict)
{
    switch (verdict) {
    case Verdict::fine:
        return "";
    case Verdict::lineTooLong:
        return "the request line is longer than the gateway accepts";
    case Verdict::headersTooLarge:
        return "the request carries more headers than the gateway accepts";
    case Verdict::bodyTooLarge:
        return "the body is larger than the gateway accepts";
    case Verdict::malformed:
        return "the request's framing cannot be read";
    case Verdict::held:
        return "";
    }
    return "";
}

// Consumes bytes until they run out, the verdict is no longer fine, the scanner is paused or the
// connection is upgraded. State carries over between calls, so a line or body may be split
// anywhere.
RequestScanner::Verdict RequestScanner::feed(const QByteArray &bytes)
{
    const char *begin = bytes.constData();
    const char *p = begin;
    const char *end = p + bytes.size();
    // Offset in this feed just past the last request that ended in it: 60 if one ended after 60 of
    // 100 bytes, 0 if none ended.
    m_startInLastFeed = 0;
    while (p < end && m_verdict == Verdict::fine && !m_paused) {
        if (m_upgrade)
            return m_verdict; // the connection now speaks another protocol
        const quint64 ended = m_requestsEnded;
        feedStep(p, end);
        if (m_requestsEnded != ended)
            m_startInLastFeed = p - begin;
    }
    return m_verdict;
}

// Takes one run of body bytes or one line, or as much of either as has arrived, and moves p past
// it. onBytes sees the bytes before they are judged, so it also receives the piece that brings a
// refusal.
void RequestScanner::feedStep(const char *&p, const char *end)
{
    switch (m_state) {
    case State::body:
    case State::chunkData: {
        // Never reads past the body's end, since the bytes after it may belong to the next
        // request.
        const qint64 n = qMin<qint64>(m_remaining, end - p);
        if (onBytes)
            onBytes(Part::content, p, n);
        p += n;
        m_remaining -= n;
        if (m_remaining == 0) {
            if (m_state == State::body)
                startRequest();
            else
                m_state = State::chunkEnd;
        }
        break;
    }
    default: {
        // A line: up to and including its "\n".
        const char *newline = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
        const char *stop = newline ? newline + 1 : end;
        const qint64 n = stop - p;
        if (onBytes)
            onBytes(m_state == State::requestLine || m_state == State::headers ? Part::head
                                                                               : Part::framing,
                p, n);
        if (m_line.size() < keptLineBytes)
            m_line.append(p, qMin<qsizetype>(qsizetype(n), keptLineBytes - m_line.size()));
        // Counts the full length even when m_line has stopped growing, so the limits below hold
        // for lines longer than what is kept.
        m_lineBytes += n;
        p = stop;
        // Limits are checked on unfinished lines too; otherwise a line that never ends would never
        // be refused.
        if (m_state == State::requestLine && m_lineBytes > m_limits.maxRequestLineBytes)
            refuse(Verdict::lineTooLong);
        else if ((m_state == State::headers || m_state == State::trailers)
            && m_headerBytes + m_lineBytes > m_limits.maxHeaderBytes)
            refuse(Verdict::headersTooLarge);
        else if ((m_state == State::chunkSize || m_state == State::chunkEnd)
            && m_lineBytes > keptLineBytes)
            refuse(Verdict::malformed);
        else if (newline)
            lineDone();
        break;
    }
    }
}

// Handles one complete line by state. The line buffer is emptied first, so the next line starts
// clean whichever branch returns early.
void RequestScanner::lineDone()
{
    QByteArray line = m_line;
    const qint64 lineBytes = m_lineBytes;
    m_line.clear();
    m_lineBytes = 0;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    switch (m_state) {
    case State::requestLine: {
        if (line.isEmpty())
            break; // blank lines between requests are passed over
        m_state = State::headers;
        const qsizetype space = line.indexOf(' ');
        // "GET /a HTTP/1.1" gives method "GET" and target "/a": the first space ends the method
        // and the last one cuts off the version. A line without a space leaves both empty.
        m_head.method = line.left(qMax<qsizetype>(0, space));
        m_head.target = space > 0 ? line.mid(space + 1) : QByteArray();
        if (const qsizetype v = m_head.target.lastIndexOf(' '); v >= 0)
            m_head.target.truncate(v);
        m_upload = space > 0 && line.mid(space + 1).startsWith(m_limits.uploadPrefix);
        m_recording = space > 0 && line.mid(space + 1).startsWith(m_limits.recordingTarget);
        break;
    }
    case State::headers:
        if (line.isEmpty())
            return headEnded();
        m_headerBytes += lineBytes;
        if (++m_headerCount > m_limits.maxHeaderCount)
            return refuse(Verdict::headersTooLarge);
        m_line = line;
        headerLine();
        m_line.clear();
        break;
    case State::chunkSize:
        m_line = line;
        chunkSizeLine();
        m_line.clear();
        break;
    case State::chunkEnd:
        if (!line.isEmpty())
            return refuse(Verdict::malformed);
        m_state = State::chunkSize;
        break;
    // Trailers add to the same byte and count totals as the headers, which are reset only when the
    // request ends.
    case State::trailers:
        if (line.isEmpty())
            return startRequest();
        m_headerBytes += lineBytes;
        if (++m_headerCount > m_limits.maxHeaderCount)
            return refuse(Verdict::headersTooLarge);
        break;
    case State::body:
    case State::chunkData:
        break;
    }
}

// Picks out the headers that decide framing, upgrade and caller; names are compared in lower case,
// and others are passed over.
void RequestScanner::headerLine()
{
    const qsizetype colon = m_line.indexOf(':');
    if (colon <= 0)
        return; // the server library judges the line itself
    const QByteArray name = m_line.left(colon).trimmed().toLower();
    const QByteArray value = m_line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        bool ok = false;
        const qint64 length = value.toLongLong(&ok);
        // A repeated Content-Length is accepted only with the same value, as two lengths would put
        // the body's end in two places.
        if (!ok || length < 0 || (m_contentLength >= 0 && m_contentLength != length))
            return refuse(Verdict::malformed);
        m_contentLength = length;
    } else if (name == "transfer-encoding") {
        // Chunked is the one transfer coding whose end this scanner can find, so any other value,
        // lists included, is refused.
        if (value.toLower() != "chunked")
            return refuse(Verdict::malformed);
        m_chunked = true;
    } else if (name == "upgrade") {
        m_websocketAsked = value.toLower() == "websocket";
    } else if (name == "authorization") {
        m_head.authorization = value;
    } else if (name == "apikey") {
        m_head.apikey = value;
    }
}

// Decides what follows the blank line after the headers. The checks come before onHead, so it
// never sees a head with conflicting framing or a declared length over the limit.
void RequestScanner::headEnded()
{
    if (m_chunked && m_contentLength >= 0)
        return refuse(Verdict::malformed);
    if (m_websocketAsked) {
        m_upgrade = true;
        return; // handed to the WebSocket side, which has its own frame limits
    }
    if (m_contentLength > bodyLimit())
        return refuse(Verdict::bodyTooLarge);
    // -1 tells onHead that the length is not known yet because the body is chunked; a request with
    // neither framing header has length 0.
    m_head.contentLength = m_chunked ? -1 : qMax<qint64>(0, m_contentLength);
    if (onHead && !onHead(m_head))
        return refuse(Verdict::held);
    if (m_chunked) {
        m_state = State::chunkSize;
        return;
    }
    if (m_contentLength > 0) {
        m_state = State::body;
        m_remaining = m_contentLength;
        return;
    }
    startRequest();
}

void RequestScanner::chunkSizeLine()
{
    QByteArray size = m_line;
    const qsizetype extension = size.indexOf(';');
    // Chunk extensions are dropped: "1a;x=y" is read as hexadecimal 1a, a chunk of 26 bytes.
    if (extension >= 0)
        size.truncate(extension);
    size = size.trimmed();
    bool ok = false;
    const qint64 n = size.toLongLong(&ok, 16);
    // Fifteen hexadecimal digits stay below 2^60, which leaves room in 64 bits for adding the size
    // to the running total.
    if (!ok || n < 0 || size.size() > 15)
        return refuse(Verdict::malformed);
    // A zero chunk ends the body; what follows is trailer lines up to a blank one.
    if (n == 0) {
        m_state = State::trailers;
        return;
    }
    // The total is charged from the announced size, so a body over the limit is refused before
    // that chunk's data is read.
    m_bodyBytes += n;
    if (m_bodyBytes > bodyLimit())
        return refuse(Verdict::bodyTooLarge);
    if (onChunk && !onChunk(n))
        return refuse(Verdict::held);
    m_state = State::chunkData;
    m_remaining = n;
}

RequestScanner::Phase RequestScanner::phase() const
{
    switch (m_state) {
    // A partly received request line already counts as head; with no bytes of a line pending, the
    // connection is between requests.
    case State::requestLine:
        return m_lineBytes > 0 ? Phase::head : Phase::between;
    case State::headers:
        return Phase::head;
    default:
        return Phase::body;
    }
}

void RequestScanner::startRequest()
{
    // The callback runs before the reset, while the fields of the ended request are still in
    // place.
    if (m_state != State::requestLine && onRequestEnded)
        onRequestEnded();
    ++m_requestsEnded;
    m_head = {};
    m_state = State::requestLine;
    m_line.clear();
    m_lineBytes = 0;
    m_headerBytes = 0;
    m_headerCount = 0;
    // -1 means no Content-Length was seen, which headerLine and headEnded tell apart from a length
    // of 0.
    m_contentLength = -1;
    m_chunked = false;
    m_upload = false;
    m_recording = false;
    m_websocketAsked = false;
    m_remaining = 0;
    m_bodyBytes = 0;
}

} // namespace kpb
