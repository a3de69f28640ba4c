/*
 * Drives the import of address book contacts as customers, from the permission prompt to the
 * created records. start() launches readFlow(), which fills m_entries and the keys of customers
 * that exist already; refreshRows() turns these, the query and the ticks into the rows of the list
 * model. addSelected() launches addFlow(), which creates the ticked contacts one by one and then
 * starts a backup. Both flows are coroutines that may outlive the object, so after a wait they
 * check the alive token before touching a member.
 */
#include "features/customers/import_contacts_state.h"

#include "core/background_task.h"
#include "core/backup_uploader.h"
#include "core/log.h"
#include "core/translation_service.h"
#include "database/search_text.h"
#include "features/customers/customer_directory.h"
#include "ui/snack_bars.h"

namespace kp {

ImportContactsState::ImportContactsState(QObject *parent)
    : ScreenStateBase(parent)
    , m_rows(new ImportContactListModel(this))
    , m_source(ImportContactSource::instance())
    , m_backup(BackupUploader::instance())
{
    // The rows carry the customer word in "Zaten {0}", so a session change rebuilds them just as a
    // new search does.
    connect(this, &ImportContactsState::queryChanged, this, &ImportContactsState::refreshRows);
    connect(this, &ImportContactsState::sessionChanged, this, &ImportContactsState::refreshRows);
}

ImportContactsState::~ImportContactsState() = default;

bool ImportContactsState::available() const
{
    return m_source->available();
}

QString ImportContactsState::customerWord() const
{
    return translate(session().wholesale() ? QStringLiteral("bayi") : QStringLiteral("müşteri"));
}

QString ImportContactsState::introTitle() const
{
    return translate(QStringLiteral("{0} rehberden ekleyin"),
        { translate(session().wholesale() ? QStringLiteral("Bayilerinizi")
                                          : QStringLiteral("Müşterilerinizi")) });
}

QString ImportContactsState::introText() const
{
    return translate(
        QStringLiteral("Rehberinizdeki kişiler yalnız bu ekranda, telefonunuzda gösterilir. Sadece "
                       "SEÇTİĞİNİZ kişilerin adı ve telefon numarası {0} olarak kaydedilir ve "
                       "defterinizle birlikte yedeklenir. Seçmediğiniz hiçbir kişi kaydedilmez."),
        { customerWord() });
}

void ImportContactsState::setQuery(const QString &query)
{
    // An unchanged text returns early, because queryChanged rebuilds the whole row list.
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
}

QString ImportContactsState::selectAllTitle() const
{
    return translate(m_query.trimmed().isEmpty() ? QStringLiteral("Tümünü seç")
                                                 : QStringLiteral("Bulunanların tümünü seç"));
}

QString ImportContactsState::countText() const
{
    return translate(QStringLiteral("{0} kişi"), { int(m_entries.size()) });
}

bool ImportContactsState::isExisting(const ContactEntry &entry) const
{
    return isExistingContact(entry, m_existing);
}

QList<ContactEntry> ImportContactsState::visible() const
{
    // Filters on demand and keeps the order of m_entries. refreshRows() and selectable() both go
    // through here, so the list and "select all" agree on what is shown.
    QList<ContactEntry> shown;
    for (const ContactEntry &entry : m_entries)
        if (contactMatchesQuery(entry, m_query))
            shown << entry;
    return shown;
}

QList<ContactEntry> ImportContactsState::selectable() const
{
    QList<ContactEntry> open;
    for (const ContactEntry &entry : visible())
        if (!isExisting(entry))
            open << entry;
    return open;
}

bool ImportContactsState::allSelected() const
{
    const QList<ContactEntry> open = selectable();
    // With nothing selectable the loop below would find no unticked contact and answer true, so
    // the empty case is settled first.
    if (open.isEmpty())
        return false;
    for (const ContactEntry &entry : open)
        if (!m_selected.contains(entry.id))
            return false;
    return true;
}

bool ImportContactsState::canSelectAll() const
{
    return !selectable().isEmpty();
}

QString ImportContactsState::addLabel() const
{
    if (m_selected.isEmpty())
        return translate(QStringLiteral("Kişi seçin"));
    return translate(
        QStringLiteral("{0} kişiyi {1} olarak ekle"), { int(m_selected.size()), customerWord() });
}

bool ImportContactsState::canAdd() const
{
    // m_adding keeps a second run from sending the same contacts to create() while the first is
    // still waiting.
    return !m_selected.isEmpty() && !m_adding;
}

void ImportContactsState::start()
{
    // A running read or a finished list is left alone, so m_entries is not replaced under the
    // ticks; after a refusal or an error a new call tries again. readFlow() runs up to its first
    // wait before this method returns, so a quick second call already finds Yukleniyor.
    if (m_phase == Yukleniyor || m_phase == Liste)
        return;
    startInBackground(readFlow(), QStringLiteral("Rehber okunamadı: "));
}

QCoro::Task<> ImportContactsState::readFlow()
{
    // Copied into the coroutine before the first wait: the shared pointer keeps the source alive
    // even if the screen goes away or setSource() swaps it meanwhile.
    const QString businessId = session().businessId();
    const std::weak_ptr<int> alive = this->alive();
    std::shared_ptr<ImportContactSource> source = m_source;
    setPhase(Yukleniyor);
    QString failure;
    try {
        auto ask = source->requestPermission();
        const ContactPermission permission = co_await ask;
        if (alive.expired())
            co_return;
        if (permission == ContactPermission::permanentlyDenied) {
            setPhase(IzinKalici);
            co_return;
        }
        // Limited access counts as a grant and the flow goes on with it.
        if (permission != ContactPermission::granted && permission != ContactPermission::limited) {
            setPhase(IzinYok);
            co_return;
        }
        auto read = source->readContacts();
        const Result<QList<AddressBookContact>> contacts = co_await read;
        if (alive.expired())
            co_return;
        if (contacts.isFailure())
            throw contacts.failure();
        ExistingCustomerKeys existing;
        CustomerDirectory *customers = session().customers();
        // Without a business or a directory there is nothing to compare with: the sets stay empty
        // and the contacts are still listed.
        if (!businessId.isEmpty() && customers) {
            auto page = customers->page(
                CustomerPageQuery { businessId, {}, {}, CustomerOrder::nameAsc, 1'000'000, 0 });
            const Result<QVector<db::Customer>> rows = co_await page;
            if (alive.expired())
                co_return;
            if (rows.isFailure())
                throw rows.failure();
            for (const db::Customer &customer : rows.value()) {
                // A missing or blank phone adds no key, while the name is added for each customer,
                // trimmed and in lower case: " Ali Usta " becomes "ali usta".
                const QString phone = customer.phone.value_or(QString()).trimmed();
                if (!phone.isEmpty())
                    existing.phoneKeys.insert(db::phoneKey(phone));
                existing.names.insert(customer.name.trimmed().toLower());
            }
        }
        // The order matters: refreshRows() reads both members, and the rows are in the model
        // before the phase turns to Liste.
        m_entries = contactEntries(contacts.value());
        m_existing = std::move(existing);
        refreshRows();
        setPhase(Liste);
        co_return;
    } catch (const AppException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // The failure is logged even when the screen is gone; only the phase change needs the object.
    logError(QStringLiteral("Rehber okunamadı: ") + failure);
    if (!alive.expired())
        setPhase(Hata);
}

void ImportContactsState::openSettings()
{
    m_source->openAppSettings();
}

void ImportContactsState::toggle(const QString &id)
{
    // Looking the id up in m_entries first keeps unknown ids and existing customers out of
    // m_selected, which addFlow() relies on.
    for (const ContactEntry &entry : std::as_const(m_entries)) {
        if (entry.id != id)
            continue;
        if (isExisting(entry))
            return;
        // remove() returns false when the id was not in the set, so one call both tests the tick
        // and clears it.
        if (!m_selected.remove(id))
            m_selected.insert(id);
        refreshRows();
        return;
    }
}

void ImportContactsState::toggleAll()
{
    const QList<ContactEntry> open = selectable();
    // Decided once before the loop, since the loop changes what allSelected() would answer. With 3
    // of 4 shown contacts ticked it is false and the fourth gets ticked; with 4 of 4 they are all
    // unticked. Ticks on contacts hidden by the search stay as they are.
    const bool untick = allSelected();
    for (const ContactEntry &entry : open) {
        if (untick)
            m_selected.remove(entry.id);
        else
            m_selected.insert(entry.id);
    }
    refreshRows();
}

void ImportContactsState::addSelected()
{
    if (!canAdd())
        return;
    startInBackground(addFlow(), QStringLiteral("Rehberden ekleme başarısız: "));
}

QCoro::Task<> ImportContactsState::addFlow()
{
    // Read before the first wait because session() is reached through this object. The check comes
    // before m_adding is set, so an early return does not leave canAdd() blocked.
    const std::optional<QString> userId = session().customerWriterId();
    const QString businessId = session().businessId();
    CustomerDirectory *customers = session().customers();
    if (!userId || businessId.isEmpty() || !customers)
        co_return;
    QList<ContactEntry> chosen;
    // Walks m_entries because a QSet has no order. The copies in chosen also keep the run
    // independent of ticks changed while it waits.
    for (const ContactEntry &entry : std::as_const(m_entries))
        if (m_selected.contains(entry.id))
            chosen << entry;
    const std::weak_ptr<int> alive = this->alive();
    // Leaving the screen does not stop the run: what it needs after a wait is taken now.
    const std::shared_ptr<BackupUploader> backup = m_backup;
    m_adding = true;
    // Sends listChanged, so canAdd and adding are read again before the first create().
    refreshRows();
    int created = 0;
    // One after another, each awaited: a failure stops the run at that contact, and what was
    // created before it stays. Leaving the screen does not stop the run.
    for (const ContactEntry &entry : chosen) {
        CustomerFields fields;
        fields.name = entry.name;
        fields.phone = entry.phone;
        auto create = customers->create(NewCustomer { businessId, *userId, fields });
        const Result<QString> id = co_await create;
        if (id.isFailure())
            break;
        ++created;
    }
    // Started ahead of the alive check, so customers created after the screen was left are backed
    // up too.
    if (created > 0)
        startInBackground(runBackup(backup, businessId,
                              { QStringLiteral("☁️ Rehberden eklenenler yedekleniyor: "),
                                  QStringLiteral("✅ Rehberden eklenenler yedeklendi: ") }),
            QStringLiteral("⚠️ Yedekleme başarısız: "));
    if (alive.expired())
        co_return;
    m_adding = false;
    refreshRows();
    // If the third of 5 contacts fails, created is 2: the error names 2, the backup has been
    // started and closeRequested(2) still goes out. If the first fails, created is 0 and the
    // screen stays open.
    if (created < chosen.size())
        showError(translate(
            QStringLiteral("{0} kişi eklendi, kalanlar eklenemedi. Tekrar deneyin."), { created }));
    else
        showSuccess(translate(QStringLiteral("{0} {1} eklendi"), { created, customerWord() }));
    if (created > 0)
        emit closeRequested(created);
}

void ImportContactsState::setSource(std::shared_ptr<ImportContactSource> source)
{
    // A read already running keeps the source it copied; a later start() uses the new one.
    m_source = std::move(source);
}

void ImportContactsState::setBackupUploader(std::shared_ptr<BackupUploader> uploader)
{
    m_backup = std::move(uploader);
}

void ImportContactsState::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void ImportContactsState::refreshRows()
{
    QVector<ImportContactRow> rows;
    for (const ContactEntry &entry : visible()) {
        const bool existing = isExisting(entry);
        const QString line = existing
            ? translate(QStringLiteral("Zaten {0}"), { customerWord() })
            : entry.phone.value_or(translate(QStringLiteral("Telefon yok")));
        // An existing customer is drawn as ticked but not selectable, although its id is not in
        // m_selected and so does not count in addLabel().
        rows << ImportContactRow { entry.id, entry.name, line,
            existing || m_selected.contains(entry.id), !existing };
    }
    m_rows->setRows(std::move(rows));
    // The properties notified here are computed on each read from m_entries, m_selected and
    // m_adding. Code that changes one of these must call refreshRows(), or bindings keep the old
    // value.
    emit listChanged();
}

} // namespace kp
