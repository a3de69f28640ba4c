/*
 * Finds a latitude and longitude in pasted text or page source by trying regular expressions in a
 * fixed order. Each pattern captures the latitude first and the longitude second, and pairOf()
 * turns a match into a point or rejects it. Links are percent-decoded before matching, page bodies
 * are not.
 */
#include "features/field/dealer_location_links.h"

#include <QRegularExpression>
#include <QUrl>

namespace kp {

namespace {

// Relies on group 1 being the latitude and group 2 the longitude, so a new pattern must keep that
// order.
std::optional<GeoPoint> pairOf(const QRegularExpressionMatch &m)
{
    bool latOk = false;
    bool lngOk = false;
    const double lat = m.captured(1).toDouble(&latOk);
    const double lng = m.captured(2).toDouble(&lngOk);
    if (!latOk || !lngOk || !isPlausibleLocation(lat, lng))
        return std::nullopt;
    return GeoPoint { lat, lng };
}

const QRegularExpression &pinPattern()
{
    static const QRegularExpression p(QStringLiteral("!3d(-?\\d+\\.\\d+)!4d(-?\\d+\\.\\d+)"));
    return p;
}

const QRegularExpression &centrePattern()
{
    static const QRegularExpression p(QStringLiteral("/@(-?\\d+\\.\\d+),(-?\\d+\\.\\d+)"));
    return p;
}

} // namespace

QString decodeLinkText(const QString &text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    // A malformed escape ("%G1", a cut-off "%2") or bytes that are not UTF-8 leave the text as
    // it was, so a link is never read through a half-decoded copy.
    static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    if (badEscape.match(text).hasMatch())
        return text;
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    const QString decoded = QString::fromUtf8(bytes);
    // Bytes such as "%FF" decode to the replacement character; one already in the source proves
    // nothing, so the decoded text is then kept.
    if (decoded.contains(QChar::ReplacementCharacter)
        && !text.contains(QChar::ReplacementCharacter))
        return text;
    return decoded;
}

std::optional<GeoPoint> parseMapLinkCoordinates(const QString &text)
{
    static const QRegularExpression query(QStringLiteral(
        "[?&](?:q|query|ll|destination|daddr|center)=(-?\\d+\\.\\d+)\\s*,\\s*(-?\\d+\\.\\d+)"));
    static const QRegularExpression geo(
        QStringLiteral("geo:(-?\\d+\\.\\d+)\\s*,\\s*(-?\\d+\\.\\d+)"));
    // Anchored at both ends, so numbers inside a sentence do not count: "38.370, 33.970" matches,
    // "38.37, 33.97" does not.
    static const QRegularExpression typed(
        QStringLiteral("^\\s*(-?\\d{1,2}\\.\\d{3,})\\s*,\\s*(-?\\d{1,3}\\.\\d{3,})\\s*$"));
    const QString t = decodeLinkText(text);
    // The order is the priority. Only the first match of a pattern is tried, and an implausible
    // pair, such as a 0.0/0.0 pin, moves on to the next pattern.
    for (const QRegularExpression *pattern :
        { &pinPattern(), &query, &geo, &centrePattern(), &typed }) {
        const QRegularExpressionMatch m = pattern->match(t);
        if (!m.hasMatch())
            continue;
        if (const auto point = pairOf(m))
            return point;
    }
    return std::nullopt;
}

std::optional<QString> findUrlInText(const QString &text)
{
    static const QRegularExpression url(QStringLiteral("https?://\\S+"));
    const QRegularExpressionMatch m = url.match(text);
    return m.hasMatch() ? std::optional(m.captured(0)) : std::nullopt;
}

std::optional<GeoPoint> coordinatesFromPageBody(const QString &body)
{
    // The body is searched undecoded, so the comma is matched in its escaped form.
    static const QRegularExpression encodedCentre(
        QStringLiteral("center=(-?\\d+\\.\\d+)%2C(-?\\d+\\.\\d+)"));
    for (const QRegularExpression *pattern : { &pinPattern(), &centrePattern(), &encodedCentre }) {
        const QRegularExpressionMatch m = pattern->match(body);
        if (m.hasMatch())
            return pairOf(m);
    }
    return std::nullopt;
}

} // namespace kp
