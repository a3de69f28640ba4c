#pragma once

// The contact import: after the user's word ("Devam Et") it asks for the contacts permission,
// lists the address book with a search, marks the contacts that are customers already, lets
// the user tick the others and creates one customer per ticked contact, one after another.
// Only a contact's name and first phone are taken, and only for the contacts ticked. It closes
// with the number of customers created. The desktop has no address book (cardShown stays
// false there); every phase is driven through ImportContactSource.
//
//   ImportContactsState { id: contacts }
//   AppButton { text: qsTr("Devam Et"); onClicked: contacts.start() }

#include "features/customers/import_contact_list_model.h"
#include "features/customers/import_contact_rules.h"
#include "features/customers/import_contact_source.h"
#include "ui/screen_state_base.h"

#include <QSet>

#include <memory>

namespace kp {

class BackupUploader;

class ImportContactsState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// What the screen shows.
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    /// The address book can be read here: the customer list offers the card and the action.
    Q_PROPERTY(bool available READ available CONSTANT)
    /// "Bayilerinizi rehberden ekleyin" or "Müşterilerinizi rehberden ekleyin".
    Q_PROPERTY(QString introTitle READ introTitle NOTIFY sessionChanged)
    /// What is read and what is stored, in the business's customer word.
    Q_PROPERTY(QString introText READ introText NOTIFY sessionChanged)
    /// The search typed over the list.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    /// The contacts the search shows.
    Q_PROPERTY(kp::ImportContactListModel *contacts READ contacts CONSTANT)
    /// "Bulunanların tümünü seç" while searching, else "Tümünü seç".
    Q_PROPERTY(QString selectAllTitle READ selectAllTitle NOTIFY queryChanged)
    /// "{0} kişi": every contact read.
    Q_PROPERTY(QString countText READ countText NOTIFY listChanged)
    /// Every selectable contact shown is ticked (and there is one).
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY listChanged)
    /// Some shown contact can be ticked.
    Q_PROPERTY(bool canSelectAll READ canSelectAll NOTIFY listChanged)
    /// "{0} kişiyi {1} olarak ekle", or "Kişi seçin" while nothing is ticked.
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY listChanged)
    /// The add button works: something is ticked and no run is going on.
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY listChanged)
    /// Customers are being created.
    Q_PROPERTY(bool adding READ adding NOTIFY listChanged)

public:
    enum Phase {
        Aciklama, ///< the explanation, before anything is read
        Yukleniyor, ///< reading
        Liste, ///< the list
        IzinYok, ///< permission refused
        IzinKalici, ///< permission refused for good: only the settings can grant it
        Hata, ///< reading failed
    };
    Q_ENUM(Phase)

    explicit ImportContactsState(QObject *parent = nullptr);
    ~ImportContactsState() override;

    Phase phase() const { return m_phase; }
    bool available() const;
    QString introTitle() const;
    QString introText() const;
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    ImportContactListModel *contacts() const { return m_rows; }
    QString selectAllTitle() const;
    QString countText() const;
    bool allSelected() const;
    bool canSelectAll() const;
    QString addLabel() const;
    bool canAdd() const;
    bool adding() const { return m_adding; }
    /// The ids of the ticked contacts.
    QSet<QString> selectedIds() const { return m_selected; }

    /// Asks for the permission and reads the address book ("Devam Et", "Tekrar Dene").
    Q_INVOKABLE void start();
    /// Opens this app's page in the phone's settings ("Ayarları Aç").
    Q_INVOKABLE void openSettings();
    /// Ticks or unticks one contact; a customer already cannot be changed.
    Q_INVOKABLE void toggle(const QString &id);
    /// Ticks every selectable contact shown, or unticks them all when all are ticked.
    Q_INVOKABLE void toggleAll();
    /// Creates a customer for every ticked contact, hidden ones included, in list order.
    Q_INVOKABLE void addSelected();

    /// The address book (tests); the default is the process's.
    void setSource(std::shared_ptr<ImportContactSource> source);
    void setBackupUploader(std::shared_ptr<BackupUploader> uploader);

Q_SIGNALS:
    void phaseChanged();
    void queryChanged();
    void listChanged();

private:
    QCoro::Task<> readFlow();
    QCoro::Task<> addFlow();
    void setPhase(Phase phase);
    QString customerWord() const;
    bool isExisting(const ContactEntry &entry) const;
    QList<ContactEntry> visible() const;
    QList<ContactEntry> selectable() const;
    void refreshRows();

    Phase m_phase = Aciklama;
    QList<ContactEntry> m_entries;
    ExistingCustomerKeys m_existing;
    QString m_query;
    QSet<QString> m_selected;
    bool m_adding = false;
    ImportContactListModel *m_rows;
    std::shared_ptr<ImportContactSource> m_source;
    std::shared_ptr<BackupUploader> m_backup;
};

} // namespace kp
