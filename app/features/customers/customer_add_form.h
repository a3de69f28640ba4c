#pragma once

// The customer add form: its fields, the unsaved-input flag, and the save with its questions:
// the account-less cap, same-name and same-phone warnings (checked against every customer of
// the business in the database), the write, the account-less follow-up, and then either the
// new customer handed back (selection mode) or the post-save sheet. One save runs at a time.

#include "features/customers/customer_directory.h"
#include "ui/screen_state_base.h"

namespace kp {

class CustomerAddForm : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// "individual" or "corporate"; the corporate fields show only for "corporate".
    Q_PROPERTY(QString customerType READ customerType WRITE setCustomerType NOTIFY formChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY formChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY formChanged)
    Q_PROPERTY(QString companyName READ companyName WRITE setCompanyName NOTIFY formChanged)
    Q_PROPERTY(QString taxNumber READ taxNumber WRITE setTaxNumber NOTIFY formChanged)
    Q_PROPERTY(QString taxOffice READ taxOffice WRITE setTaxOffice NOTIFY formChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY formChanged)
    /// The name field's hint by type.
    Q_PROPERTY(QString nameHint READ nameHint NOTIFY formChanged)
    /// Why a save refused the name (blank, too long), shown below the name field; set by a save
    /// attempt and cleared as soon as an edit makes the name valid.
    Q_PROPERTY(QString nameError READ nameError NOTIFY nameErrorChanged)
    /// Opened to choose a customer for another screen: the new customer is handed back.
    Q_PROPERTY(bool selectionMode READ selectionMode WRITE setSelectionMode NOTIFY formChanged)
    /// Some field holds text and nothing was saved: leaving asks first.
    Q_PROPERTY(bool guardActive READ guardActive NOTIFY formChanged)
    /// A save runs; the button shows a spinner and ignores presses.
    Q_PROPERTY(bool saving READ saving NOTIFY formChanged)
    /// The write itself runs (the overlay "Müşteri ekleniyor...").
    Q_PROPERTY(bool writing READ writing NOTIFY formChanged)
    Q_PROPERTY(bool saved READ saved NOTIFY formChanged)

public:
    explicit CustomerAddForm(QObject *parent = nullptr);

    QString customerType() const { return m_type; }
    QString name() const { return m_name; }
    QString phone() const { return m_phone; }
    QString email() const { return m_email; }
    QString address() const { return m_address; }
    QString companyName() const { return m_companyName; }
    QString taxNumber() const { return m_taxNumber; }
    QString taxOffice() const { return m_taxOffice; }
    QString notes() const { return m_notes; }
    QString nameHint() const;
    QString nameError() const { return m_nameError; }
    bool selectionMode() const { return m_selectionMode; }
    bool guardActive() const { return hasInput() && !m_saved; }
    bool saving() const { return m_saving; }
    bool writing() const { return m_writing; }
    bool saved() const { return m_saved; }
    bool hasInput() const;

    void setCustomerType(const QString &v);
    void setName(const QString &v);
    void setPhone(const QString &v);
    void setEmail(const QString &v);
    void setAddress(const QString &v);
    void setCompanyName(const QString &v);
    void setTaxNumber(const QString &v);
    void setTaxOffice(const QString &v);
    void setNotes(const QString &v);
    void setSelectionMode(bool v);

    /// "Müşteriyi Kaydet"; ignored while a save runs.
    Q_INVOKABLE void save();
    /// The user backs out: in selection mode nothing is handed back.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void formChanged();
    void nameErrorChanged();
    /// A save stopped at the form's own checks; field names the first field in error
    /// ("name"), which the screen scrolls to and focuses.
    void refused(const QString &field);

private:
    void setField(QString &field, const QString &value);
    void setNameError(const QString &error);
    QCoro::Task<> runSave();
    /// The save's steps; false when it stopped before the write or the write failed.
    QCoro::Task<bool> saveSteps();
    QCoro::Task<bool> confirmDuplicates(QString businessId, QString name);
    QCoro::Task<> showGuestCap();
    QCoro::Task<bool> guestFollowUp(QString businessId);
    QCoro::Task<> finish(std::optional<db::Customer> customer, QString enteredName);
    NewCustomer newCustomer(const QString &businessId, const QString &userId) const;

    QString m_type = QStringLiteral("individual");
    QString m_name, m_phone, m_email, m_address, m_companyName, m_taxNumber, m_taxOffice, m_notes;
    QString m_nameError;
    bool m_selectionMode = false;
    bool m_saving = false;
    bool m_writing = false;
    bool m_saved = false;
};

} // namespace kp
