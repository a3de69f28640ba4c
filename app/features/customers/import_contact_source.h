#pragma once

// The phone's address book as the contact import reads it: the read permission, the contacts
// with their names and phone numbers only, and the app's page in the phone's settings. The
// desktop has no address book to offer, so its source says it is unavailable and the customer
// list shows neither the invitation card nor the contacts action; tests hand in a fake.

#include "core/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace kp {

/// The answer to a request for the contacts read permission.
enum class ContactPermission {
    granted,
    /// Granted for some contacts only (the phone lets the user pick them).
    limited,
    denied,
    /// Refused for good: only the phone's settings can grant it.
    permanentlyDenied,
    restricted,
    notDetermined,
};

/// One contact as the address book hands it over.
struct AddressBookContact
{
    /// The address book's identifier; may be empty.
    QString identifier;
    /// The display name; none when the contact has none.
    std::optional<QString> displayName;
    /// The phone numbers in the address book's order.
    QStringList phones;
};

class ImportContactSource
{
public:
    virtual ~ImportContactSource() = default;
    /// The platform has an address book to read.
    virtual bool available() const = 0;
    /// Asks for the read permission (the phone may ask the user).
    virtual QCoro::Task<ContactPermission> requestPermission() = 0;
    /// Every contact with its names and phone numbers; a failure when the book cannot be read.
    virtual QCoro::Task<Result<QList<AddressBookContact>>> readContacts() = 0;
    /// Opens this app's page in the phone's settings.
    virtual void openAppSettings() = 0;

    /// The process's source: the desktop's, which has no address book, until one is set.
    static std::shared_ptr<ImportContactSource> instance();
    static void setInstance(std::shared_ptr<ImportContactSource> source);
};

} // namespace kp
