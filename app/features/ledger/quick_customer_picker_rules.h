#pragma once

// Matching typed text against customer names in quick entry: Turkish letters are folded to
// their plain Latin forms, so "carsi" finds "Çarşı" and "SEKERCI" finds "Şekerci".

#include <QString>

namespace kp {

/// Each of ı İ ğ Ğ ü Ü ş Ş ö Ö ç Ç becomes its plain letter (i g u s o c); every other
/// character its lower-case form.
QString foldForSearch(const QString &text);

/// Whether the name matches the typed text: the folded name contains the folded text; an
/// empty text matches every name.
bool foldedNameMatches(const QString &name, const QString &typed);

/// Whether the typed text may become a new customer's name: at least two characters once
/// trimmed, and no existing name is the same after trimming and folding.
bool offersNewName(const QString &typed, bool exactNameExists);

/// Whether a name equals the typed text once both are trimmed and folded.
bool sameFoldedName(const QString &name, const QString &typed);

} // namespace kp
