/*
 * Holds the one address book source the process shares, behind a mutex, and starts with a source
 * that offers no address book until another is set.
 */
#include "features/customers/import_contact_source.h"

#include "core/translation_service.h"

#include <QMutex>

namespace kp {

namespace {

/// A desktop has no address book: nothing to ask, nothing to read.
class NoAddressBook : public ImportContactSource
{
public:
    bool available() const override { return false; }
    QCoro::Task<ContactPermission> requestPermission() override
    {
        co_return ContactPermission::restricted;
    }
    QCoro::Task<Result<QList<AddressBookContact>>> readContacts() override
    {
        co_return Failure(AppFailure(translate(QStringLiteral("Rehber okunamadı. Tekrar deneyin.")),
            QStringLiteral("contacts_unavailable")));
    }
    void openAppSettings() override { }
};

QMutex &sourceMutex()
{
    static QMutex mutex;
    return mutex;
}

// Hands out a reference to the shared pointer itself, so callers must hold sourceMutex() for as
// long as they use it.
std::shared_ptr<ImportContactSource> &currentSource()
{
    static std::shared_ptr<ImportContactSource> source = std::make_shared<NoAddressBook>();
    return source;
}

} // namespace

std::shared_ptr<ImportContactSource> ImportContactSource::instance()
{
    // The pointer is copied under the lock; the caller's copy keeps its source alive after
    // setInstance() replaces it.
    QMutexLocker lock(&sourceMutex());
    return currentSource();
}

void ImportContactSource::setInstance(std::shared_ptr<ImportContactSource> source)
{
    QMutexLocker lock(&sourceMutex());
    // A null source puts the empty address book back, so instance() never returns null.
    currentSource() = source ? std::move(source) : std::make_shared<NoAddressBook>();
}

} // namespace kp
