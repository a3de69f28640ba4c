/*
 * Builds the script that sends one portal command from the signed-in page, and turns what that
 * script posts back into a reply object. PortalCallTracker::begin hands out the call id that goes
 * into portalCommandScript, and the message returning with that id goes to accept, or timeOut ends
 * the call instead. Failures on this side take the same shape as a portal refusal, an object with
 * `error`, so the reply tests and portalErrorText read both alike. Only the tracker's m_fromPortal
 * flag tells them apart, and dropsDraftUuid depends on it.
 */
#include "features/einvoice/portal_bridge.h"

#include "core/preferences.h"
#include "core/translation_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace kp {

namespace {

// Gives any JSON value as text, because `data` and `error` need not be strings. A missing value
// becomes empty text while an explicit null becomes "null"; 17 significant digits keep a double
// exact, so 5 gives "5" but 0.1 gives "0.10000000000000001".
QString valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Undefined:
        break;
    }
    return QString();
}

} // namespace

QUrl portalAddress(bool testPortal)
{
    const QUrl fallback(
        QString::fromLatin1(testPortal ? kPortalTestAddress : kPortalProductionAddress));
    const QUrl set(Preferences::instance().string(
        QString::fromLatin1(testPortal ? kPortalTestAddressKey : kPortalAddressKey)));
    // Only a whole web address replaces the portal; anything else keeps the tax authority's.
    const bool web
        = set.scheme() == QLatin1String("https") || set.scheme() == QLatin1String("http");
    // A host name typed without a scheme parses as a path with an empty scheme, so it ends in the
    // fallback.
    return set.isValid() && web && !set.host().isEmpty() ? set : fallback;
}

bool isOnPortalOrigin(const QUrl &pageAddress, const QUrl &portal)
{
    // Addresses such as about:blank have no host; without this test two hostless addresses of one
    // scheme could compare as equal.
    if (!pageAddress.isValid() || !portal.isValid() || pageAddress.host().isEmpty())
        return false;
    // Fills in the scheme's default port, so https without a port equals https with 443, while
    // 8443 differs.
    const auto port = [](const QUrl &url) {
        return url.port(url.scheme() == QLatin1String("https") ? 443
                : url.scheme() == QLatin1String("http")        ? 80
                                                               : -1);
    };
    return pageAddress.scheme() == portal.scheme()
        && pageAddress.host().compare(portal.host(), Qt::CaseInsensitive) == 0
        && port(pageAddress) == port(portal);
}

QJsonObject portalErrorReply(const QString &text)
{
    return QJsonObject { { QStringLiteral("error"), text } };
}

QString portalCommandScript(const QString &command, const QString &callId, const QString &pageName,
    const db::OrderedJsonObject &arguments)
{
    using db::jsonQuote;
    // All values go into one arg() call, which substitutes them together; chained calls would also
    // replace a "%2" occurring inside an earlier value. The script returns nothing itself: the
    // fetch finishes later, and both its failures and thrown exceptions are posted to the channel.
    const QString sessionMissing
        = translate(QStringLiteral("Oturum bulunamadı, tekrar giriş yapın"));
    // __kalvorenToken keeps the session token for later commands once the address has lost it.
    // The script runs in its own script world, so the page's scripts can neither read the token
    // kept here nor call the channel.
    return QStringLiteral(R"JS((function () {
  var cmd = %1, callid = %2, pageName = %3, jp = %4;
  function post(answer) {
    answer.callid = callid;
    KalvorenGib.postMessage(JSON.stringify(answer));
  }
  function failure(e) {
    return String((e && e.message) || e);
  }
  try {
    var token = window.__kalvorenToken;
    if (!token)
      token = new URL(window.location.href).searchParams.get("token");
    if (!token) {
      post({ error: %5 });
      return;
    }
    window.__kalvorenToken = token;
    var form = new URLSearchParams();
    form.append("cmd", cmd);
    form.append("callid", callid);
    form.append("pageName", pageName);
    form.append("token", token);
    form.append("jp", jp);
    fetch(window.location.origin + %6, {
      method: "POST",
      credentials: "same-origin",
      headers: { "Content-Type": "application/x-www-form-urlencoded;charset=UTF-8" },
      body: form.toString()
    }).then(function (response) { return response.text(); })
      .then(function (text) { post({ body: text }); })
      .catch(function (e) { post({ error: failure(e) }); });
  } catch (e) {
    post({ error: failure(e) });
  }
})();)JS")
        .arg(jsonQuote(command), jsonQuote(callId), jsonQuote(pageName),
            jsonQuote(arguments.toJsonText()), jsonQuote(sessionMissing),
            jsonQuote(QString::fromLatin1(kPortalDispatchPath)));
}

QString PortalCallTracker::begin()
{
    m_pending = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return *m_pending;
}

std::optional<QJsonObject> PortalCallTracker::accept(const QString &message)
{
    if (!m_pending)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (!document.isObject())
        return std::nullopt; // not written by the command script: it carries no call id
    const QJsonObject answer = document.object();
    // A message without a call id reads as an empty string here and cannot match a generated id.
    if (answer.value(QStringLiteral("callid")).toString() != *m_pending)
        return std::nullopt;
    // The call ends before its content is read, so an unreadable body also ends it and a repeated
    // message is ignored.
    m_pending.reset();
    m_fromPortal = false;
    if (answer.contains(QStringLiteral("error")))
        return portalErrorReply(valueText(answer.value(QStringLiteral("error"))));
    // The body is JSON text inside the JSON message, hence the second parse.
    const QJsonDocument body
        = QJsonDocument::fromJson(answer.value(QStringLiteral("body")).toString().toUtf8());
    // An HTML page or a bare JSON array lands here, with m_fromPortal still false.
    if (!body.isObject())
        return portalErrorReply(translate(QStringLiteral("GİB yanıtı okunamadı")));
    // Holds even if the portal's object carries its own `error`: that is a refusal, not an unknown
    // outcome.
    m_fromPortal = true;
    return body.object();
}

QJsonObject PortalCallTracker::timeOut()
{
    m_pending.reset();
    m_fromPortal = false;
    return portalErrorReply(translate(QStringLiteral("GİB yanıt vermedi")));
}

bool isDraftCreated(const QJsonObject &reply)
{
    if (reply.contains(QStringLiteral("error")))
        return false;
    return valueText(reply.value(QStringLiteral("data"))).contains(QStringLiteral("başarıyla"));
}

bool isInvoicePage(const QJsonObject &reply)
{
    if (reply.contains(QStringLiteral("error")))
        return false;
    const QJsonValue data = reply.value(QStringLiteral("data"));
    return data.isString() && data.toString().contains(QLatin1Char('<'));
}

bool dropsDraftUuid(const QJsonObject &reply, bool fromPortal)
{
    // A refusal from the portal gives true; a time-out gives false, as does a reply whose `data`
    // reports success.
    return fromPortal && !isDraftCreated(reply);
}

QString portalErrorText(const QJsonObject &reply)
{
    QJsonValue value;
    // A missing or non-array `messages` yields an empty array, so the choice falls through to
    // `error`, then `data`.
    const QJsonArray messages = reply.value(QStringLiteral("messages")).toArray();
    if (!messages.isEmpty() && messages.first().isObject())
        value = messages.first().toObject().value(QStringLiteral("text"));
    else if (reply.contains(QStringLiteral("error")))
        value = reply.value(QStringLiteral("error"));
    else if (reply.contains(QStringLiteral("data")))
        value = reply.value(QStringLiteral("data"));
    else
        value = translate(QStringLiteral("bilinmeyen hata"));
    const QString text = valueText(value);
    if (text.contains(QStringLiteral("e-Fatura kullanıcısı")))
        return translate(QStringLiteral("Bu bayi e-Fatura kullanıyor; ona e-Arşiv kesilemez. "
                                        "Faturayı GİB e-Fatura portalından kesin."));
    return text;
}

} // namespace kp
