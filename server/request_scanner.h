#pragma once

// Measures HTTP/1.1 requests as their bytes arrive, before the server library reads them, so
// that an oversized request line, header set or body is refused while it is still on the wire
// rather than after it was held in memory whole. It only follows the framing (request line,
// header lines, Content-Length or chunked body); the server library parses the request itself.

#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace kpb {

/// The size limits of one request.
struct RequestLimits
{
    /// The request line (method, target with its query, version).
    qint64 maxRequestLineBytes = 256 * 1024;
    /// All header lines together.
    qint64 maxHeaderBytes = 64 * 1024;
    int maxHeaderCount = 100;
    qint64 maxBodyBytes = 8 * 1024 * 1024;
    /// The body of a file upload (a target under uploadPrefix), which the storage side then
    /// holds to its own object limit.
    qint64 maxUploadBytes = 6 * 1024 * 1024;
    const char *uploadPrefix = "/storage/v1/";
    /// The body of a voice recording sent for transcription: a recording of up to 24 MiB in
    /// Base64 inside its JSON.
    qint64 maxRecordingBytes = 34 * 1024 * 1024;
    const char *recordingTarget = "/functions/v1/transcribe-audio";
};

/// What the head of a request says, as far as deciding before its body goes.
struct RequestHead
{
    QByteArray method {};
    /// The target as sent (path and query).
    QByteArray target {};
    QByteArray authorization {};
    QByteArray apikey {};
    /// The announced body length; -1 for a chunked body.
    qint64 contentLength = 0;
};

class RequestScanner
{
public:
    explicit RequestScanner(RequestLimits limits)
        : m_limits(limits)
    { }

    /// Asked once a request's head has come whole, before any of its body is passed on: false
    /// refuses the request (Verdict::held; the asker then owns the answer).
    std::function<bool(const RequestHead &)> onHead {};
    /// Asked before more body bytes of a chunked request are let through: false refuses it.
    std::function<bool(qint64 bytes)> onChunk {};
    /// Told when a request has come whole.
    std::function<void()> onRequestEnded {};

    /// What a run of the bytes fed is: a request's head (its line, its header lines and the
    /// blank line that ends them, and blank lines before it), its body's content, or the
    /// framing of a chunked body (chunk sizes, their ends, trailers).
    enum class Part { head, content, framing };
    /// Told of every run of the bytes fed in order, before what they mean is acted on (the
    /// head's last line before onHead); bytes after an upgrade are not told.
    std::function<void(Part part, const char *data, qint64 size)> onBytes {};

    /// Where the connection is between requests: waiting for one, inside a head, inside a body.
    enum class Phase { between, head, body };
    Phase phase() const;
    /// The connection became a WebSocket.
    bool upgraded() const { return m_upgrade; }

    /// Why a request is refused: none, or the status it is answered with.
    enum class Verdict {
        fine,
        /// 414: the request line is too long.
        lineTooLong,
        /// 431: too many header lines, or too many bytes of them.
        headersTooLarge,
        /// 413: the body is larger than allowed.
        bodyTooLarge,
        /// 400: the framing cannot be read (a broken length, a chunk size that is no number).
        malformed,
        /// Refused by onHead or onChunk, which answer it themselves.
        held,
    };

    /// Stops the feed under way after the request that just ended (asked from onRequestEnded):
    /// the bytes after it are the caller's to feed again, once it resumes.
    void pause() { m_paused = true; }
    void resume() { m_paused = false; }

    /// Follows bytes of the connection in arrival order; the first refusal sticks.
    Verdict feed(const QByteArray &bytes);
    Verdict verdict() const { return m_verdict; }
    /// Where in the bytes of the last feed the request it was in the middle of at its end
    /// began: the bytes before belong to earlier, complete requests. 0 when that request began
    /// in an earlier feed.
    qsizetype startInLastFeed() const { return m_startInLastFeed; }

    static int status(Verdict verdict);
    static const char *message(Verdict verdict);

private:
    enum class State { requestLine, headers, body, chunkSize, chunkData, chunkEnd, trailers };
    void feedStep(const char *&p, const char *end);
    void lineDone();
    void headerLine();
    void headEnded();
    void chunkSizeLine();
    void startRequest();
    void refuse(Verdict v) { m_verdict = v; }
    qint64 bodyLimit() const
    {
        if (m_recording)
            return qMax(m_limits.maxBodyBytes, m_limits.maxRecordingBytes);
        return m_upload ? qMax(m_limits.maxBodyBytes, m_limits.maxUploadBytes)
                        : m_limits.maxBodyBytes;
    }

    RequestLimits m_limits;
    Verdict m_verdict = Verdict::fine;
    State m_state = State::requestLine;
    QByteArray m_line;
    qint64 m_lineBytes = 0;
    RequestHead m_head {};
    qint64 m_headerBytes = 0;
    int m_headerCount = 0;
    qint64 m_contentLength = -1;
    bool m_chunked = false;
    bool m_upload = false;
    bool m_recording = false;
    bool m_websocketAsked = false;
    /// The connection became a WebSocket: its bytes are frames, no longer requests.
    bool m_upgrade = false;
    qint64 m_remaining = 0;
    qint64 m_bodyBytes = 0;
    quint64 m_requestsEnded = 0;
    qsizetype m_startInLastFeed = 0;
    bool m_paused = false;
};

} // namespace kpb
