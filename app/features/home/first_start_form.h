#pragma once

// The first start of an account-less shop: right after "Hemen Başla" made the guest business,
// the owner gives the shop its own name, its sector and how it sells, before the home opens.
// The fields and the save are the business edit form's (BusinessFormController), so the rules
// live in one place; this holder adds what a first start needs on top: the product's own name
// is refused, the default categories follow the chosen sector, and "Atla" moves on without a
// change.

#include "database/database_handle.h"
#include "features/business/business_form_controller.h"
#include "features/business/business_service.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace kp {

class FirstStartForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The business context whose current (guest) business is named.
    Q_PROPERTY(kp::BusinessService *businessService READ businessService WRITE setBusinessService
            NOTIFY businessServiceChanged)
    /// The fields: name, sectorKey, modeKey (the edit form's rules and save).
    Q_PROPERTY(kp::BusinessFormController *form READ form CONSTANT)
    /// Why the typed name is refused, after a try to save; empty while it is valid.
    Q_PROPERTY(QString nameError READ nameError NOTIFY stateChanged)
    /// The save runs: the buttons show their busy state and do nothing.
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)

public:
    explicit FirstStartForm(QObject *parent = nullptr);

    BusinessService *businessService() const { return m_service; }
    void setBusinessService(BusinessService *service);
    BusinessFormController *form() const { return m_form; }
    QString nameError() const;
    bool saving() const { return m_saving; }
    /// The ledger the default categories are rewritten in (tests); the app's by default.
    void setLedger(db::DatabaseHandle ledger) { m_ledger = ledger; }

    /// Fills the fields from the current business; its name stays empty while it is still the
    /// account-less default, so the owner types the real one.
    Q_INVOKABLE void begin();
    /// Saves name, sector and mode through the business update; when the sector changed, the
    /// untouched default categories of the old sector give way to the new sector's. Then
    /// continueRequested(). A refused name or a failed save leaves the form as it is.
    Q_INVOKABLE void save();
    /// "Atla": keeps the business as it is and moves on (the home asks for the name later).
    Q_INVOKABLE void skip();

Q_SIGNALS:
    void businessServiceChanged();
    void stateChanged();
    /// The shop's details are done (saved or skipped): the usage-focus choice comes next.
    void continueRequested();
    void errorOccurred(const QString &message);

private:
    void setSaving(bool saving);
    void onSaved();
    QCoro::Task<void> followSector(db::Business before, db::Business after);

    QPointer<BusinessService> m_service;
    BusinessFormController *m_form = new BusinessFormController(this);
    db::DatabaseHandle m_ledger;
    std::optional<db::Business> m_before;
    QString m_ownNameError;
    bool m_saving = false;
    bool m_done = false;
};

} // namespace kp
