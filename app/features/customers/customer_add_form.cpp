/*
 * Runs adding and editing a customer as coroutines that ask through prompts and report by signals.
 * Typed values gather in member fields; save() starts runSave, which picks the add or edit steps
 * and clears the busy flags when they end. An add checks the name, the guest cap and duplicates
 * before it writes, then reads the new row back for the caller or the post-save sheet. An edit
 * needs loadCustomer to have filled the fields, and the version loaded there is the baseline for
 * checkReplaced. The form can go away during a wait, so the coroutines test a lifetime token
 * before touching members again.
 */
#include "features/customers/customer_add_form.h"

#include "core/analytics_service.h"
#include "core/background_task.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/business/team_service.h"
#include "features/customers/customer_form_rules.h"
#include "features/customers/customer_maps.h"
#include "features/customers/post_save_rules.h"
#include "features/customers/replaced_notice.h"

namespace kp {

namespace {

// Builds the map for a two-button question; confirmDuplicates reads an answer of true as consent
// and anything else as a no.
QVariantMap question(const char *kind, const QString &title, const QString &message,
    const QString &confirm, const QString &cancel)
{
    return { { QStringLiteral("kind"), QString::fromLatin1(kind) },
        { QStringLiteral("title"), title }, { QStringLiteral("message"), message },
        { QStringLiteral("confirmLabel"), confirm }, { QStringLiteral("cancelLabel"), cancel } };
}

// Argument for the sign-up route, shared by the guest cap and the backup prompt so that both open
// that screen the same way.
const QVariantMap kSignUp { { QStringLiteral("kayit"), true } };

} // namespace

CustomerAddForm::CustomerAddForm(QObject *parent)
    : ScreenStateBase(parent)
{
    // Another computer's version arriving while the form is open leaves the typed values as
    // they are; the form only says that the record changed.
    reloadOnTableChanges({ QStringLiteral("customers"), QStringLiteral("sync_conflicts") }, [this] {
        // The form's own save also changes the customers table, so a running or finished save is
        // left out; otherwise the user's own write would be announced as a foreign one.
        if (editMode() && m_loaded && !m_saved && !m_saving)
            startInBackground(
                checkReplaced(), QStringLiteral("⚠️ Çakışma durumu okunamadı: "));
    });
}

QString CustomerAddForm::replacedNotice() const
{
    // Either cause brings up the notice, but only a waiting conflict gives it a button, since a
    // plain change elsewhere leaves nothing to review.
    return replacedNoticeText(m_conflictWaits || m_changedElsewhere);
}

QString CustomerAddForm::replacedAction() const
{
    return replacedActionText(m_conflictWaits);
}

void CustomerAddForm::openConflicts()
{
    emit navigate(QStringLiteral("/sync-conflicts"), QVariant());
}

namespace {

/// Whether two versions of a customer differ in what the form shows.
bool differsInForm(const db::Customer &a, const db::Customer &b)
{
    // Only what the form edits is compared, plus deletedAt, so a row that differs in some other
    // column raises no notice while a deletion mark does.
    return a.customerType != b.customerType || a.name != b.name || a.phone != b.phone
        || a.email != b.email || a.address != b.address || a.companyName != b.companyName
        || a.taxNumber != b.taxNumber || a.taxOffice != b.taxOffice || a.notes != b.notes
        || a.visitDays != b.visitDays || a.assignedUserId != b.assignedUserId
        || a.deletedAt != b.deletedAt;
}

} // namespace

// Recomputes both notice flags from the database, so they can fall as well as rise: once the
// stored row matches the loaded version again and no conflict is open, the notice disappears. A
// failed read leaves the flags as they were.
QCoro::Task<> CustomerAddForm::checkReplaced()
{
    const auto life = alive();
    CustomerDirectory *directory = session().customers();
    // Without a loaded version there is nothing to compare with, as in add mode or before the
    // first load ends.
    if (!directory || !m_loadedVersion)
        co_return;
    // The id is copied because setCustomerId may switch customers during a wait; an answer that
    // belongs to the earlier id is then dropped.
    const QString id = m_customerId;
    auto reading = directory->customer(id);
    const auto found = co_await reading;
    if (life.expired() || id != m_customerId || found.isFailure())
        co_return;
    // The local shared pointer keeps the repository alive while the conflict query is awaited.
    const std::shared_ptr<CustomerRepository> customers = directory->repository();
    if (!customers)
        co_return;
    auto asking = customers->hasOpenConflict(id);
    const auto conflict = co_await asking;
    if (life.expired() || id != m_customerId || conflict.isFailure())
        co_return;
    // A customer that is no longer found counts as changed; the test comes first because the
    // comparison dereferences the value.
    const bool changed = !found.value() || differsInForm(*found.value(), *m_loadedVersion);
    // Table changes can come often, so the signal goes out only when one of the flags really
    // moves.
    if (changed == m_changedElsewhere && conflict.value() == m_conflictWaits)
        co_return;
    m_changedElsewhere = changed;
    m_conflictWaits = conflict.value();
    emit replacedChanged();
}

QString CustomerAddForm::nameHint() const
{
    return customerNameHint(m_type);
}

// Decides the leave question in add mode. Spaces alone are no input, and neither is the chosen
// type, so switching to corporate and leaving asks nothing.
bool CustomerAddForm::hasInput() const
{
    for (const QString *f : { &m_name, &m_phone, &m_email, &m_address, &m_companyName, &m_taxNumber,
             &m_taxOffice, &m_notes })
        if (!f->trimmed().isEmpty())
            return true;
    return false;
}

void CustomerAddForm::setField(QString &field, const QString &value)
{
    // Writing back an equal value ends here, so a two-way binding neither loops nor marks the form
    // as changed.
    if (field == value)
        return;
    field = value;
    // Filling the fields from the stored customer is no change of the user's.
    if (m_loaded)
        m_changed = true;
    emit formChanged();
}

void CustomerAddForm::setCustomerType(const QString &v)
{
    // Anything other than "corporate" falls back to "individual", so m_type holds one of these two
    // values.
    setField(m_type, v == QLatin1String("corporate") ? v : QStringLiteral("individual"));
}

void CustomerAddForm::touchType(const QString &type)
{
    // A different type is already marked as a change by setField; the second call matters when the
    // tapped type is the current one, where setField returns early.
    setCustomerType(type);
    markChanged();
}

void CustomerAddForm::markChanged()
{
    // In add mode m_loaded stays false, so nothing is marked there; that mode judges unsaved input
    // by hasInput instead.
    if (!m_loaded || m_changed)
        return;
    m_changed = true;
    emit formChanged();
}
void CustomerAddForm::setName(const QString &v)
{
    setField(m_name, v);
    // A shown message follows the edits, so it goes the moment the name is valid; a name that
    // was never refused is not judged while it is typed.
    if (!m_nameError.isEmpty())
        setNameError(customerNameError(m_name));
}

void CustomerAddForm::setNameError(const QString &error)
{
    if (m_nameError == error)
        return;
    m_nameError = error;
    emit nameErrorChanged();
}
void CustomerAddForm::setPhone(const QString &v)
{
    setField(m_phone, v);
}
void CustomerAddForm::setEmail(const QString &v)
{
    setField(m_email, v);
}
void CustomerAddForm::setAddress(const QString &v)
{
    setField(m_address, v);
}
void CustomerAddForm::setCompanyName(const QString &v)
{
    setField(m_companyName, v);
}
void CustomerAddForm::setTaxNumber(const QString &v)
{
    setField(m_taxNumber, v);
}
void CustomerAddForm::setTaxOffice(const QString &v)
{
    setField(m_taxOffice, v);
}
void CustomerAddForm::setNotes(const QString &v)
{
    setField(m_notes, v);
}

void CustomerAddForm::setSelectionMode(bool v)
{
    if (v == m_selectionMode)
        return;
    m_selectionMode = v;
    emit formChanged();
}

void CustomerAddForm::setCustomerId(const QString &id)
{
    if (id == m_customerId)
        return;
    m_customerId = id;
    // Cleared before the load starts: until the new customer is in the fields, saveEdit refuses to
    // run and the leave guard stays off, so the previous customer's values cannot be written under
    // the new id.
    m_loaded = false;
    m_changed = false;
    emit formChanged();
    // An empty id means add mode, which has nothing to load.
    if (!id.isEmpty())
        startInBackground(loadCustomer(), QStringLiteral("⚠️ Müşteri yüklenemedi: "));
}

QCoro::Task<> CustomerAddForm::loadCustomer()
{
    const auto life = alive();
    CustomerDirectory *directory = session().customers();
    if (!directory)
        co_return;
    const QString id = m_customerId;
    auto read = directory->customer(id);
    const auto found = co_await read;
    // If the id changed during the read, a second load is already under way for the new one, and
    // this result must not overwrite its fields.
    if (life.expired() || id != m_customerId)
        co_return;
    // An id that matches nobody (deleted elsewhere, a stale link) would leave a spinner that
    // never ends: the user is told and the form closes, as after a read error.
    if (found.isFailure() || !found.value()) {
        showError(found.isFailure() ? found.failure().message()
                                    : translate(QStringLiteral("Müşteri bulunamadı")));
        emit closeRequested(QVariant());
        co_return;
    }
    const db::Customer &c = *found.value();
    // The members are assigned directly instead of through the setters, so the screen gets one
    // formChanged with the whole customer in place rather than one for each field.
    m_type = c.customerType == QLatin1String("corporate") ? c.customerType
                                                          : QStringLiteral("individual");
    m_name = c.name;
    // A missing optional value becomes empty text here; newCustomer turns blank text back into a
    // missing value, so an untouched field keeps its meaning through a save.
    m_phone = c.phone.value_or(QString());
    m_email = c.email.value_or(QString());
    m_address = c.address.value_or(QString());
    m_companyName = c.companyName.value_or(QString());
    m_taxNumber = c.taxNumber.value_or(QString());
    m_taxOffice = c.taxOffice.value_or(QString());
    m_notes = c.notes.value_or(QString());
    m_visitDays = CustomerRepository::parseVisitDays(c.visitDays);
    m_assignedUserId = c.assignedUserId;
    // Kept apart from the editable fields: typing does not move this baseline, so checkReplaced
    // compares two stored versions and never the user's own edits.
    m_loadedVersion = c;
    m_loaded = true;
    m_changed = false;
    emit formChanged();
    // A change of this computer that another version replaced may wait already.
    startInBackground(checkReplaced(), QStringLiteral("⚠️ Çakışma durumu okunamadı: "));
}

// A wholesale business calls its customers dealers ("Bayiler" in its list), and so does the
// form.
QString CustomerAddForm::word(const QString &retail, const QString &wholesale) const
{
    // The choice is made before translating, so the retail and wholesale texts are separate
    // translation keys.
    return translate(session().wholesale() ? wholesale : retail);
}

QString CustomerAddForm::title() const
{
    return editMode() ? word(QStringLiteral("Müşteri Düzenle"), QStringLiteral("Bayi Düzenle"))
                      : word(QStringLiteral("Yeni Müşteri"), QStringLiteral("Yeni Bayi"));
}

QString CustomerAddForm::saveLabel() const
{
    return editMode() ? translate(QStringLiteral("Değişiklikleri Kaydet"))
                      : word(QStringLiteral("Müşteriyi Kaydet"), QStringLiteral("Bayiyi Kaydet"));
}

QString CustomerAddForm::nameLabel() const
{
    return word(QStringLiteral("Müşteri Adı *"), QStringLiteral("Bayi Adı *"));
}

QString CustomerAddForm::writingMessage() const
{
    return editMode()
        ? word(QStringLiteral("Müşteri güncelleniyor..."), QStringLiteral("Bayi güncelleniyor..."))
        : word(QStringLiteral("Müşteri ekleniyor..."), QStringLiteral("Bayi ekleniyor..."));
}

bool CustomerAddForm::showVisitDays() const
{
    return editMode() && session().wholesale();
}

QVariantList CustomerAddForm::visitDays() const
{
    QVariantList days;
    for (int d : m_visitDays)
        days << d;
    return days;
}

QStringList CustomerAddForm::dayLabels() const
{
    return { translate(QStringLiteral("Pzt")), translate(QStringLiteral("Sal")),
        translate(QStringLiteral("Çar")), translate(QStringLiteral("Per")),
        translate(QStringLiteral("Cum")), translate(QStringLiteral("Cmt")),
        translate(QStringLiteral("Paz")) };
}

QString CustomerAddForm::visitDaysHint() const
{
    return m_visitDays.isEmpty()
        ? translate(QStringLiteral("Gün seçilmezse bu bayi rotada görünmez."))
        : translate(QStringLiteral("Seçili günlerde bu bayi rota listenizde hazır olur."));
}

void CustomerAddForm::toggleVisitDay(int weekday)
{
    // Days outside 1 to 7 are ignored, so the stored list cannot pick up a day without a chip.
    if (weekday < 1 || weekday > 7)
        return;
    QVector<int> days = m_visitDays;
    if (days.contains(weekday))
        days.removeAll(weekday);
    else
        days << weekday;
    // A new day is appended and then sorted into place: {1, 5} with 3 toggled becomes {1, 5, 3}
    // and then {1, 3, 5}. Toggling 3 again returns {1, 5}.
    std::sort(days.begin(), days.end());
    m_visitDays = days;
    // Only a loaded customer can become changed; in add mode the flag stays as it was.
    m_changed = m_changed || m_loaded;
    emit formChanged();
}

QList<TeamMember> CustomerAddForm::members() const
{
    // A source set through setTeamMembers wins over the team service, so the form can work without
    // that service.
    if (m_teamMembers)
        return m_teamMembers();
    // The team service is asked only when the app has started it: the form never starts a
    // backend load of its own, and without a team only "nobody" is offered.
    StateHolders &holders = StateHolders::instance();
    if (!holders.isCreated(QStringLiteral("TeamService")))
        return {};
    return holders.get<TeamService>().members();
}

bool CustomerAddForm::showMembers() const
{
    // With a single member there is nobody else to assign, so the choice stays hidden.
    return showVisitDays() && members().size() > 1;
}

QStringList CustomerAddForm::memberLabels() const
{
    // "Nobody" takes entry 0, which shifts the members by one: the member at position i in the
    // list is entry i + 1. memberIndex and chooseMember rely on the same shift.
    QStringList labels { translate(QStringLiteral("Atanmadı — herkes görür")) };
    for (const TeamMember &m : members()) {
        const QString name = m.displayName.value_or(QString()).trimmed();
        // A member without a display name, or with a blank one, is listed by role so that the
        // entry is not empty.
        labels << (name.isEmpty() ? roleLabel(m.role) : name);
    }
    return labels;
}

int CustomerAddForm::memberIndex() const
{
    if (!m_assignedUserId)
        return 0;
    const QList<TeamMember> team = members();
    for (int i = 0; i < team.size(); ++i)
        if (team[i].userId == *m_assignedUserId)
            return i + 1;
    // A stored member who left the team shows as nobody chosen; saving without touching the
    // choice writes the stored id back unchanged.
    return 0;
}

void CustomerAddForm::chooseMember(int index)
{
    const QList<TeamMember> team = members();
    // The upper bound is inclusive because of the extra first entry: with three members the valid
    // choices are 0 to 3.
    if (index < 0 || index > team.size())
        return;
    // Entry 0 clears the assignment; entry 2 takes team[1].
    m_assignedUserId = index == 0 ? std::nullopt : std::optional<QString>(team[index - 1].userId);
    m_changed = m_changed || m_loaded;
    emit formChanged();
}

void CustomerAddForm::save()
{
    // runSave sets m_saving before its first wait, and QCoro tasks start running when called, so a
    // second press right after the first already ends here.
    if (m_saving)
        return;
    startInBackground(runSave(), QStringLiteral("⚠️ Müşteri kaydedilemedi: "));
}

void CustomerAddForm::cancel()
{
    emit closeRequested(QVariant());
}

// Frames both kinds of save. Their true or false result is not used here, because the steps have
// shown their own messages by the time they return.
QCoro::Task<> CustomerAddForm::runSave()
{
    const auto life = alive();
    m_saving = true;
    emit formChanged();
    try {
        auto steps = editMode() ? saveEdit() : saveSteps();
        co_await steps;
    } catch (...) {
        // The exception stops here so that the flags below are still reset; otherwise m_saving
        // would stay true and later presses of save would be ignored.
        logError(QStringLiteral("Müşteri kaydedilemedi"), exceptionText());
    }
    // The steps may have closed the form, and with it gone its members must not be touched.
    if (life.expired())
        co_return;
    m_saving = false;
    // Cleared here as well, since saveEdit returns from its failures with the overlay flag still
    // set.
    m_writing = false;
    emit formChanged();
}

// Collects the typed values for both modes; an edit uses only the fields part. Visit days and the
// assigned member are not included, as saveEdit writes them by calls of their own.
NewCustomer CustomerAddForm::newCustomer(const QString &businessId, const QString &userId) const
{
    NewCustomer c;
    c.businessId = businessId;
    c.userId = userId;
    c.fields.name = m_name.trimmed();
    c.fields.customerType = m_type;
    c.fields.phone = trimmedOrNone(m_phone);
    c.fields.email = trimmedOrNone(m_email);
    c.fields.address = trimmedOrNone(m_address);
    // Corporate fields typed before switching back to "individual" are kept and saved.
    c.fields.companyName = trimmedOrNone(m_companyName);
    c.fields.taxNumber = trimmedOrNone(m_taxNumber);
    c.fields.taxOffice = trimmedOrNone(m_taxOffice);
    c.fields.notes = trimmedOrNone(m_notes);
    return c;
}

// The checks run from cheap to costly: first what the form knows itself, then the session, then
// the database, and the questions to the user last. Nothing is written until all of them pass.
// After the write the result is true even if the form goes away, because the customer exists.
QCoro::Task<bool> CustomerAddForm::saveSteps()
{
    const auto life = alive();
    // The message is set before refused goes out, so it already stands below the field when the
    // screen scrolls there.
    setNameError(customerNameError(m_name));
    if (!m_nameError.isEmpty()) {
        emit refused(QStringLiteral("name"));
        co_return false;
    }
    CustomerDirectory *directory = session().customers();
    const QString businessId = session().businessId();
    if (businessId.isEmpty() || !directory) {
        showError(translate(QStringLiteral("İşletme seçilmedi")));
        co_return false;
    }
    const bool guest = session().guestMode();
    const auto userId = session().customerWriterId();
    // No writer id means no session to save under, so the save ends before a query or a question.
    if (!userId) {
        showError(translate(QStringLiteral("Oturum bulunamadı")));
        co_return false;
    }
    if (guest) {
        // The count is read afresh at each guest save, so customers added or removed since the
        // form opened are taken into account.
        auto countTask = directory->guestCustomerCount(businessId);
        const auto count = co_await countTask;
        if (life.expired())
            co_return false;
        if (count.isFailure()) {
            showError(count.failure().message());
            co_return false;
        }
        // Here the count is taken before the new customer, so a guest already at the cap is sent
        // to sign up and nothing is written.
        if (guestCapReached(count.value())) {
            startInBackground(
                AnalyticsService::instance().logEventOnce(QStringLiteral("hesapsiz_kayit_siniri"),
                    { { QStringLiteral("musteri_sayisi"), count.value() } }),
                QStringLiteral("⚠️ Analitik olayı gönderilemedi: "), BackgroundFailure::line);
            co_await showGuestCap();
            co_return false;
        }
    }
    // Asked before m_writing is set, so the overlay does not cover the questions.
    auto confirmTask = confirmDuplicates(businessId, m_name.trimmed());
    const bool go = co_await confirmTask;
    if (life.expired() || !go)
        co_return false;

    m_writing = true;
    emit formChanged();
    auto createTask = directory->create(newCustomer(businessId, *userId));
    const auto created = co_await createTask;
    if (life.expired())
        co_return false;
    // Lowered before the follow-up prompts, while m_saving stays up until runSave ends; the button
    // therefore stays blocked while the post-save sheet is open.
    m_writing = false;
    emit formChanged();
    if (created.isFailure()) {
        const QString message = created.failure().message();
        showError(message.isEmpty() ? translate(QStringLiteral("Bir hata oluştu")) : message);
        co_return false;
    }
    // Set as soon as the write succeeds: the leave guard turns off, and the table listener no
    // longer checks for foreign versions.
    m_saved = true;
    emit formChanged();
    const QString enteredName = m_name.trimmed();
    // create gives back only the id, while the caller and the sheet need the stored customer. If
    // this read fails the save still counts, and finish goes on with the entered name.
    auto readTask = directory->customer(created.value());
    const auto read = co_await readTask;
    if (life.expired())
        co_return true;
    const std::optional<db::Customer> customer = read.valueOrNull();
    if (guest) {
        auto followTask = guestFollowUp(businessId);
        const bool goOn = co_await followTask;
        // False from the follow-up means the guest is being sent to sign up, so the post-save
        // sheet is skipped.
        if (life.expired() || !goOn)
            co_return true;
    }
    co_await finish(customer, enteredName);
    co_return true;
}

// Writes in up to three steps: visit days and the responsible member for a wholesale business,
// then the common fields. A failing step shows its message, or a general text if it has none, and
// leaves the form open with the typed values.
QCoro::Task<bool> CustomerAddForm::saveEdit()
{
    const auto life = alive();
    // Before the load ends the fields do not hold this customer's values, and saving them would
    // overwrite the stored ones.
    if (!m_loaded)
        co_return false;
    setNameError(customerNameError(m_name));
    if (!m_nameError.isEmpty()) {
        emit refused(QStringLiteral("name"));
        co_return false;
    }
    CustomerDirectory *directory = session().customers();
    if (!directory) {
        showError(translate(QStringLiteral("Bir hata oluştu")));
        co_return false;
    }
    const auto customers = directory->repository();
    // Copied so that the writes after each wait go to the customer the save began with.
    const QString id = m_customerId;
    m_writing = true;
    emit formChanged();
    // The dealer's route fields go first: a failure there stops before the other fields.
    if (session().wholesale()) {
        auto days = customers->setVisitDays(id, m_visitDays);
        const auto daysWritten = co_await days;
        if (life.expired())
            co_return false;
        if (daysWritten.isFailure()) {
            const QString message = daysWritten.failure().message();
            showError(message.isEmpty() ? translate(QStringLiteral("Ziyaret günleri kaydedilemedi"))
                                        : message);
            co_return false;
        }
        auto member = customers->setAssignedMember(id, m_assignedUserId);
        const auto memberWritten = co_await member;
        if (life.expired())
            co_return false;
        if (memberWritten.isFailure()) {
            const QString message = memberWritten.failure().message();
            showError(message.isEmpty()
                    ? translate(QStringLiteral("Sorumlu personel kaydedilemedi"))
                    : message);
            co_return false;
        }
    }
    // The ids stay empty because only the fields are taken from the result; the update names its
    // customer by id.
    CustomerFields fields = newCustomer(QString(), QString()).fields;
    // The form shows every field, so what it shows is what is stored: an emptied field is
    // cleared, never silently kept.
    auto update = customers->updateCustomer(id, fields, OptionalFieldEdit::clearAbsent);
    const auto updated = co_await update;
    if (life.expired())
        co_return false;
    if (updated.isFailure()) {
        const QString message = updated.failure().message();
        showError(message.isEmpty() ? translate(QStringLiteral("Bir hata oluştu")) : message);
        co_return false;
    }
    m_saved = true;
    emit formChanged();
    showSuccess(word(QStringLiteral("Müşteri güncellendi"), QStringLiteral("Bayi güncellendi")));
    emit closeRequested(QVariant());
    co_return true;
}

// Answers true when nothing matches or the user agrees to each warning. A customer that matches by
// both name and phone brings up two questions in turn, and refusing the first skips the second. A
// failed lookup stops the save instead of adding unchecked.
QCoro::Task<bool> CustomerAddForm::confirmDuplicates(QString businessId, QString name)
{
    const auto life = alive();
    auto task = session().customers()->duplicates(businessId, name, m_phone);
    const auto found = co_await task;
    if (life.expired())
        co_return false;
    if (found.isFailure()) {
        showError(found.failure().message());
        co_return false;
    }
    const CustomerDuplicates d = found.value();
    if (d.sameName > 0) {
        auto ask = prompts()->ask(question("confirm",
            translate(QStringLiteral("Aynı isimde müşteri var")), sameNameMessage(name, d.sameName),
            translate(QStringLiteral("Yeni Müşteri Ekle")), translate(QStringLiteral("Vazgeç"))));
        const QVariant answer = co_await ask;
        // Only an explicit true goes on, so a prompt that ends with an empty answer counts as a
        // refusal.
        if (life.expired() || answer != QVariant(true))
            co_return false;
    }
    if (d.samePhone) {
        auto ask
            = prompts()->ask(question("confirm", translate(QStringLiteral("Aynı numara kayıtlı")),
                translate(
                    QStringLiteral("Bu telefon numarasıyla zaten bir müşteri var. Yine de eklemek "
                                   "istiyor musunuz?")),
                translate(QStringLiteral("Yine de Ekle")), translate(QStringLiteral("Vazgeç"))));
        const QVariant answer = co_await ask;
        if (life.expired() || answer != QVariant(true))
            co_return false;
    }
    co_return true;
}

QCoro::Task<> CustomerAddForm::showGuestCap()
{
    const auto life = alive();
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("guestCap") } });
    // The answer is not read: however the prompt ends, a form that still exists moves on to
    // sign-up.
    co_await ask;
    if (!life.expired())
        emit navigate(QStringLiteral("/telefonla-devam"), kSignUp);
}

// Runs after a guest's customer was written. True lets finish go on; false means that sign-up was
// opened or the form is gone.
QCoro::Task<bool> CustomerAddForm::guestFollowUp(QString businessId)
{
    const auto life = alive();
    auto countTask = session().customers()->guestCustomerCount(businessId);
    const auto count = co_await countTask;
    // A failed count does not hold up a customer that is already saved: with the form still there
    // this answers true and the prompts are skipped.
    if (life.expired() || count.isFailure())
        co_return !life.expired();
    // The count includes the customer just saved, so 1 means it is the guest's first.
    if (count.value() == 1) {
        startInBackground(
            AnalyticsService::instance().logEventOnce(QStringLiteral("hesapsiz_ilk_musteri")),
            QStringLiteral("⚠️ Analitik olayı gönderilemedi: "), BackgroundFailure::line);
        GuestPromptPolicy *policy = session().guestPrompts();
        // In selection mode another screen waits for the customer, so the backup prompt does not
        // come between.
        if (m_selectionMode || !policy)
            co_return true;
        auto decide = policy->shouldShowBackupPrompt();
        const bool show = co_await decide;
        if (life.expired())
            co_return false;
        if (!show)
            co_return true;
        auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("guestBackup") },
            { QStringLiteral("title"), translate(QStringLiteral("Defteriniz şekilleniyor")) } });
        const QVariant answer = co_await ask;
        if (life.expired())
            co_return false;
        if (answer == QVariant(true)) {
            emit navigate(QStringLiteral("/telefonla-devam"), kSignUp);
            co_return false;
        }
        co_return true;
    }
    // Unlike the check before the write, this one counts the new customer, so the save that
    // reaches the cap brings up the prompt at once and not only the next attempt.
    if (guestCapReached(count.value())) {
        startInBackground(
            AnalyticsService::instance().logEventOnce(QStringLiteral("hesapsiz_kayit_siniri"),
                { { QStringLiteral("musteri_sayisi"), count.value() } }),
            QStringLiteral("⚠️ Analitik olayı gönderilemedi: "), BackgroundFailure::line);
        co_await showGuestCap();
        co_return false;
    }
    co_return true;
}

// Ends an add. The customer is empty when the read after the write failed; the caller then gets an
// empty result, and the sheet shows the entered name without an id or phone.
QCoro::Task<> CustomerAddForm::finish(std::optional<db::Customer> customer, QString enteredName)
{
    const auto life = alive();
    const QVariant result = customer ? QVariant(customerToMap(*customer)) : QVariant();
    // The screen that asked for a customer gets it straight away, without the post-save sheet.
    if (m_selectionMode) {
        emit closeRequested(result);
        co_return;
    }
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("postSave") },
        { QStringLiteral("title"),
            word(QStringLiteral("Müşteri eklendi"), QStringLiteral("Bayi eklendi")) },
        { QStringLiteral("customerName"), customer ? customer->name : enteredName },
        { QStringLiteral("customerId"), customer ? QVariant(customer->id) : QVariant() },
        { QStringLiteral("phone"),
            customer && customer->phone ? QVariant(*customer->phone) : QVariant() },
        { QStringLiteral("addAnotherLabel"),
            word(QStringLiteral("Bir Müşteri Daha"), QStringLiteral("Bir Bayi Daha")) },
        { QStringLiteral("continueLabel"), QStringLiteral("Veresiye Yaz") },
        { QStringLiteral("showPaymentAction"), false } });
    const QVariant action = co_await ask;
    if (life.expired())
        co_return;
    // The close is signalled before the next route, so whoever handles these signals leaves this
    // form first and then opens the chosen screen.
    emit closeRequested(result);
    const QString chosen = action.toString();
    // Adding another opens the add route anew, with no values carried over. Other choices go
    // through afterSaveRoute, and if it gives no route the form just closes.
    if (chosen == QLatin1String("birDahaEkle")) {
        emit navigate(QStringLiteral("/customers/add"), QVariant());
    } else if (const auto next = afterSaveRoute(chosen, customer ? customer->id : QString())) {
        emit navigate(next->route, next->argument);
    }
}

} // namespace kp
