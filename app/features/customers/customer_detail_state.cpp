/*
 * Feeds one customer's page from the repository and runs the page's actions. Setting the id, or a
 * change in a watched table, starts four separate loads; each stores its own part of the state and
 * signals it, and the text getters compute from what is stored when they are read. Actions with a
 * wait in them are coroutines that take a life token first and test it after a wait before they
 * touch members again. A changed favourite mark or balance is followed by a fresh load, so the
 * page shows the stored result and not a local guess.
 */
#include "features/customers/customer_detail_state.h"

#include "backend_client/backend_client.h"
#include "core/background_task.h"
#include "core/money.h"
#include "core/translation_service.h"
#include "features/customers/customer_detail_rules.h"
#include "features/customers/customer_directory.h"
#include "features/customers/customer_entry_rows.h"
#include "features/customers/customer_maps.h"
#include "features/customers/customer_messages.h"
#include "features/customers/customer_share_link_service.h"
#include "features/customers/replaced_notice.h"
#include "ui/clipboard_service.h"
#include "ui/url_launcher.h"

#include <cmath>

namespace kp {

namespace {

QString stamp(const QDateTime &at)
{
    return at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

} // namespace

CustomerDetailState::CustomerDetailState(QObject *parent)
    : ScreenStateBase(parent)
    , m_recent(new CustomerEntryListModel(this))
{
    // "sync_conflicts" is on the list for the replaced notice: loadReplaced asks for open
    // conflicts, not for the customer's own fields.
    reloadOnTableChanges(
        { QStringLiteral("customers"), QStringLiteral("sales"), QStringLiteral("sale_items"),
            QStringLiteral("credits"), QStringLiteral("payments"), QStringLiteral("orders"),
            QStringLiteral("sync_conflicts") },
        [this] { reload(); });
    // Amounts are written in the business's currency: a change of it rewrites them.
    connect(this, &ScreenStateBase::sessionChanged, this, [this] {
        // The getters behind these two signals format their amounts on each read, so the signal is
        // enough. The recent rows are built with their amounts already formatted, so loadRecent
        // has to run again to make new ones.
        emit customerChanged();
        emit totalsChanged();
        if (!m_customerId.isEmpty())
            startInBackground(loadRecent(), QStringLiteral("⚠️ Son işlemler yüklenemedi: "));
    });
}

CustomerDetailState::~CustomerDetailState() = default;

void CustomerDetailState::setCustomerId(const QString &id)
{
    if (id == m_customerId)
        return;
    // The id must be stored before reload(), because the loads take it from m_customerId.
    m_customerId = id;
    emit customerIdChanged();
    reload();
}

// Null when the session has no customer directory; the coroutines then end without a message. Each
// keeps the returned pointer in a local, so the repository stays alive across a wait even if the
// session lets go of its directory meanwhile.
std::shared_ptr<CustomerRepository> CustomerDetailState::repository() const
{
    CustomerDirectory *directory = session().customers();
    return directory ? directory->repository() : nullptr;
}

// The loads do not wait for one another: they may land in any order, and one that fails does not
// stop the rest. Code that handles one result must therefore not count on another being there.
void CustomerDetailState::reload()
{
    if (m_customerId.isEmpty())
        return;
    startInBackground(loadCustomer(), QStringLiteral("⚠️ Müşteri yüklenemedi: "));
    startInBackground(loadRecent(), QStringLiteral("⚠️ Son işlemler yüklenemedi: "));
    startInBackground(loadTotals(), QStringLiteral("⚠️ Tahsilat toplamı yüklenemedi: "));
    startInBackground(loadReplaced(), QStringLiteral("⚠️ Çakışma durumu okunamadı: "));
}

QString CustomerDetailState::replacedNotice() const
{
    return replacedNoticeText(m_replaced);
}

QString CustomerDetailState::replacedAction() const
{
    return replacedActionText(m_replaced);
}

QCoro::Task<> CustomerDetailState::loadReplaced()
{
    // Taken while the object surely exists. The page can be closed during a co_await, and the
    // coroutine then resumes without its object; an expired token means that no member may be
    // touched.
    const auto life = alive();
    const auto customers = repository();
    if (!customers)
        co_return;
    auto task = customers->hasOpenConflict(m_customerId);
    const auto found = co_await task;
    // A failed query keeps the last known notice and shows no error.
    if (life.expired() || found.isFailure())
        co_return;
    if (found.value() == m_replaced)
        co_return;
    m_replaced = found.value();
    emit replacedChanged();
}

void CustomerDetailState::setView(View view)
{
    // A reload that finds the customer again asks for Shown again; this test keeps that from being
    // signalled as a change.
    if (view == m_view)
        return;
    m_view = view;
    emit viewChanged();
}

QCoro::Task<> CustomerDetailState::loadCustomer()
{
    const auto life = alive();
    const auto customers = repository();
    if (!customers)
        co_return;
    auto task = customers->getCustomer(m_customerId);
    const auto found = co_await task;
    if (life.expired())
        co_return;
    if (found.isFailure()) {
        // The customer already shown stays; the first load ends on "Müşteri bulunamadı".
        if (m_view == Loading)
            setView(NotFound);
        showError(found.failure().message());
        co_return;
    }
    // A successful answer can still hold no customer. A page that was already shown then turns to
    // NotFound too, unlike after a failed query, which leaves it as it is.
    m_customer = found.value();
    // Signalled before the view changes, so the bindings already read the new customer when the
    // page switches to Shown.
    emit customerChanged();
    setView(m_customer ? Shown : NotFound);
}

QCoro::Task<> CustomerDetailState::loadRecent()
{
    const auto life = alive();
    const auto customers = repository();
    if (!customers)
        co_return;
    auto task = customers->recentSales(m_customerId);
    const auto sales = co_await task;
    if (life.expired())
        co_return;
    if (sales.isFailure()) {
        // Unlike the customer and the totals, the old rows are dropped on a failure: the card
        // shows the error in their place.
        m_recent->setRows({});
        m_recentView = RecentFailed;
        m_recentError = sales.failure().message();
    } else {
        QVector<CustomerEntryRow> rows;
        for (const db::Sale &sale : sales.value())
            rows << saleEntry(sale, [this](double amount) { return money(amount); });
        m_recent->setRows(rows);
        m_recentView = rows.isEmpty() ? RecentEmpty : RecentRows;
        m_recentError.clear();
    }
    // One signal after the rows, the view and the error text are all set, so the card does not
    // read a mix of old and new.
    emit recentChanged();
}

QCoro::Task<> CustomerDetailState::loadTotals()
{
    const auto life = alive();
    const auto customers = repository();
    if (!customers)
        co_return;
    auto task = customers->collectedTotals(m_customerId);
    const auto totals = co_await task;
    if (life.expired())
        co_return;
    // A failed sum leaves the last one shown: the card is a summary, not a ledger.
    if (totals.isSuccess()) {
        m_totals = totals.value();
        emit totalsChanged();
    }
}

QString CustomerDetailState::title() const
{
    return wholesale() ? translate(QStringLiteral("Bayi Detayı"))
                       : translate(QStringLiteral("Müşteri Detayı"));
}

QString CustomerDetailState::historyLine() const
{
    return wholesale() ? translate(QStringLiteral("Sipariş geçmişi ve tahsilat geçmişi"))
                       : translate(QStringLiteral("Veresiye geçmişi ve tahsilat geçmişi"));
}

QString CustomerDetailState::balanceFieldLabel() const
{
    return translate(QStringLiteral("Bakiye ({0})"), { currency() });
}

QString CustomerDetailState::initials() const
{
    return customerInitials(name());
}

bool CustomerDetailState::corporate() const
{
    // Any other stored type, and a page without a customer, counts as not corporate, so
    // typeLabel() then reads "Bireysel".
    return m_customer && m_customer->customerType == QLatin1String("corporate");
}

QString CustomerDetailState::typeLabel() const
{
    return corporate() ? translate(QStringLiteral("Kurumsal"))
                       : translate(QStringLiteral("Bireysel"));
}

QString CustomerDetailState::createdText() const
{
    return m_customer ? stamp(m_customer->createdAt) : QString();
}

QString CustomerDetailState::updatedText() const
{
    return m_customer ? stamp(m_customer->updatedAt) : QString();
}

int CustomerDetailState::balanceSignValue() const
{
    return balanceSign(balance());
}

QString CustomerDetailState::balanceLabel() const
{
    // A wholesale business's customers are its dealers, as its list calls them.
    if (wholesale())
        return balanceSignValue() > 0 ? translate(QStringLiteral("Bayi Borcu"))
                                      : translate(QStringLiteral("Bayi Alacağı"));
    // Only a positive sign is a debt. A settled balance gets the second wording as well, so the
    // label alone does not tell zero from a credit; balanceSign does.
    return balanceSignValue() > 0 ? translate(QStringLiteral("Müşteri Borcu"))
                                  : translate(QStringLiteral("Müşteri Alacağı"));
}

QString CustomerDetailState::balanceText() const
{
    // The sign is dropped because balanceLabel() tells the direction: -250 is written as 250 under
    // "Müşteri Alacağı".
    return money(std::abs(balance()));
}

bool CustomerDetailState::showReminder() const
{
    return balanceSignValue() > 0 && !phone().trimmed().isEmpty();
}

QString CustomerDetailState::noticeLine() const
{
    // Zero and a credit share the second line, since the customer has no open debt in either case.
    return balanceSignValue() > 0 ? translate(QStringLiteral("Güncel borç tutarını mesajla gönder"))
                                  : translate(QStringLiteral("Borcunun kapandığını bildir"));
}

QString CustomerDetailState::balanceFieldText() const
{
    return balanceCorrectionText(balance());
}

QString CustomerDetailState::deleteMessage() const
{
    return customerDeleteMessage(name(), balance(), [this](double amount) {
        return money(amount);
    }).value_or(QString());
}

// Turns an empty name into none, so that callers can put a fallback in its place with value_or, as
// the share message does.
std::optional<QString> CustomerDetailState::businessName() const
{
    const QString name = session().businessName();
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

void CustomerDetailState::toggleFavorite()
{
    if (!m_customer)
        return;
    startInBackground(
        runToggleFavorite(m_customerId), QStringLiteral("⚠️ Favori yazılamadı: "));
}

// The id is the coroutine's own copy, so the write goes to the customer the action was started on
// even if the page's id changes during the wait. The other actions that take an id rely on the
// same thing.
QCoro::Task<> CustomerDetailState::runToggleFavorite(QString id)
{
    const auto life = alive();
    const auto customers = repository();
    if (!customers)
        co_return;
    auto task = customers->toggleFavorite(id);
    const auto flipped = co_await task;
    if (life.expired())
        co_return;
    // A failure is said on the page: a star that silently stays put looks like a broken button.
    if (flipped.isFailure()) {
        showError(flipped.failure().message());
        co_return;
    }
    // The star is not flipped locally; it changes when the stored customer has been read again.
    auto reloaded = loadCustomer();
    co_await reloaded;
}

void CustomerDetailState::call()
{
    if (hasPhone())
        UrlLauncher::instance().open(QStringLiteral("tel:") + phone());
}

void CustomerDetailState::sendEmail()
{
    if (hasEmail())
        UrlLauncher::instance().open(QStringLiteral("mailto:") + email());
}

void CustomerDetailState::copyContact(const QString &which)
{
    const QString text = which == QLatin1String("phone") ? phone()
        : which == QLatin1String("email")                ? email()
        : which == QLatin1String("address")              ? address()
                                                         : QString();
    // An unknown key ends here like an empty contact: the clipboard keeps its content and no
    // success is claimed.
    if (text.isEmpty())
        return;
    ClipboardService::instance().setText(text);
    showSuccess(translate(QStringLiteral("Panoya kopyalandı")));
}

// The caller must have checked that m_customer is set, since it is dereferenced here without a
// test.
void CustomerDetailState::openWhatsapp(const QString &message)
{
    if (!openWhatsappChat(m_customer->phone, message))
        showError(translate(QStringLiteral("WhatsApp açılamadı")));
}

void CustomerDetailState::sendReminder()
{
    if (!m_customer)
        return;
    // A phone made only of spaces counts as missing, the same test that showReminder() uses to
    // offer the button.
    if (phone().trimmed().isEmpty()) {
        showError(translate(QStringLiteral("Müşterinin telefon numarası yok")));
        return;
    }
    openWhatsapp(debtReminderMessage(
        *m_customer, businessName(), [this](double amount) { return money(amount); }));
}

void CustomerDetailState::sendBalanceNotice()
{
    if (!m_customer || !m_customer->phone)
        return;
    openWhatsapp(balanceStatusMessage(
        *m_customer, businessName(), [this](double amount) { return money(amount); }));
}

QString CustomerDetailState::shareSheetText() const
{
    return translate(QStringLiteral("Bu bağlantıyı bilen herkes {0} hesabını görebilir. Yanlış "
                                    "kişiye gittiyse yenileyin — eskisi anında geçersiz olur."),
        { name() });
}

void CustomerDetailState::setShareBusy(bool busy)
{
    if (busy == m_shareBusy)
        return;
    m_shareBusy = busy;
    emit shareChanged();
}

void CustomerDetailState::shareLink()
{
    // These cases end silently, while the two below tell the user why there is no link. The busy
    // test stops a second press: runShareLink sets the flag before its first wait.
    if (!m_customer || session().businessId().isEmpty() || m_shareBusy)
        return;
    // The page behind the link is served by the backend from the uploaded row: without a
    // backend, or without an account whose rows are uploaded, a link would never open, and a
    // dead link must not reach a customer.
    if (!BackendClient::instance().isConfigured()) {
        showError(translate(QStringLiteral("Bakiye bağlantısı için sunucu gerekir; bu kurulumda "
                                           "sunucu tanımlı değil. WhatsApp ile bakiye "
                                           "bildirebilirsiniz.")));
        return;
    }
    if (session().guestMode() || session().signedInUserId().isEmpty()) {
        showError(translate(QStringLiteral("Bakiye bağlantısı için hesap gerekir; hesap açınca "
                                           "müşteri bakiyesini bağlantıdan görebilir.")));
        return;
    }
    startInBackground(runShareLink(m_customerId), QStringLiteral("❌ Bağlantı üretilemedi: "));
}

QCoro::Task<> CustomerDetailState::runShareLink(QString id)
{
    const auto life = alive();
    // Held in a local so that the service lives through both waits below.
    const std::shared_ptr<CustomerShareLinkService> links = CustomerShareLinkService::instance();
    setShareBusy(true);
    auto made = links->getOrCreateLink(id);
    const Result<QString> link = co_await made;
    if (life.expired())
        co_return;
    if (link.isFailure()) {
        setShareBusy(false);
        // A failure may come without a text; the general sentence keeps the user from seeing an
        // empty error.
        const QString message = link.failure().message();
        showError(message.isEmpty() ? translate(QStringLiteral("Bağlantı üretilemedi")) : message);
        co_return;
    }
    // The link stays in a local and the busy state stays on until this second answer is in, so the
    // page never gets the new link with the published mark of an earlier one.
    auto asked = links->isLinkPublished(id);
    const bool published = co_await asked;
    if (life.expired())
        co_return;
    m_shareLink = link.value();
    m_shareMessage = shareLinkMessage(
        name(), businessName().value_or(QStringLiteral("Kalvoren+")), m_shareLink);
    m_sharePublished = published;
    // Set directly and not through setShareBusy(), which would emit a signal of its own: the link,
    // its message, the published mark and the end of the busy state reach the page together.
    m_shareBusy = false;
    emit shareChanged();
    // Must follow shareChanged, so that the sheet opens on the new values.
    emit shareSheetRequested();
}

void CustomerDetailState::sendLinkByWhatsapp()
{
    // The message is empty until a link has been made, so nothing can be sent before that.
    if (!m_customer || !m_customer->phone || m_shareMessage.isEmpty())
        return;
    openWhatsapp(m_shareMessage);
}

void CustomerDetailState::copyLink()
{
    if (m_shareLink.isEmpty())
        return;
    ClipboardService::instance().setText(m_shareLink);
    showSuccess(translate(QStringLiteral("Bağlantı kopyalandı")));
}

void CustomerDetailState::renewLink()
{
    if (!m_customer || m_shareBusy)
        return;
    startInBackground(runRenewLink(m_customerId), QStringLiteral("❌ Bağlantı yenilenemedi: "));
}

QCoro::Task<> CustomerDetailState::runRenewLink(QString id)
{
    const auto life = alive();
    const std::shared_ptr<CustomerShareLinkService> links = CustomerShareLinkService::instance();
    setShareBusy(true);
    auto renewing = links->renewLink(id);
    const Result<RenewedLink> renewed = co_await renewing;
    if (life.expired())
        co_return;
    // Released before the result is looked at, so that a failed renewal frees the sheet's actions
    // too.
    setShareBusy(false);
    // A renewal that did not happen is said: the owner believes the old link is dead.
    if (renewed.isFailure()) {
        // The members are not touched on this path: the sheet keeps the previous link and its
        // message.
        showError(renewed.failure().message());
        co_return;
    }
    m_shareLink = renewed.value().link;
    m_shareMessage = shareLinkMessage(
        name(), businessName().value_or(QStringLiteral("Kalvoren+")), m_shareLink);
    m_sharePublished = renewed.value().published;
    emit shareChanged();
    // Being renewed and being published are two outcomes. When only the first happened, the new
    // link is already on the sheet, but the user is warned that the old one may still open until
    // the upload.
    if (renewed.value().published)
        showSuccess(translate(QStringLiteral("Yeni bağlantı üretildi")));
    else
        showError(translate(QStringLiteral("Yeni bağlantı üretildi ama henüz buluta "
                                           "gönderilemedi; eski bağlantı da o zamana dek "
                                           "çalışabilir. İnternete bağlanınca gönderilecek.")));
}

void CustomerDetailState::openStatement()
{
    if (!m_customer)
        return;
    emit statementOptionsRequested();
}

// True means that the text was accepted and the write was started, not that the balance is stored.
// A write that fails later is reported by runCorrection, when the dialog has already been told to
// close.
bool CustomerDetailState::correctBalance(const QString &text)
{
    const std::optional<double> value = parseBalanceCorrection(text);
    if (!value)
        return false;
    startInBackground(
        runCorrection(m_customerId, *value), QStringLiteral("⚠️ Bakiye güncellenemedi: "));
    return true;
}

QString CustomerDetailState::balanceFieldError(const QString &text) const
{
    return balanceCorrectionError(text);
}

QCoro::Task<> CustomerDetailState::runCorrection(QString id, double value)
{
    const auto life = alive();
    const auto customers = repository();
    if (!customers)
        co_return;
    auto task = customers->updateBalance(id, value);
    const auto written = co_await task;
    if (life.expired())
        co_return;
    if (written.isFailure()) {
        showError(written.failure().message());
        co_return;
    }
    // The load is awaited before the success message, so the message normally appears beside the
    // new balance. If only this load fails, its error is shown first and the message still
    // follows, because the write itself succeeded.
    auto reloaded = loadCustomer();
    co_await reloaded;
    // Loading was another wait, so the token has to be tested once more.
    if (!life.expired())
        showSuccess(translate(QStringLiteral("Bakiye güncellendi")));
}

void CustomerDetailState::deleteCustomer()
{
    // Refuses a second delete while one runs. This works because runDelete raises the flag before
    // its first wait, while it is still inside this call.
    if (!m_customer || m_deleting)
        return;
    startInBackground(runDelete(m_customerId), QStringLiteral("⚠️ Müşteri silinemedi: "));
}

QCoro::Task<> CustomerDetailState::runDelete(QString id)
{
    const auto life = alive();
    const auto customers = repository();
    if (!customers)
        co_return;
    // Raised only once a repository is there: the early return above would otherwise leave the
    // flag set and block later attempts.
    m_deleting = true;
    auto task = customers->deleteCustomer(id);
    const auto deleted = co_await task;
    if (life.expired())
        co_return;
    // Lowered before the result is read, so that the user can try again after a failure.
    m_deleting = false;
    if (deleted.isFailure()) {
        const QString message = deleted.failure().message();
        showError(message.isEmpty() ? translate(QStringLiteral("Bir hata oluştu")) : message);
        co_return;
    }
    showSuccess(translate(
        wholesale() ? QStringLiteral("Bayi silindi") : QStringLiteral("Müşteri silindi")));
    // Sent only after a successful delete; a failure leaves the page open with its error.
    emit closeRequested(QVariant());
}

void CustomerDetailState::takePayment()
{
    // The same route as addCredit(), told apart by its argument: a map with "collectionMode" set
    // here, the bare customer id there.
    emit navigate(QStringLiteral("/transactions/quick"),
        QVariantMap { { QStringLiteral("customerId"), m_customerId },
            { QStringLiteral("collectionMode"), true } });
}

void CustomerDetailState::addCredit()
{
    emit navigate(QStringLiteral("/transactions/quick"), m_customerId);
}

void CustomerDetailState::openEdit()
{
    emit navigate(QStringLiteral("/customers/edit"), m_customerId);
}

void CustomerDetailState::openConflicts()
{
    // No id goes along: the empty argument opens the conflicts screen without naming this
    // customer.
    emit navigate(QStringLiteral("/sync-conflicts"), QVariant());
}

void CustomerDetailState::openAllEntries()
{
    emit navigate(QStringLiteral("/transactions"),
        QVariantMap { { QStringLiteral("customerId"), m_customerId },
            { QStringLiteral("customerName"), name() } });
}

void CustomerDetailState::openEntry(const QString &route, const QString &id)
{
    // An entry that lacks a route or an id has nothing to open, so pressing it does nothing.
    if (!route.isEmpty() && !id.isEmpty())
        emit navigate(route, id);
}

} // namespace kp
