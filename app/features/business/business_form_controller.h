#pragma once

// The state of the full business forms: "/create-business" (a new business with every detail)
// and "/business/edit" (the current business). The screens bind their fields to the
// properties and call submit().

#include "features/business/business_service.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace kp {

class BusinessFormController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The business context the form writes through.
    Q_PROPERTY(kp::BusinessService *businessService READ businessService WRITE setBusinessService
            NOTIFY businessServiceChanged)
    /// The form edits the current business instead of creating one.
    Q_PROPERTY(bool editing READ editing WRITE setEditing NOTIFY formChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY formChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY formChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY formChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    Q_PROPERTY(QString taxNumber READ taxNumber WRITE setTaxNumber NOTIFY formChanged)
    /// The sector key ("retail" on a new form).
    Q_PROPERTY(QString sectorKey READ sectorKey WRITE setSectorKey NOTIFY formChanged)
    /// "retail" or "wholesale".
    Q_PROPERTY(QString modeKey READ modeKey WRITE setModeKey NOTIFY formChanged)
    Q_PROPERTY(QString currency READ currency WRITE setCurrency NOTIFY formChanged)
    /// A picked logo file; empty for none. Removing it keeps a stored logo.
    Q_PROPERTY(QString logoFile READ logoFile WRITE setLogoFile NOTIFY formChanged)
    /// The stored logo's address (edit form).
    Q_PROPERTY(QString existingLogoUrl READ existingLogoUrl NOTIFY formChanged)
    /// Some field holds text (the create form then asks before leaving).
    Q_PROPERTY(bool dirty READ dirty NOTIFY formChanged)
    /// Leaving would drop input, so the screen asks first: on the create form, typed input and
    /// nothing created yet; on the edit form, a field changed since the business was read and
    /// not saved yet.
    Q_PROPERTY(bool guardActive READ guardActive NOTIFY formChanged)
    /// The edit form has read the current business.
    Q_PROPERTY(bool loaded READ loaded NOTIFY formChanged)
    /// The signed-in user may create a business here (no business yet, or owns one of them).
    Q_PROPERTY(bool mayCreate READ mayCreate NOTIFY formChanged)
    /// The name rule's message after a try to save; empty when valid.
    Q_PROPERTY(QString nameError READ nameError NOTIFY formChanged)
    /// Why no business can be created here, in one sentence, when mayCreate is false: without
    /// an account, that one is needed (and the page offers it); else that the businesses here
    /// are somebody else's.
    Q_PROPERTY(QString refusalText READ refusalText NOTIFY formChanged)
    /// No account is signed in: the page offers "Ücretsiz hesap aç" instead of the form.
    Q_PROPERTY(bool needsAccount READ needsAccount NOTIFY formChanged)

public:
    explicit BusinessFormController(QObject *parent = nullptr);

    BusinessService *businessService() const { return m_service; }
    void setBusinessService(BusinessService *service);
    bool editing() const { return m_editing; }
    void setEditing(bool editing);
    QString name() const { return m_name; }
    void setName(const QString &v) { setField(m_name, v); }
    QString description() const { return m_description; }
    void setDescription(const QString &v) { setField(m_description, v); }
    QString address() const { return m_address; }
    void setAddress(const QString &v) { setField(m_address, v); }
    QString phone() const { return m_phone; }
    void setPhone(const QString &v) { setField(m_phone, v); }
    QString email() const { return m_email; }
    void setEmail(const QString &v) { setField(m_email, v); }
    QString taxNumber() const { return m_taxNumber; }
    void setTaxNumber(const QString &v) { setField(m_taxNumber, v); }
    QString sectorKey() const { return m_sector; }
    void setSectorKey(const QString &v) { setField(m_sector, v); }
    QString modeKey() const { return m_mode; }
    void setModeKey(const QString &v) { setField(m_mode, v); }
    QString currency() const { return m_currency; }
    void setCurrency(const QString &v) { setField(m_currency, v); }
    QString logoFile() const { return m_logoFile; }
    void setLogoFile(const QString &v) { setField(m_logoFile, v); }
    /// The file dialog's choice: its address as a local path (spaces and Turkish letters
    /// decoded). An address that is not a local file is refused and leaves the logo as it was.
    Q_INVOKABLE void chooseLogo(const QUrl &file);
    QString existingLogoUrl() const { return m_existingLogo; }
    bool dirty() const;
    bool guardActive() const;
    bool loaded() const { return m_loaded; }
    bool mayCreate() const;
    QString refusalText() const;
    bool needsAccount() const;
    QString nameError() const { return m_nameError; }

    /// Edit form, after its first frame: fills the fields from the current business; without
    /// one, errorOccurred("İşletme bilgisi bulunamadı") and closeRequested().
    Q_INVOKABLE void loadCurrent();
    /// "İşletme Oluştur" / "Değişiklikleri Kaydet".
    Q_INVOKABLE void submit();

    /// The new business the create form describes.
    NewBusiness newBusiness() const;
    /// The current business with the form's fields (the edit form's save).
    std::optional<db::Business> editedBusiness() const;

Q_SIGNALS:
    void businessServiceChanged();
    void formChanged();
    /// Open "/home", removing every earlier route (after a creation).
    void homeRequested();
    /// Close the screen (after a saved edit, or without a business to edit).
    void closeRequested();
    void errorOccurred(const QString &message);
    void succeeded(const QString &message);
    /// A save was refused by a field's rule; the field shows why (nameError), and the screen
    /// brings it into view.
    void refused();

private:
    void setField(QString &field, const QString &value);
    /// Every value the form edits, in a fixed order, to tell an edit from the stored business.
    QStringList fieldValues() const;
    /// The optional detail fields, trimmed (none when empty), into a new or edited business.
    template <typename Target> void fillDetails(Target &target) const;
    bool validateName();
    QCoro::Task<void> create(NewBusiness input);
    QCoro::Task<void> save(db::Business edited, QString logoFile);
    void reportServiceError();

    QPointer<BusinessService> m_service;
    bool m_editing = false;
    QString m_name, m_description, m_address, m_phone, m_email, m_taxNumber;
    QString m_sector = QStringLiteral("retail");
    QString m_mode = QStringLiteral("retail");
    QString m_currency = QStringLiteral("TRY");
    QString m_logoFile;
    QString m_existingLogo;
    bool m_created = false;
    bool m_loaded = false;
    QStringList m_storedValues; // fieldValues() as read or last saved (edit form)
    QString m_nameError;
};

} // namespace kp
