#pragma once

// Reading a dealer's shop position out of what a user pastes: a maps share link (long or
// short), a geo URI, a link with the coordinates in a query parameter, or typed coordinates
// ("38.370, 33.970"). Only plausible places are taken: |lat| ≤ 90, |lng| ≤ 180 and not
// (0, 0), the pair a broken link or an empty form gives.
//
//   parseMapLinkCoordinates("https://www.google.com/maps/place/x/@38.1,33.2,17z/data=!3d38.37!4d33.97")
//       // -> GeoPoint { 38.37, 33.97 }: the place's own pin wins over the map centre

#include "features/field/geo_point.h"

#include <QString>

#include <optional>

namespace kp {

/// The text with its percent-escapes decoded as UTF-8 ("+" stays "+"); the text unchanged
/// when it does not decode.
QString decodeLinkText(const QString &text);

/// The coordinates a link or typed text carries, by the first of these that gives a plausible
/// pair: the place pin ("!3d…!4d…"), a query parameter (q, query, ll, destination, daddr,
/// center), a geo URI, the map centre ("/@lat,lng"), or the whole text being two decimal
/// numbers with at least three decimals each. Every number needs a decimal point.
std::optional<GeoPoint> parseMapLinkCoordinates(const QString &text);

/// The first "http://" or "https://" link in the text (up to the next white space).
std::optional<QString> findUrlInText(const QString &text);

/// The coordinates a downloaded maps page names: the first of the place pin, the map centre
/// and the encoded "center=lat%2Clng" that occurs decides; none when its pair is not a
/// plausible place.
std::optional<GeoPoint> coordinatesFromPageBody(const QString &body);

} // namespace kp
