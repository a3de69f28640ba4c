#pragma once

// What the contact import makes of the address book: one entry per named contact with its
// first phone, which entries are customers already, and which a search shows.

#include "features/customers/import_contact_source.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace kp {

/// One contact as the import screen holds it.
struct ContactEntry
{
    /// The address book's identifier; the name when it gives none.
    QString id;
    /// The display name, trimmed; never empty.
    QString name;
    /// The first phone number, trimmed, as the address book holds it; none when it has none.
    std::optional<QString> phone;
    bool operator==(const ContactEntry &other) const = default;
};

/// The customers a business already has, in the forms a contact is compared in.
struct ExistingCustomerKeys
{
    /// The phone key (db::phoneKey) of every customer phone that is not blank.
    QSet<QString> phoneKeys;
    /// Every customer name, trimmed and in lower case.
    QSet<QString> names;
};

/// The entries of the address book: contacts without a name dropped, sorted by their names in
/// lower case (plain character order).
QList<ContactEntry> contactEntries(const QList<AddressBookContact> &contacts);

/// The contact is a customer already: its phone has the key of a customer's phone, or its
/// name in lower case is a customer's.
bool isExistingContact(const ContactEntry &entry, const ExistingCustomerKeys &existing);

/// The contact shows for the search: the query (trimmed, lower case) is empty, is part of the
/// lower-case name, or is part of the phone with its spaces removed.
bool contactMatchesQuery(const ContactEntry &entry, const QString &query);

} // namespace kp
