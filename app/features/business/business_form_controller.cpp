/*
 * Holds the input of one business form, used either to create a business or to edit the current
 * one, and turns it into a service call. Setters go through setField(), and the properties other
 * than the service share formChanged, so one emission refreshes the whole screen. An edit starts
 * with loadCurrent(), which also takes the snapshot guardActive() compares against. submit()
 * checks the name, then hands a finished value to a coroutine that reports its outcome by signals.
 */
#include "features/business/business_form_controller.h"

#include "core/language_change.h"

#include "core/translation_service.h"
#include "features/business/business_mode.h"
#include "features/business/business_rules.h"
#include "features/business/business_sectors.h"

namespace kp {

namespace {
std::optional<QString> textOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}
} // namespace

BusinessFormController::BusinessFormController(QObject *parent)
    : QObject(parent)
{
    followLanguage(this);
}

void BusinessFormController::setBusinessService(BusinessService *service)
{
    if (m_service == service)
        return;
    if (m_service)
        disconnect(m_service, nullptr, this, nullptr);
    m_service = service;
    if (m_service) {
        // The form reads the current business, whether any business exists or is owned, the
        // busy flag and the error.
        for (const auto changed : { &BusinessService::currentBusinessDataChanged,
                 &BusinessService::ownsAnyBusinessChanged, &BusinessService::isLoadingChanged,
                 &BusinessService::errorMessageChanged })
            connect(m_service, changed, this, &BusinessFormController::formChanged);
        connect(m_service->businessList(), &BusinessListModel::countChanged, this,
            &BusinessFormController::formChanged);
    }
    emit businessServiceChanged();
    emit formChanged();
}

void BusinessFormController::setEditing(bool editing)
{
    m_editing = editing;
    emit formChanged();
}

// The address of the field tells which one is being set. The name is checked again while typing
// only once an error is showing, so a user is not corrected before the first submit; the check
// runs before the signal so that one emission covers both the text and its error.
void BusinessFormController::setField(QString &field, const QString &value)
{
    if (field == value)
        return;
    field = value;
    if (&field == &m_name && !m_nameError.isEmpty())
        validateName();
    emit formChanged();
}

// Spaces alone do not count as input. Sector, mode and currency are left out because a new form
// already starts with values for them.
bool BusinessFormController::dirty() const
{
    for (const QString *field :
        { &m_name, &m_description, &m_address, &m_phone, &m_email, &m_taxNumber }) {
        if (!field->trimmed().isEmpty())
            return true;
    }
    return false;
}

QStringList BusinessFormController::fieldValues() const
{
    return { m_name, m_description, m_address, m_phone, m_email, m_taxNumber, m_sector, m_mode,
        m_currency, m_logoFile };
}

bool BusinessFormController::guardActive() const
{
    // Before loading, the snapshot is an empty list and would differ from the ten current values,
    // so without m_loaded an untouched edit form would ask before closing.
    if (m_editing)
        return m_loaded && fieldValues() != m_storedValues;
    return dirty() && !m_created;
}

void BusinessFormController::chooseLogo(const QUrl &file)
{
    if (file.isLocalFile())
        setLogoFile(file.toLocalFile());
}

bool BusinessFormController::mayCreate() const
{
    if (!m_service)
        return false;
    if (!m_service->signedInUserId())
        return false;
    // A signed-in user with no businesses passes, and so does one who owns any; a user whose list
    // holds only other people's businesses does not.
    return m_service->businesses().isEmpty() || m_service->ownsAnyBusiness();
}

bool BusinessFormController::needsAccount() const
{
    return m_service && !m_service->signedInUserId();
}

QString BusinessFormController::refusalText() const
{
    if (mayCreate())
        return {};
    if (needsAccount())
        return translate(QStringLiteral("Bir işletme daha eklemek için hesap gerekir: ücretsiz "
                                        "hesap açın, kayıtlarınız hesabınıza taşınır."));
    return translate(QStringLiteral("Personel çalışma alanında işletme oluşturulamaz."));
}

// Stores the message, or clears it when the name is valid, but emits nothing: callers emit
// formChanged afterwards.
bool BusinessFormController::validateName()
{
    const auto message = validateBusinessName(m_name);
    m_nameError = message ? translate(*message) : QString();
    return !message;
}

void BusinessFormController::loadCurrent()
{
    if (!m_service || !m_service->currentBusiness()) {
        emit errorOccurred(translate(QStringLiteral("İşletme bilgisi bulunamadı")));
        emit closeRequested();
        return;
    }
    const db::Business &b = *m_service->currentBusiness();
    m_editing = true;
    m_name = b.name;
    m_description = b.description.value_or(QString());
    m_address = b.address.value_or(QString());
    m_phone = b.phone.value_or(QString());
    m_email = b.email.value_or(QString());
    m_taxNumber = b.taxNumber.value_or(QString());
    m_sector = sectorKeyOrOther(b.businessType);
    // Going through the enum normalises the stored key, so "Wholesale" becomes "retail" here. It
    // happens before the snapshot, so the normalising itself does not look like an edit.
    m_mode = businessModeKey(parseBusinessMode(b.businessMode));
    m_currency = b.currency;
    m_existingLogo = b.logoUrl.value_or(QString());
    m_logoFile.clear();
    // Must follow every field assignment above, or the freshly loaded form would already count as
    // changed.
    m_storedValues = fieldValues();
    m_loaded = true;
    emit formChanged();
}

// A template because a new and a stored business are different types with the same detail members.
// A blank field becomes none, so emptying the phone on the edit form removes the stored phone.
template <typename Target> void BusinessFormController::fillDetails(Target &target) const
{
    target.description = textOrNone(m_description);
    target.address = textOrNone(m_address);
    target.phone = textOrNone(m_phone);
    target.email = textOrNone(m_email);
    target.taxNumber = textOrNone(m_taxNumber);
}

NewBusiness BusinessFormController::newBusiness() const
{
    // The values are positional: mode, sector, currency, name. Mode and sector can hold the same
    // text, so swapping them would go unnoticed by the compiler.
    NewBusiness input { businessModeKey(parseBusinessMode(m_mode)), m_sector, m_currency,
        m_name.trimmed() };
    fillDetails(input);
    input.logoFile = m_logoFile;
    return input;
}

std::optional<db::Business> BusinessFormController::editedBusiness() const
{
    if (!m_service || !m_service->currentBusiness())
        return std::nullopt;
    // Starting from a copy keeps what the form does not edit, such as the id, the owner and the
    // stored logo address.
    db::Business edited = *m_service->currentBusiness();
    edited.name = m_name.trimmed();
    fillDetails(edited);
    edited.businessType = m_sector;
    edited.businessMode = businessModeKey(parseBusinessMode(m_mode));
    edited.currency = m_currency.isEmpty() ? QStringLiteral("TRY") : m_currency;
    return edited;
}

void BusinessFormController::submit()
{
    const bool valid = validateName();
    // Emitted before refused() so that the field already shows its error when the screen scrolls
    // to it.
    emit formChanged();
    if (!valid) {
        emit refused();
        return;
    }
    // While the service is busy a second press does nothing, though the name has still been
    // checked.
    if (!m_service || m_service->isLoading())
        return;
    if (m_editing) {
        if (const auto edited = editedBusiness()) {
            // A QCoro task starts running at once and goes on after its Task object is dropped, so
            // the result needs no keeping. The arguments are passed by value because the coroutine
            // outlives this call.
            QCoro::Task<void> saving = save(*edited, m_logoFile);
            Q_UNUSED(saving);
        }
        return;
    }
    if (!mayCreate())
        return;
    QCoro::Task<void> creating = create(newBusiness());
    Q_UNUSED(creating);
}

void BusinessFormController::reportServiceError()
{
    if (!m_service || m_service->errorMessage().isEmpty())
        return;
    // Copied first, since clearing the error would take the text away before it is emitted.
    const QString message = m_service->errorMessage();
    m_service->clearError();
    emit errorOccurred(message);
}

QCoro::Task<void> BusinessFormController::create(NewBusiness input)
{
    QPointer<BusinessFormController> self(this);
    QPointer<BusinessService> service = m_service;
    QCoro::Task<bool> creating = service->createBusiness(input);
    const bool created = co_await creating;
    // The screen may have closed and destroyed this controller during the wait; no member may be
    // touched before this check.
    if (!self)
        co_return;
    if (!created) {
        reportServiceError();
        co_return;
    }
    // Set before the signals so that guardActive() is already false when homeRequested() leaves
    // the form.
    m_created = true;
    emit formChanged();
    emit succeeded(translate(QStringLiteral("İşletme başarıyla oluşturuldu")));
    emit homeRequested();
}

// The picked logo travels beside the row, because the row still carries the stored logo's address.
QCoro::Task<void> BusinessFormController::save(db::Business edited, QString logoFile)
{
    QPointer<BusinessFormController> self(this);
    QPointer<BusinessService> service = m_service;
    QCoro::Task<bool> saving = service->updateBusiness(edited, logoFile);
    const bool saved = co_await saving;
    if (!self)
        co_return;
    if (!saved) {
        reportServiceError();
        co_return;
    }
    // What was saved is now the stored business: leaving no longer asks.
    m_storedValues = fieldValues();
    emit formChanged();
    emit succeeded(translate(QStringLiteral("İşletme bilgileri güncellendi")));
    emit closeRequested();
}

} // namespace kp
