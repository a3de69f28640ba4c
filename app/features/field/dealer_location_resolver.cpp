#include "features/field/dealer_location_resolver.h"

#include "core/log.h"
#include "features/field/dealer_location_links.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>

#include <qcoro/qcoronetworkreply.h>

namespace kp {

namespace {

bool isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/// One GET without following redirects, ended when the deadline passes or the body grows
/// past the limit (the reply then finishes aborted). The body is kept only when wanted.
struct Fetch
{
    int status = 0;
    QByteArray location;
    QByteArray body;
    bool complete = false;
};

QCoro::Task<Fetch> fetch(
    QNetworkAccessManager &network, QUrl url, QDeadlineTimer deadline, qint64 maxBodyBytes)
{
    QNetworkRequest request(url);
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, MapLinkResolver::userAgent());
    QPointer<QNetworkReply> reply = network.get(request);
    Fetch out;
    bool tooLarge = false;
    QTimer stopper;
    stopper.setSingleShot(true);
    QObject::connect(&stopper, &QTimer::timeout, reply, [reply] {
        if (reply)
            reply->abort();
    });
    stopper.start(int(std::max<qint64>(0, deadline.remainingTime())));
    // An abort from a handler finishes the reply inside that handler, so this coroutine goes
    // on (and may end) while the reply is still emitting: the handlers refer to this frame
    // and are cut off as soon as the wait is over.
    const QMetaObject::Connection reading
        = QObject::connect(reply, &QNetworkReply::readyRead, reply, [&, reply] {
              // A redirect's body is never wanted; a page body is read up to the limit.
              out.body += reply->readAll();
              if (out.body.size() > maxBodyBytes) {
                  tooLarge = true;
                  reply->abort();
              }
          });
    const QMetaObject::Connection announcing
        = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&, reply] {
              const qint64 announced
                  = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
              if (announced > maxBodyBytes) {
                  tooLarge = true;
                  reply->abort();
              }
          });
    QNetworkReply *pending = reply.data();
    co_await pending;
    QObject::disconnect(reading);
    QObject::disconnect(announcing);
    stopper.stop();
    if (!reply)
        co_return out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.location = reply->rawHeader("Location");
    if (!tooLarge && reply->error() == QNetworkReply::NoError) {
        out.body += reply->readAll();
        out.complete = out.body.size() <= maxBodyBytes;
    } else if (!tooLarge && isRedirect(out.status)) {
        out.complete = true; // a redirect answer is an error code to Qt, not a failure here
    }
    reply->deleteLater();
    co_return out;
}

} // namespace

MapLinkResolver::MapLinkResolver()
    : MapLinkResolver(Limits {})
{ }

MapLinkResolver::MapLinkResolver(Limits limits)
    : m_limits(limits)
{ }

QByteArray MapLinkResolver::userAgent()
{
    return QByteArrayLiteral("KalvorenPlus-MapLink (com.kalvoren.plus)");
}

QCoro::Task<std::optional<GeoPoint>> MapLinkResolver::resolve(QString text) const
{
    if (const auto direct = parseMapLinkCoordinates(text))
        co_return direct;
    const auto link = findUrlInText(text);
    if (!link)
        co_return std::nullopt;
    QUrl current(*link, QUrl::StrictMode);
    if (!isWebLink(current))
        co_return std::nullopt;
    const Limits limits = m_limits;
    // Deleted later, never here: the last answer may resume this coroutine from inside a
    // signal of one of the manager's own replies, which must outlive that signal.
    const std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)> owned(
        new QNetworkAccessManager, [](QNetworkAccessManager *manager) { manager->deleteLater(); });
    QNetworkAccessManager &network = *owned;
    network.setProxy(QNetworkProxy::NoProxy);
    const QDeadlineTimer deadline(limits.timeoutMs);
    for (int attempt = 0; attempt < limits.maxRedirects; ++attempt) {
        QCoro::Task<Fetch> fetching = fetch(network, current, deadline, limits.maxBodyBytes);
        const Fetch answer = co_await fetching;
        if (!answer.complete) {
            logLine(QStringLiteral("📍 Harita linki okunamadı: ") + current.host());
            co_return std::nullopt;
        }
        if (!isRedirect(answer.status) || answer.location.isEmpty()) {
            if (const auto fromLink = parseMapLinkCoordinates(current.toString()))
                co_return fromLink;
            co_return coordinatesFromPageBody(QString::fromUtf8(answer.body));
        }
        current = current.resolved(QUrl(QString::fromUtf8(answer.location)));
        if (!isWebLink(current))
            co_return std::nullopt;
        if (const auto point = parseMapLinkCoordinates(current.toString()))
            co_return point;
    }
    co_return std::nullopt; // still redirecting after the last allowed redirect
}

} // namespace kp
