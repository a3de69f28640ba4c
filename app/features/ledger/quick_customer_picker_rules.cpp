#include "features/ledger/quick_customer_picker_rules.h"

namespace kp {

namespace {

QChar foldChar(QChar c)
{
    switch (c.unicode()) {
    case u'ı':
    case u'İ':
        return u'i';
    case u'ğ':
    case u'Ğ':
        return u'g';
    case u'ü':
    case u'Ü':
        return u'u';
    case u'ş':
    case u'Ş':
        return u's';
    case u'ö':
    case u'Ö':
        return u'o';
    case u'ç':
    case u'Ç':
        return u'c';
    default:
        return c.toLower();
    }
}

} // namespace

QString foldForSearch(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(foldChar(c));
    return out;
}

bool foldedNameMatches(const QString &name, const QString &typed)
{
    const QString q = foldForSearch(typed);
    return q.isEmpty() || foldForSearch(name).contains(q);
}

bool offersNewName(const QString &typed, bool exactNameExists)
{
    return typed.trimmed().size() >= 2 && !exactNameExists;
}

bool sameFoldedName(const QString &name, const QString &typed)
{
    return foldForSearch(name.trimmed()) == foldForSearch(typed.trimmed());
}

} // namespace kp
