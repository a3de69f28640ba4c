#pragma once

// The forms in which typed text is compared with stored customer text. A shop owner types
// without Turkish letters or capitals ("sukru" for "ŞÜKRÜ", "ISIK" for "Işık") and types a
// phone number the way he reads it ("0532 111", "+90 532 …"); these keys make all of those
// meet the stored form. The SQL functions "search_fold(text)" and "phone_key(text)" that every
// connection registers give the same keys inside a query.

#include <QString>
#include <QStringList>

namespace kp::db {

/// Text as every customer search compares it: decomposed and stripped of accents (ş→s, ç→c,
/// ğ→g, ö→o, ü→u, â→a, İ→i), dotless ı read as i, lower case, surrounding white space dropped
/// and inner runs of it made one space. "ŞÜKRÜ  ÇAĞLAR " and "sukru caglar" give one key.
QString searchFold(const QString &text);

/// The digits of a phone number without its trunk or country prefix.
struct PhoneDigits
{
    /// The remaining digits; empty for a text without digits.
    QString digits;
    /// A leading "0", "+90", "0090" (or the "90" of a twelve-digit number) was removed, so the
    /// digits are where the number starts.
    bool prefixRemoved = false;
};

/// A Turkish number written in any of its forms loses its prefix: "0532 111 22 33",
/// "+90 532 111 22 33", "(532) 111-22-33" and "905321112233" all give "5321112233". Numbers
/// of another country keep their country code.
PhoneDigits phoneDigits(const QString &phone);

/// The digits of phoneDigits() alone: two numbers with one key are the same number.
QString phoneKey(const QString &phone);

/// The pieces ("grams") of a stored search key as full-text tokens, apart by spaces, each once:
/// every run of one, two and three characters of every field of the key (fields apart by
/// char 31, and no gram spans two), read by the full-text index's plain tokenizer as one token
/// each. A text that contains a typed text contains all of its grams (searchGramTokens), so the
/// index gives every match among its candidates, however short the typed text. The SQL function
/// "search_grams(text)" gives the same inside a query.
QString searchGrams(const QString &key);

/// The grams of a typed text, already folded, as searchGrams() writes them: its three-character
/// pieces, or the text itself as one piece when it is shorter; none for an empty text. Each
/// token is letters, digits and characters above ASCII only, so a list of them joined by spaces
/// is a full-text query of plain terms that typed text cannot turn into an operator.
QStringList searchGramTokens(const QString &folded);

} // namespace kp::db
