#include "database/name_order.h"

#include <unicode/ucol.h>

#include <memory>
#include <stdexcept>

namespace kp::db {

namespace {

struct CollatorClose
{
    void operator()(UCollator *c) const { ucol_close(c); }
};

/// The Turkish collator as QCollator(QLocale(Turkish, Turkey)) sets it up for the "TURKCE"
/// collation: canonical equivalents equal (normalization on), case and accents weighed
/// (tertiary strength), digits one by one and punctuation weighed like letters. One per
/// thread: a collator is not to be used by two threads at once.
UCollator *turkishCollator()
{
    thread_local const std::unique_ptr<UCollator, CollatorClose> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, CollatorClose> made(ucol_open("tr", &status));
        ucol_setAttribute(made.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        ucol_setAttribute(made.get(), UCOL_STRENGTH, UCOL_DEFAULT_STRENGTH, &status);
        ucol_setAttribute(made.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
        ucol_setAttribute(made.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        if (U_FAILURE(status))
            throw std::runtime_error("the Turkish collator could not be opened");
        return made;
    }();
    return collator.get();
}

} // namespace

QByteArray nameSortKey(QStringView name)
{
    // The collator's own key, which ends in its one zero byte: two keys that differ are told
    // apart at or before it, just as the collator tells the names apart.
    const auto *text = reinterpret_cast<const UChar *>(name.utf16());
    const auto length = int32_t(name.size());
    QByteArray key(int(name.size()) * 4 + 16, Qt::Uninitialized);
    int32_t used = ucol_getSortKey(turkishCollator(), text, length,
        reinterpret_cast<uint8_t *>(key.data()), int32_t(key.size()));
    if (used > key.size()) {
        key.resize(used);
        used = ucol_getSortKey(turkishCollator(), text, length,
            reinterpret_cast<uint8_t *>(key.data()), int32_t(key.size()));
    }
    key.resize(used);
    // Names the collator holds equal are ordered by their code units, as the collation breaks
    // the tie: two bytes each, high byte first, so a shorter name that starts the other is first.
    key.reserve(key.size() + name.size() * 2);
    for (const QChar ch : name) {
        key.append(char(ch.unicode() >> 8));
        key.append(char(ch.unicode() & 0xFF));
    }
    return key;
}

} // namespace kp::db
