#pragma once

// Removes personal data from error texts before they leave the device: e-mail addresses,
// identifiers, URL paths, quoted texts, values in brackets, long tokens and long or separated
// numbers (amounts, dates, phone numbers) become placeholders.
//
// The patterns follow ECMAScript rules without Unicode mode: \w, \d and \b know only ASCII, so
// a Turkish letter ends a word, while white space includes the Unicode spaces. The regular
// expressions refuse to match anything in text that is not valid UTF-16, so an unpaired
// surrogate (a cut emoji, a broken decoder) is replaced first: one bad character must never let
// an address through unscrubbed.

#include <QString>

namespace kp {

/// The text with every unpaired UTF-16 surrogate replaced by U+FFFD; valid text stays as it is.
QString withPairedSurrogates(const QString &text);

/// The scrubbed form of an error message: "Müşteri ali@x.com bulunamadı" gives
/// "Müşteri <eposta> bulunamadı"; white space collapsed to single spaces and trimmed.
QString errorLogScrubber(const QString &text);

/// The scrubbed form of one stack-trace line: file paths keep only their last segment, web
/// addresses only their host; e-mail addresses, identifiers, quoted texts and secret-looking
/// tokens (24 or more word characters with a digit among them) become placeholders. Line
/// numbers and function names stay, so the trace still says where it happened.
QString scrubStackLine(const QString &line);

} // namespace kp
