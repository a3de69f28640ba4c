/*
 * Turns address book contacts into sorted entries and tests single entries against the known
 * customers and the search text, comparing names in lower case throughout.
 */
#include "features/customers/import_contact_rules.h"

#include "database/search_text.h"

#include <algorithm>

namespace kp {

QList<ContactEntry> contactEntries(const QList<AddressBookContact> &contacts)
{
    QList<ContactEntry> entries;
    for (const AddressBookContact &contact : contacts) {
        const QString name = contact.displayName.value_or(QString()).trimmed();
        if (name.isEmpty())
            continue;
        std::optional<QString> phone;
        // Only the first number counts: when it is blank, the entry has no phone even if others
        // follow.
        if (!contact.phones.isEmpty() && !contact.phones.first().trimmed().isEmpty())
            phone = contact.phones.first().trimmed();
        entries << ContactEntry { contact.identifier.isEmpty() ? name : contact.identifier, name,
            phone };
    }
    // Stable, so names that differ only in case, such as "Ali" and "ALI", keep the address book's
    // order.
    std::stable_sort(
        entries.begin(), entries.end(), [](const ContactEntry &a, const ContactEntry &b) {
            return a.name.toLower() < b.name.toLower();
        });
    return entries;
}

bool isExistingContact(const ContactEntry &entry, const ExistingCustomerKeys &existing)
{
    if (entry.phone) {
        const QString key = db::phoneKey(*entry.phone);
        // A phone with an empty key never matches here; the name alone then decides.
        if (!key.isEmpty() && existing.phoneKeys.contains(key))
            return true;
    }
    return existing.names.contains(entry.name.toLower());
}

bool contactMatchesQuery(const ContactEntry &entry, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return true;
    if (entry.name.toLower().contains(q))
        return true;
    // A phone held as "555 12 34" is searched as "5551234", so the query "512" finds it.
    return entry.phone && QString(*entry.phone).remove(u' ').contains(q);
}

} // namespace kp
