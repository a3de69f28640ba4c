#pragma once

// The customer form. Add mode: its fields, the unsaved-input flag, and the save with its
// questions: the account-less cap, same-name and same-phone warnings (checked against every
// customer of the business in the database), the write, the account-less follow-up, and then
// either the new customer handed back (selection mode) or the post-save sheet. Edit mode (a
// customer id given): the stored customer loaded into the same fields and rules, in wholesale
// mode also the dealer's visit days and responsible member, and a save that writes what the
// form shows: an emptied optional field is stored empty (NULL). One save runs at a time.

#include "features/business/team_role.h"
#include "features/customers/customer_directory.h"
#include "ui/screen_state_base.h"

#include <QStringList>
#include <QVariantList>

#include <functional>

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

    // ---- edit mode ----
    /// The customer being edited; empty in add mode. Setting it loads the customer.
    Q_PROPERTY(QString customerId READ customerId WRITE setCustomerId NOTIFY formChanged)
    /// A customer id was given: the form edits that customer.
    Q_PROPERTY(bool editMode READ editMode NOTIFY formChanged)
    /// Edit mode: the customer's values are in the fields (the form shows; before, a spinner).
    Q_PROPERTY(bool loaded READ loaded NOTIFY formChanged)
    /// "Müşteri Düzenle" in edit mode, else "Yeni Müşteri" ("Bayi Düzenle", "Yeni Bayi" in a
    /// wholesale business).
    Q_PROPERTY(QString title READ title NOTIFY formChanged)
    /// Edit mode: "Bu kayıt başka bir cihazda değiştirildi" once another computer's version of
    /// the customer arrived while the form is open (the typed values stay as they are), or
    /// while a change of this computer that such a version replaced waits for review; empty
    /// otherwise.
    Q_PROPERTY(QString replacedNotice READ replacedNotice NOTIFY replacedChanged)
    /// The notice's button while such a change waits: "Değişiklikleri incele"; else empty.
    Q_PROPERTY(QString replacedAction READ replacedAction NOTIFY replacedChanged)
    /// "Değişiklikleri Kaydet" in edit mode, else "Müşteriyi Kaydet" ("Bayiyi Kaydet").
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY formChanged)
    /// The name field's label: "Müşteri Adı *" ("Bayi Adı *").
    Q_PROPERTY(QString nameLabel READ nameLabel NOTIFY formChanged)
    /// The overlay's text while the write runs.
    Q_PROPERTY(QString writingMessage READ writingMessage NOTIFY formChanged)
    /// Edit mode in a wholesale business: the visit days are shown.
    Q_PROPERTY(bool showVisitDays READ showVisitDays NOTIFY formChanged)
    /// The chosen visit days, 1 Monday … 7 Sunday, ascending.
    Q_PROPERTY(QVariantList visitDays READ visitDays NOTIFY formChanged)
    /// The seven chips' labels, Monday first.
    Q_PROPERTY(QStringList dayLabels READ dayLabels CONSTANT)
    /// The line under the chips, by whether a day is chosen.
    Q_PROPERTY(QString visitDaysHint READ visitDaysHint NOTIFY formChanged)
    /// Wholesale edit with a team of more than one member: the responsible-member choice.
    Q_PROPERTY(bool showMembers READ showMembers NOTIFY formChanged)
    /// The choice's entries: "Atanmadı — herkes görür", then each member.
    Q_PROPERTY(QStringList memberLabels READ memberLabels NOTIFY formChanged)
    /// The chosen entry of memberLabels (0: nobody).
    Q_PROPERTY(int memberIndex READ memberIndex NOTIFY formChanged)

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
    bool guardActive() const
    {
        return (editMode() ? m_loaded && m_changed : hasInput()) && !m_saved;
    }
    bool saving() const { return m_saving; }
    bool writing() const { return m_writing; }
    bool saved() const { return m_saved; }
    bool hasInput() const;

    QString customerId() const { return m_customerId; }
    void setCustomerId(const QString &id);
    bool editMode() const { return !m_customerId.isEmpty(); }
    bool loaded() const { return m_loaded; }
    QString title() const;
    QString replacedNotice() const;
    QString replacedAction() const;
    QString saveLabel() const;
    QString nameLabel() const;
    QString writingMessage() const;
    bool showVisitDays() const;
    QVariantList visitDays() const;
    QStringList dayLabels() const;
    QString visitDaysHint() const;
    bool showMembers() const;
    QStringList memberLabels() const;
    int memberIndex() const;
    /// The responsible member's user id; none for nobody.
    const std::optional<QString> &assignedUserId() const { return m_assignedUserId; }

    /// The members of the current business (default: the team service's, once it has loaded;
    /// none before).
    using TeamMembers = std::function<QList<TeamMember>()>;
    void setTeamMembers(TeamMembers members) { m_teamMembers = std::move(members); }

    /// Whether the weekday (1 Monday … 7 Sunday) is chosen.
    Q_INVOKABLE bool isVisitDay(int weekday) const { return m_visitDays.contains(weekday); }
    /// A chip of the visit-days row: a chosen day goes, another comes.
    Q_INVOKABLE void toggleVisitDay(int weekday);
    /// The responsible-member choice (an index into memberLabels).
    Q_INVOKABLE void chooseMember(int index);
    /// A tap on a type card counts as a change in edit mode, also on the chosen type.
    Q_INVOKABLE void touchType(const QString &type);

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
    /// The notice's button: the conflicts screen, where the replaced change is shown.
    Q_INVOKABLE void openConflicts();

Q_SIGNALS:
    void formChanged();
    void nameErrorChanged();
    void replacedChanged();
    /// A save stopped at the form's own checks; field names the first field in error
    /// ("name"), which the screen scrolls to and focuses.
    void refused(const QString &field);

private:
    /// The retail text, or the wholesale one in a wholesale business, translated.
    QString word(const QString &retail, const QString &wholesale) const;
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
    QCoro::Task<> loadCustomer();
    QCoro::Task<> checkReplaced();
    QCoro::Task<bool> saveEdit();
    QList<TeamMember> members() const;
    void markChanged();

    QString m_type = QStringLiteral("individual");
    QString m_name, m_phone, m_email, m_address, m_companyName, m_taxNumber, m_taxOffice, m_notes;
    QString m_nameError;
    bool m_selectionMode = false;
    bool m_saving = false;
    bool m_writing = false;
    bool m_saved = false;
    QString m_customerId;
    bool m_loaded = false;
    bool m_changed = false;
    /// The customer as the form loaded it: what "changed elsewhere" is weighed against.
    std::optional<db::Customer> m_loadedVersion;
    bool m_changedElsewhere = false;
    bool m_conflictWaits = false;
    QVector<int> m_visitDays;
    std::optional<QString> m_assignedUserId;
    TeamMembers m_teamMembers;
};

} // namespace kp
