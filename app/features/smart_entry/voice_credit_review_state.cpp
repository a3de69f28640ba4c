/*
 * Turns a parsed spoken credit sale into a draft that can be corrected, then writes it as a debt
 * or an order for one customer. The parse result fills the lines, and start() reads customers and
 * products in the background to match the spoken name and link the lines to the catalogue. Because
 * that matching runs once, against the parse and lines present when the reads finish, the parse
 * result has to be set before start(). Saving goes from save() through confirmSave() and write()
 * to writeEntry(), which settles a product for each line, hands the entry to VoiceReviewSave and
 * ends in afterSave(). Business data comes in through m_ports, and coroutines hold a QPointer to
 * this object because the screen can be closed while they wait.
 */
#include "features/smart_entry/voice_credit_review_state.h"

#include "core/background_task.h"
#include "core/money_input_rules.h"
#include "core/number_format.h"
#include "core/state_holders.h"
#include "core/text_helpers.h"
#include "core/translation_service.h"
#include "database/search_text.h"
#include "features/customers/customer_notifier.h"
#include "features/customers/customer_repository.h"
#include "features/customers/post_save_rules.h"
#include "features/ledger/transaction_repository.h"
#include "features/orders/order_repository.h"
#include "features/products/product_provider.h"
#include "features/products/unit_conversion.h"
#include "features/smart_entry/ledger_text_rules.h"
#include "features/smart_entry/smart_entry_session.h"
#include "ui/screen_prompts.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kp {

namespace {

/// A quantity as typed back into its field: no trailing zeros.
QString plainNumber(double value)
{
    // Twelve significant digits hide binary rounding: 3.0 becomes "3", 2.5 becomes "2.5" and 0.1 +
    // 0.2 becomes "0.3". The decimal sign is a dot in each locale, and values from 1e12 up turn
    // into exponent form.
    return QString::number(value, 'g', 12);
}

} // namespace

// Binds each port to the app's repositories and state holders. The rest of the class reaches them
// through m_ports alone, so a test can pass its own functions to the other constructor.
VoiceCreditReviewState::Ports VoiceCreditReviewState::appPorts()
{
    Ports p;
    p.businessId = currentVoiceBusinessId;
    p.userId = voiceWritingUserId;
    p.customers = [](QString businessId) -> QCoro::Task<QList<db::Customer>> {
        CustomerQuery query;
        query.businessId = businessId;
        // Name matching and the customer picker both work on this one list, so a customer cut off
        // by a smaller limit could be neither matched nor picked.
        query.limit = 1'000'000;
        auto reading = CustomerRepository::instance()->listCustomers(query);
        const Result<QVector<db::Customer>> rows = co_await reading;
        // A failed read gives an empty list, which the caller cannot tell from a business without
        // customers.
        co_return rows.isFailure() ? QList<db::Customer>() : QList<db::Customer>(rows.value());
    };
    p.writeCredit = [](CreditSaleInput input) {
        return TransactionRepository::instance()->createCreditSale(std::move(input));
    };
    p.writeOrder
        = [](NewOrder order) { return OrderRepository::instance()->createOrder(std::move(order)); };
    p.products = [](QString businessId) -> QCoro::Task<QList<db::Product>> {
        ProductQuery query;
        query.businessId = businessId;
        auto reading = ProductRepository::instance()->getProducts(query);
        const Result<QVector<db::Product>> rows = co_await reading;
        QList<db::Product> products;
        // Inactive products are dropped here, so they are neither matched to a spoken name nor
        // offered in the product picker. A failed read also ends as an empty list.
        if (rows.isSuccess())
            for (const db::Product &row : rows.value())
                if (row.isActive)
                    products.append(row);
        co_return products;
    };
    p.addProduct = [](NewProduct product) -> QCoro::Task<std::optional<QString>> {
        auto *provider = qobject_cast<ProductProvider *>(
            StateHolders::instance().get(QStringLiteral("ProductProvider")));
        if (!provider)
            co_return std::nullopt;
        // The holder can be destroyed while the product is being added, so it is watched and
        // checked again before its last id is read.
        QPointer<ProductProvider> guard(provider);
        auto adding = provider->addProduct(std::move(product));
        const bool added = co_await adding;
        // addProduct answers just yes or no and the new id is read from the holder afterwards, so
        // an empty id counts as a failure too.
        if (!added || !guard || guard->lastCreatedId().isEmpty())
            co_return std::nullopt;
        const QString id = guard->lastCreatedId();
        co_return id;
    };
    p.createCustomer = [](QString businessId, QString name, QString userId,
                           QString note) -> QCoro::Task<Result<QString>> {
        auto *notifier = qobject_cast<CustomerNotifier *>(
            StateHolders::instance().get(QStringLiteral("CustomerNotifier")));
        if (!notifier)
            co_return Failure(AppFailure(
                translate(QStringLiteral("Müşteri oluşturulamadı")), QStringLiteral("no_holder")));
        QPointer<CustomerNotifier> guard(notifier);
        auto creating = notifier->createCustomer(
            std::move(businessId), std::move(name), std::move(userId), std::nullopt, note);
        const std::optional<QString> id = co_await creating;
        // The notifier's own error text is preferred. If it has none, or is gone by now, the
        // general message is used, so the failure carries a text in both cases.
        if (!id) {
            const QString message = guard ? guard->error().value_or(QString()) : QString();
            co_return Failure(AppFailure(
                message.isEmpty() ? translate(QStringLiteral("Müşteri oluşturulamadı")) : message,
                QStringLiteral("customer_not_created")));
        }
        const QString created = *id;
        co_return Success(created);
    };
    return p;
}

VoiceCreditReviewState::VoiceCreditReviewState(QObject *parent)
    : VoiceCreditReviewState(appPorts(), parent)
{ }

VoiceCreditReviewState::VoiceCreditReviewState(Ports ports, QObject *parent)
    : QObject(parent)
    , m_ports(std::move(ports))
    , m_prompts(new ScreenPrompts(this))
{
    // Passes on the saver's own signal. setSaving() emits the same signal for the steps around the
    // write, so the screen has one signal to follow for the whole run.
    connect(&m_save, &VoiceReviewSave::savingChanged, this, &VoiceCreditReviewState::savingChanged);
}

// Entry point for an untyped value: one that does not hold a VoiceParseResult is ignored and the
// current draft stays as it is.
void VoiceCreditReviewState::setParseResult(const QVariant &value)
{
    if (value.canConvert<VoiceParseResult>())
        setParseResult(value.value<VoiceParseResult>());
}

void VoiceCreditReviewState::setParseResult(const VoiceParseResult &parse)
{
    m_parse = parse;
    // The lines are rebuilt from nothing, so a new parse result discards corrections made to the
    // earlier one. Each line starts without a product; loadProducts() or the save links it later.
    m_lines.clear();
    for (const VoiceParsedItem &item : parse.items) {
        VoiceReviewLine line { std::nullopt, item.productName, item.quantity, item.unitPrice,
            item.unit, item.confidence };
        // "3 ekmek 10 lira" is 10 lira, whether or not 10 divides by 3.
        line.statedTotal = item.statedTotal();
        m_lines.append(line);
    }
    emit linesChanged();
    // The customer signal is needed as well, because customerTitle() falls back to the name in the
    // parse result.
    emit customerChanged();
}

void VoiceCreditReviewState::setOriginalTranscript(const QString &text)
{
    if (m_transcript == text)
        return;
    m_transcript = text;
    emit transcriptChanged();
}

void VoiceCreditReviewState::setAsOrder(bool asOrder)
{
    if (m_asOrder == asOrder)
        return;
    m_asOrder = asOrder;
    emit modeChanged();
}

QString VoiceCreditReviewState::title() const
{
    return m_asOrder ? translate(QStringLiteral("Sesli Sipariş"))
                     : translate(QStringLiteral("Ses Kaydı Önizleme"));
}

QString VoiceCreditReviewState::money(double amount) const
{
    return formatMoney(amount);
}

// Shows the selected customer's name, else the name as spoken, else a prompt to choose. A name in
// the title therefore does not prove that a customer is selected; canSave() tells that.
QString VoiceCreditReviewState::customerTitle() const
{
    if (m_selected)
        return m_selected->name;
    if (m_parse.customerName && !m_parse.customerName->trimmed().isEmpty())
        return *m_parse.customerName;
    return translate(QStringLiteral("Müşteri Seçin"));
}

QString VoiceCreditReviewState::customerDetail() const
{
    if (m_resolving)
        return translate(QStringLiteral("Müşteri aranıyor..."));
    if (!m_selected)
        return translate(QStringLiteral("Müşteri seçmek için dokunun"));
    return translate(QStringLiteral("Mevcut borç: {0}"), { money(m_selected->balance) });
}

// A zero or negative balance counts as no debt, as it does in customerRows().
bool VoiceCreditReviewState::customerOwes() const
{
    return m_selected && m_selected->balance > 0;
}

// True while the selected customer is still the one the automatic match found. Picking somebody
// else makes the ids differ, and chooseCustomer() clears the match, so both turn it false.
bool VoiceCreditReviewState::matchedFromVoice() const
{
    return m_selected && m_match && m_match->decision == CustomerMatchDecision::autoSelect
        && m_match->chosen && m_match->chosen->id == m_selected->id;
}

std::optional<CustomerMatchDecision> VoiceCreditReviewState::decision() const
{
    if (!m_match)
        return std::nullopt;
    return m_match->decision;
}

// The panel asks for help when the spoken name was not settled automatically. For confirm,
// createNew and askName it goes away once a customer is selected. For choose it stays after
// pickCustomer(), so another of the similar names can still be taken.
bool VoiceCreditReviewState::panelVisible() const
{
    if (!m_match || m_match->decision == CustomerMatchDecision::autoSelect)
        return false;
    return !m_selected || m_match->decision == CustomerMatchDecision::choose;
}

QString VoiceCreditReviewState::panelTitle() const
{
    if (!m_match)
        return {};
    const QString spoken = m_match->spokenName.value_or(QString());
    switch (m_match->decision) {
    case CustomerMatchDecision::confirm:
        return translate(QStringLiteral("\"{0}\" için en yakın kayıt"), { spoken });
    case CustomerMatchDecision::choose:
        return translate(QStringLiteral("\"{0}\" birden fazla kayda uyuyor"), { spoken });
    case CustomerMatchDecision::createNew:
        return translate(QStringLiteral("\"{0}\" defterde yok"), { spoken });
    case CustomerMatchDecision::askName:
        return translate(QStringLiteral("Müşteri adı anlaşılmadı"));
    case CustomerMatchDecision::autoSelect:
        break;
    }
    return {};
}

QString VoiceCreditReviewState::panelText() const
{
    if (!m_match)
        return {};
    switch (m_match->decision) {
    // Here the chosen customer is a suggestion: load() selects a customer by itself for autoSelect
    // alone, so this one still needs the user's yes.
    case CustomerMatchDecision::confirm:
        return m_match->chosen ? translate(QStringLiteral("{0} — mevcut borç {1}"),
                   { m_match->chosen->name, money(m_match->chosen->balance) })
                               : QString();
    case CustomerMatchDecision::choose:
        return translate(QStringLiteral("Hangisi olduğunu seçin — borç yanlış hesaba yazılmasın."));
    case CustomerMatchDecision::createNew:
        return translate(QStringLiteral("Bu isimle yeni müşteri açıp borcu ona yazabilirim."));
    case CustomerMatchDecision::askName:
        return translate(QStringLiteral("Kaydın kime yazılacağını seçin."));
    case CustomerMatchDecision::autoSelect:
        break;
    }
    return {};
}

QString VoiceCreditReviewState::panelKind() const
{
    return m_match && m_match->decision == CustomerMatchDecision::createNew
        ? QStringLiteral("info")
        : QStringLiteral("warning");
}

// Builds the panel's buttons for the current decision. The action is "choose", "new" or "pick",
// and customerId is filled for "choose" alone, where it names the customer to take.
QVariantList VoiceCreditReviewState::panelButtons() const
{
    QVariantList buttons;
    if (!m_match)
        return buttons;
    const auto button = [](const QString &label, const QString &action, bool filled,
                            const QString &customerId = {}) {
        return QVariantMap { { QStringLiteral("label"), label },
            { QStringLiteral("action"), action }, { QStringLiteral("filled"), filled },
            { QStringLiteral("customerId"), customerId } };
    };
    const QString spoken = m_match->spokenName.value_or(QString());
    switch (m_match->decision) {
    case CustomerMatchDecision::confirm:
        if (m_match->chosen)
            buttons << button(translate(QStringLiteral("Evet, {0}"), { m_match->chosen->name }),
                QStringLiteral("choose"), true, m_match->chosen->id);
        buttons << button(
            translate(QStringLiteral("Yeni müşteri aç")), QStringLiteral("new"), false);
        buttons << button(translate(QStringLiteral("Listeden seç")), QStringLiteral("pick"), false);
        break;
    case CustomerMatchDecision::choose:
        // One button for each similar customer. A button is filled when its customer is the
        // selected one, so with no selection none stands out and the user has to decide.
        for (const auto &candidate : m_match->candidates)
            buttons << button(candidate.name, QStringLiteral("choose"),
                m_selected && m_selected->id == candidate.item.id, candidate.item.id);
        buttons << button(
            translate(QStringLiteral("Yeni müşteri aç")), QStringLiteral("new"), false);
        break;
    case CustomerMatchDecision::createNew:
        buttons << button(
            translate(QStringLiteral("{0} adına aç"), { spoken }), QStringLiteral("new"), true);
        buttons << button(translate(QStringLiteral("Listeden seç")), QStringLiteral("pick"), false);
        break;
    case CustomerMatchDecision::askName:
        buttons << button(translate(QStringLiteral("Müşteri seç")), QStringLiteral("pick"), true);
        buttons << button(
            translate(QStringLiteral("Yeni müşteri aç")), QStringLiteral("new"), false);
        break;
    case CustomerMatchDecision::autoSelect:
        break;
    }
    return buttons;
}

void VoiceCreditReviewState::setCustomerSearch(const QString &text)
{
    if (m_search == text)
        return;
    m_search = text;
    emit customerSearchChanged();
}

// Filters the loaded customers by the search text; a blank search lists them all. The list is
// empty until load() has finished.
QVariantList VoiceCreditReviewState::customerRows() const
{
    QVariantList rows;
    // Turkish letters folded on both sides, so "DEMİR" finds "Demir" ("İ" is no "i" with a dot).
    const QString needle = db::searchFold(m_search.trimmed());
    for (const db::Customer &c : m_customers) {
        if (!needle.isEmpty() && !db::searchFold(c.name).contains(needle))
            continue;
        rows.append(QVariantMap { { QStringLiteral("id"), c.id },
            { QStringLiteral("name"), c.name }, { QStringLiteral("initial"), initialOf(c.name) },
            { QStringLiteral("balanceText"),
                c.balance > 0 ? translate(QStringLiteral("Borç: {0}"), { money(c.balance) })
                              : translate(QStringLiteral("Borç yok")) },
            { QStringLiteral("owes"), c.balance > 0 },
            { QStringLiteral("selected"), m_selected && m_selected->id == c.id } });
    }
    return rows;
}

QVariantList VoiceCreditReviewState::lineRows() const
{
    QVariantList rows;
    for (const VoiceReviewLine &line : m_lines) {
        // The percentage is clamped to 0 to 100, while the band below compares the raw value with
        // strict limits. So 0.72 gives "72%" and high, exactly 0.7 gives "70%" and medium, and
        // exactly 0.4 gives "40%" and low.
        const int percent = int(std::lround(std::clamp(line.confidence, 0.0, 1.0) * 100));
        const QString band = line.confidence > 0.7 ? QStringLiteral("high")
            : line.confidence > 0.4                ? QStringLiteral("medium")
                                                   : QStringLiteral("low");
        const QString unit = line.unit.value_or(QStringLiteral("adet"));
        // A unit outside the known codes, for example one taken over from a product, is added to
        // this row's choices under its own text. Without that the row's current unit would be
        // missing from its own list.
        QVariantList units = unitChoices();
        if (!voiceUnitCodes().contains(unit))
            units.append(QVariantMap {
                { QStringLiteral("code"), unit }, { QStringLiteral("label"), unit } });
        rows.append(QVariantMap { { QStringLiteral("name"), line.name },
            { QStringLiteral("quantityText"), plainNumber(line.quantity) },
            { QStringLiteral("priceText"), moneyFieldText(line.unitPrice) },
            { QStringLiteral("unit"), unit }, { QStringLiteral("units"), units },
            { QStringLiteral("linked"), line.productId.has_value() },
            { QStringLiteral("productText"),
                line.productId ? translate(QStringLiteral("Ürün listesinden"))
                               : translate(QStringLiteral("Ürün listesine eklenecek")) },
            { QStringLiteral("confidenceText"), QStringLiteral("%1%").arg(percent) },
            { QStringLiteral("confidenceTip"),
                translate(QStringLiteral("Güven: {0}%"), { percent }) },
            { QStringLiteral("band"), band },
            { QStringLiteral("totalText"), money(line.total()) } });
    }
    return rows;
}

QString VoiceCreditReviewState::linesHeader() const
{
    return translate(QStringLiteral("Ürünler ({0})"), { int(m_lines.size()) });
}

QString VoiceCreditReviewState::totalText() const
{
    return money(VoiceReviewSave::linesTotal(m_lines));
}

// Depends on both the customer and the number of lines. Whether names, quantities and prices are
// acceptable is checked later, by entryProblem() in save().
bool VoiceCreditReviewState::canSave() const
{
    return m_selected.has_value() && !m_lines.isEmpty();
}

void VoiceCreditReviewState::start()
{
    // A second run would match again and could replace the customer and the line products the user
    // has settled since, so later calls do nothing.
    if (m_started)
        return;
    m_started = true;
    // The two reads do not wait for each other, so either can finish first. They touch different
    // members: this one the customers and the match, the other the products and the lines.
    startInBackground(load(), QStringLiteral("Sesli veresiye müşterileri: "));
    startInBackground(loadProducts(), QStringLiteral("Sesli veresiye ürünleri: "));
}

QCoro::Task<void> VoiceCreditReviewState::load()
{
    const std::optional<QString> business = m_ports.businessId();
    if (!business)
        co_return;
    QPointer<VoiceCreditReviewState> self(this);
    auto reading = m_ports.customers(*business);
    QList<db::Customer> customers = co_await reading;
    // The screen may have been closed during the read; from here on members are used, so the
    // object must still exist.
    if (!self)
        co_return;
    m_customers = std::move(customers);
    m_resolving = true;
    m_match = matchSpokenCustomer(
        m_parse.customerName, m_customers, [](const db::Customer &c) { return c.name; });
    m_resolving = false;
    // Just a clear match selects the customer. With the other decisions nobody is selected, and
    // the panel asks, so that the debt is not written to a guessed account.
    if (m_match->decision == CustomerMatchDecision::autoSelect && m_match->chosen)
        m_selected = m_match->chosen;
    emit customerChanged();
    emit customerSearchChanged();
}

std::optional<db::Customer> VoiceCreditReviewState::customerById(const QString &id) const
{
    for (const db::Customer &c : m_customers)
        if (c.id == id)
            return c;
    return std::nullopt;
}

// Takes the customer from the panel and clears the match, which closes the panel and forgets the
// spoken name. An id that is not in the loaded list leaves the selection unchanged.
void VoiceCreditReviewState::chooseCustomer(const QString &customerId)
{
    const auto customer = customerById(customerId);
    if (!customer)
        return;
    m_selected = customer;
    m_match.reset();
    emit customerChanged();
    emit customerSearchChanged();
}

// Takes the customer from the full list. Unlike chooseCustomer() it keeps the match, so
// newCustomerStartName() still knows the spoken name and a choose panel stays open.
void VoiceCreditReviewState::pickCustomer(const QString &customerId)
{
    const auto customer = customerById(customerId);
    if (!customer)
        return;
    m_selected = customer;
    emit customerChanged();
    emit customerSearchChanged();
}

// Asked before the customer list opens. It also reports why the list cannot open, so the caller
// has no message of its own to show.
bool VoiceCreditReviewState::canPickCustomer()
{
    if (!m_ports.businessId()) {
        emit errorShown(translate(QStringLiteral("İşletme seçilmedi")));
        return false;
    }
    if (m_customers.isEmpty()) {
        emit errorShown(
            translate(QStringLiteral("Henüz müşteri eklenmemiş. Önce müşteri ekleyin.")));
        return false;
    }
    return true;
}

void VoiceCreditReviewState::setLineName(int row, const QString &name)
{
    if (row < 0 || row >= m_lines.size() || m_lines[row].name == name)
        return;
    m_lines[row].name = name;
    // The old product link belonged to the old name. Without it the save looks the new name up in
    // the catalogue and may open a new product for it. Price, quantity and stated total stay.
    m_lines[row].productId.reset();
    emit linesChanged();
}

void VoiceCreditReviewState::setLineQuantity(int row, const QString &text)
{
    if (row < 0 || row >= m_lines.size())
        return;
    const std::optional<double> value = readQuantityText(text);
    if (!value) {
        emit errorShown(translate(QStringLiteral("Geçerli bir miktar girin")));
        // Nothing changed in the line, but the signal makes the field read the stored quantity
        // again in place of the rejected text.
        emit linesChanged();
        return;
    }
    m_lines[row].quantity = *value;
    // A spoken total holds for the spoken quantity: in "3 ekmek 10 lira" the 10 lira is for three.
    // Once the quantity is set to 4 it no longer applies and is dropped.
    m_lines[row].statedTotal.reset();
    emit linesChanged();
}

void VoiceCreditReviewState::setLinePrice(int row, const QString &text)
{
    if (row < 0 || row >= m_lines.size())
        return;
    const std::optional<double> value = readMoneyInput(text);
    if (!value) {
        emit errorShown(translate(QStringLiteral("Geçerli bir fiyat girin")));
        emit linesChanged();
        return;
    }
    m_lines[row].unitPrice = *value;
    // The stated total was said together with the old price, so a typed price ends it, just as a
    // typed quantity does. Invalid text is handled as in setLineQuantity().
    m_lines[row].statedTotal.reset();
    emit linesChanged();
}

void VoiceCreditReviewState::removeLine(int row)
{
    if (row < 0 || row >= m_lines.size())
        return;
    m_lines.removeAt(row);
    emit linesChanged();
    // Removing the last line turns canSave() false and adding the first can turn it true, so both
    // methods report the customer part as well as the lines.
    emit customerChanged();
}

// Appends a nameless line with quantity 1, price 0 and unit "adet", for the user to fill in.
void VoiceCreditReviewState::addLine()
{
    m_lines.append({ std::nullopt, QString(), 1, 0, QStringLiteral("adet") });
    emit linesChanged();
    emit customerChanged();
}

// Checks the draft in order: a running save ends it silently, an entry problem is shown, and an
// unusually large total is put to the user as a question. In that last case nothing is written
// unless confirmSave() is called afterwards.
void VoiceCreditReviewState::save()
{
    if (isSaving())
        return;
    if (const auto problem = VoiceReviewSave::entryProblem(m_selected.has_value(), m_lines)) {
        emit errorShown(*problem);
        return;
    }
    if (VoiceReviewSave::needsLargeAmountConfirmation(m_lines)) {
        emit largeAmountQuestion(translate(
            QStringLiteral("Toplam {0}. Miktar ve fiyatı kontrol edin; doğruysa kaydedin."),
            { totalText() }));
        return;
    }
    confirmSave();
}

// Skips the entry and large amount checks, so it is meant to follow save(), either directly or as
// the answer to its question.
void VoiceCreditReviewState::confirmSave()
{
    startInBackground(write(), QStringLiteral("Sesli veresiye kaydı: "));
}

QCoro::Task<void> VoiceCreditReviewState::write()
{
    // Tested again because confirmSave() can be called without save(). It also protects
    // writeEntry(), which reads the selected customer without a check of its own.
    if (isSaving() || !m_selected)
        co_return;
    QPointer<VoiceCreditReviewState> self(this);
    try {
        // An exception thrown inside writeEntry() comes out at the co_await, so this one handler
        // covers product lookup, writing and the steps after it.
        auto writing = writeEntry();
        co_await writing;
    } catch (const std::exception &e) {
        // A thrown error never leaves the screen in its saving view.
        if (!self)
            co_return;
        setSaving(false);
        emit errorShown(translate(QStringLiteral("Hata: {0}"), { QString::fromUtf8(e.what()) }));
    }
}

QCoro::Task<void> VoiceCreditReviewState::writeEntry()
{
    const std::optional<QString> business = m_ports.businessId();
    if (!business) {
        emit errorShown(translate(QStringLiteral("İşletme seçilmedi")));
        co_return;
    }
    // Raised before the first wait, so a second tap during the product lookup is turned away. Each
    // later exit with the object still alive has to lower it again.
    setSaving(true);
    const QString user = m_ports.userId();
    if (user.isEmpty()) {
        setSaving(false);
        emit errorShown(translate(QStringLiteral("Oturum bilgisi alınamadı")));
        co_return;
    }
    QPointer<VoiceCreditReviewState> self(this);
    auto resolving = resolveLineProducts(*business, user);
    const QList<QPair<std::optional<QString>, QString>> pairs = co_await resolving;
    if (!self)
        co_return;
    // The lines as they stand now, each with the product and unit settled for it.
    QList<VoiceReviewLine> lines = m_lines;
    // Results are joined to lines by position, and the second bound covers a line added during the
    // wait. The settled ids and units go into this copy; the lines on screen stay as the user left
    // them.
    for (qsizetype i = 0; i < lines.size() && i < pairs.size(); ++i) {
        lines[i].productId = pairs[i].first;
        lines[i].unit = pairs[i].second;
    }
    // A copy, so the sheet shown after the save names the customer the entry was written for even
    // if the selection changes during the write.
    const db::Customer customer = *m_selected;
    const double total = VoiceReviewSave::linesTotal(lines);
    VoiceReviewEntry entry { *business, customer.id, user, lines, m_transcript };
    auto writing = m_asOrder ? m_save.saveOrder(std::move(entry), m_ports.writeOrder)
                             : m_save.saveCredit(std::move(entry), m_ports.writeCredit);
    const Result<QString> written = co_await writing;
    if (!self)
        co_return;
    if (written.isFailure()) {
        setSaving(false);
        // This code means another save is already under way, so the user gets no error for it.
        if (written.failure().code() == QStringLiteral("save_running"))
            co_return;
        const QString message = written.failure().message();
        emit errorShown(message.isEmpty() ? translate(QStringLiteral("Kayıt başarısız")) : message);
        co_return;
    }
    // The saving state stays on until the sheet after the save has been answered; afterSave()
    // lowers it.
    auto after = afterSave(customer, total);
    co_await after;
}

// Shows the sheet that follows a successful save, waits for the user's choice and then reports it:
// first the end of saving, then saved(), then a follow-up route if the choice has one.
QCoro::Task<void> VoiceCreditReviewState::afterSave(db::Customer customer, double total)
{
    QVariantMap sheet { { QStringLiteral("kind"), QStringLiteral("postSave") },
        { QStringLiteral("title"),
            m_asOrder ? translate(QStringLiteral("Sipariş alındı"))
                      : translate(QStringLiteral("Veresiye kaydedildi")) },
        { QStringLiteral("customerName"), customer.name },
        { QStringLiteral("customerId"), customer.id },
        { QStringLiteral("phone"),
            customer.phone && !customer.phone->isEmpty() ? QVariant(*customer.phone) : QVariant() },
        { QStringLiteral("amount"), total },
        { QStringLiteral("continueLabel"),
            m_asOrder ? translate(QStringLiteral("Aynı Bayiye Devam"))
                      : translate(QStringLiteral("Aynı Müşteriye Devam")) } };
    // Only a credit sale raises the debt: a balance of 150 and a total of 40 show 190. The balance
    // is the one loaded with the customer and is not read again. For an order the key is left out.
    if (!m_asOrder)
        sheet.insert(QStringLiteral("newBalance"), customer.balance + total);
    if (const auto id = m_save.saveId())
        sheet.insert(QStringLiteral("saleId"), *id);
    QPointer<VoiceCreditReviewState> self(this);
    auto asking = m_prompts->ask(sheet);
    const QVariant action = co_await asking;
    if (!self)
        co_return;
    setSaving(false);
    emit saved();
    if (const auto next = afterSaveRoute(action.toString(), customer.id, m_asOrder))
        emit followUp(next->route, next->argument);
}

// Despite its name, m_afterSave is up from the start of writeEntry(), through the product lookup
// and the write, until the sheet is answered. An unchanged value emits nothing.
void VoiceCreditReviewState::setSaving(bool saving)
{
    if (m_afterSave == saving)
        return;
    m_afterSave = saving;
    emit savingChanged();
}

// The code is the value stored in the line and stays untranslated; the label alone follows the
// language.
QVariantList VoiceCreditReviewState::unitChoices() const
{
    QVariantList units;
    for (const QString &code : voiceUnitCodes())
        units.append(QVariantMap { { QStringLiteral("code"), code },
            { QStringLiteral("label"), translate(voiceUnitLabel(code)) } });
    return units;
}

// Reads the catalogue and links the lines that have no product yet, so the user sees before saving
// which ones are known.
QCoro::Task<void> VoiceCreditReviewState::loadProducts()
{
    const std::optional<QString> business = m_ports.businessId();
    if (!business || !m_ports.products)
        co_return;
    QPointer<VoiceCreditReviewState> self(this);
    auto reading = m_ports.products(*business);
    QList<db::Product> products = co_await reading;
    if (!self)
        co_return;
    m_products = std::move(products);
    if (m_products.isEmpty())
        co_return;
    for (int row = 0; row < m_lines.size(); ++row) {
        const VoiceReviewLine &line = m_lines[row];
        // A line named "Veresiye" is treated as a debt without a product, so it is not matched.
        // Lines that already have a product keep it.
        if (line.productId
            || line.name.trimmed().compare(QStringLiteral("Veresiye"), Qt::CaseInsensitive) == 0)
            continue;
        const auto match = matchSpokenProduct(
            line.name, m_products, [](const db::Product &p) { return p.name; });
        // A spoken price wins over the catalogue: with a sale price of 10, a line spoken at 8
        // stays at 8, while a line without a price gets 10.
        if (match.chosen)
            applyProductToLine(row, *match.chosen, line.unitPrice > 0);
    }
    emit linesChanged();
}

// Links a line to a product and takes over its name, so the spoken wording is replaced. It emits
// nothing; callers send linesChanged() themselves, which lets loadProducts() do so once for all
// rows.
void VoiceCreditReviewState::applyProductToLine(int row, const db::Product &product, bool keepPrice)
{
    if (row < 0 || row >= m_lines.size())
        return;
    VoiceReviewLine &line = m_lines[row];
    line.productId = product.id;
    line.name = product.name;
    const QString productUnit = product.unit.trimmed();
    // "adet" is also what a missing unit counts as, so it gives way to the product's unit. A
    // different unit that was spoken, such as kg, is kept.
    if (line.unit.value_or(QStringLiteral("adet")) == QStringLiteral("adet")
        && !productUnit.isEmpty()) {
        const QString unit = kp::normalizeUnit(std::optional<QString>(productUnit));
        const QString lower = productUnit.toLower();
        // A product unit the table does not know is kept as written, in lower case.
        line.unit
            = voiceUnitCodes().contains(lower) || unit == QStringLiteral("adet") ? lower : unit;
    }
    // A product without a sale price leaves the line's price alone. When the price is replaced,
    // the stated total goes with it, as it belonged to the old price.
    if (!keepPrice && product.salePrice > 0) {
        line.unitPrice = product.salePrice;
        line.statedTotal.reset();
    }
}

bool VoiceCreditReviewState::isUnitCompatible(const db::Product &product, const QString &unit)
{
    return isUnitConvertible(product.unit, product.unitsPerBox, unit);
}

// Looks for the linked product first. If the line has no link, or its product is no longer in the
// list, the name is matched instead.
std::optional<db::Product> VoiceCreditReviewState::matchedProduct(const VoiceReviewLine &line) const
{
    if (line.productId)
        for (const db::Product &p : m_products)
            if (p.id == *line.productId)
                return p;
    const auto match
        = matchSpokenProduct(line.name, m_products, [](const db::Product &p) { return p.name; });
    return match.chosen;
}

// Settles a product id and a unit for each line, in line order, since writeEntry() joins them by
// position. A line without an id is still saved, just without a product link. Products missing
// from the catalogue are opened on the way.
QCoro::Task<QList<QPair<std::optional<QString>, QString>>>
VoiceCreditReviewState::resolveLineProducts(QString businessId, QString userId)
{
    QPointer<VoiceCreditReviewState> self(this);
    if (m_ports.products) {
        auto reading = m_ports.products(businessId);
        QList<db::Product> products = co_await reading;
        if (!self)
            co_return {};
        // An empty answer may be a failed read, so the list loaded earlier is kept. Otherwise
        // known products would look new and be opened a second time.
        if (!products.isEmpty())
            m_products = std::move(products);
    }
    // Products opened during this run, by trimmed lower-case name. They are not in m_products yet,
    // so without this map lines named "Simit" and "simit" would open two products.
    QHash<QString, QString> opened;
    QList<QPair<std::optional<QString>, QString>> pairs;
    // The loop waits while a product is added, and the user may edit m_lines in that time, so it
    // walks over a copy.
    const QList<VoiceReviewLine> lines = m_lines;
    for (const VoiceReviewLine &line : lines) {
        const QString unit = line.unit.value_or(QStringLiteral("adet"));
        if (!line.productId
            && line.name.trimmed().compare(QStringLiteral("Veresiye"), Qt::CaseInsensitive) == 0) {
            pairs.append({ std::nullopt, unit });
            continue;
        }
        if (const auto product = matchedProduct(line)) {
            // If the line's unit cannot be converted to the product's, the link is dropped and the
            // spoken unit kept. The product exists, so no new one is opened for it.
            pairs.append(
                { isUnitCompatible(*product, unit) ? std::optional(product->id) : std::nullopt,
                    unit });
            continue;
        }
        const QString key = line.name.trimmed().toLower();
        if (opened.contains(key)) {
            pairs.append({ opened.value(key), unit });
            continue;
        }
        std::optional<QString> id;
        // A blank name opens no product, and neither does a missing addProduct port; the line then
        // gets no id.
        if (m_ports.addProduct && !key.isEmpty()) {
            NewProduct product;
            product.businessId = businessId;
            product.userId = userId;
            product.name = line.name.trimmed();
            product.unit = unit;
            product.salePrice = line.unitPrice;
            auto adding = m_ports.addProduct(product);
            id = co_await adding;
            if (!self)
                co_return {};
            // A failed add is not remembered, so a later line with the same name tries again.
            if (id)
                opened.insert(key, *id);
        }
        pairs.append({ id, unit });
    }
    co_return pairs;
}

// The spoken name, offered as the starting text for a new customer. It is empty once the match has
// been cleared.
QString VoiceCreditReviewState::newCustomerStartName() const
{
    if (m_match && m_match->spokenName)
        return *m_match->spokenName;
    return {};
}

void VoiceCreditReviewState::createCustomer(const QString &name)
{
    const QString trimmed = name.trimmed();
    // The flag stops a second tap from opening the same customer twice while the first request
    // runs.
    if (trimmed.isEmpty() || m_creatingCustomer)
        return;
    startInBackground(createReviewCustomer(trimmed), QStringLiteral("Sesli veresiye müşterisi: "));
}

QCoro::Task<void> VoiceCreditReviewState::createReviewCustomer(QString name)
{
    if (m_creatingCustomer)
        co_return;
    QPointer<VoiceCreditReviewState> self(this);
    try {
        auto creating = openCustomer(std::move(name));
        co_await creating;
    } catch (const std::exception &e) {
        // Whatever failed, the panel gets its buttons back and the reason is shown.
        if (!self)
            co_return;
        m_creatingCustomer = false;
        emit customerChanged();
        emit errorShown(translate(QStringLiteral("Hata: {0}"), { QString::fromUtf8(e.what()) }));
    }
}

QCoro::Task<void> VoiceCreditReviewState::openCustomer(QString name)
{
    const std::optional<QString> business = m_ports.businessId();
    const QString user = m_ports.userId();
    if (!business || user.isEmpty() || !m_ports.createCustomer) {
        emit errorShown(translate(QStringLiteral("İşletme veya oturum bilgisi alınamadı")));
        co_return;
    }
    // Raised after the checks above, so a refusal has nothing to undo. If something throws later,
    // createReviewCustomer() lowers it.
    m_creatingCustomer = true;
    emit customerChanged();
    QPointer<VoiceCreditReviewState> self(this);
    auto creating = m_ports.createCustomer(
        *business, name, user, translate(QStringLiteral("Sesli veresiye sırasında oluşturuldu")));
    const Result<QString> created = co_await creating;
    if (!self)
        co_return;
    if (created.isFailure()) {
        m_creatingCustomer = false;
        emit customerChanged();
        const QString message = created.failure().message();
        emit errorShown(
            message.isEmpty() ? translate(QStringLiteral("Müşteri oluşturulamadı")) : message);
        co_return;
    }
    // The create call returns an id alone, while the screen needs the whole row with name and
    // balance, so the list is read again and the customer looked up in it. If the id is not found
    // there, nobody is selected.
    auto reading = m_ports.customers(*business);
    QList<db::Customer> customers = co_await reading;
    if (!self)
        co_return;
    m_customers = std::move(customers);
    m_creatingCustomer = false;
    m_selected = customerById(created.value());
    m_match.reset();
    emit customerChanged();
    emit customerSearchChanged();
}

// A line without a unit counts as "adet", so choosing "adet" for it changes nothing. Price, stated
// total and product link stay; whether the unit suits the product is decided at the save.
void VoiceCreditReviewState::setLineUnit(int row, const QString &unit)
{
    if (row < 0 || row >= m_lines.size() || unit.isEmpty()
        || m_lines[row].unit.value_or(QStringLiteral("adet")) == unit)
        return;
    m_lines[row].unit = unit;
    emit linesChanged();
}

void VoiceCreditReviewState::pickProductForLine(int row, const QString &productId)
{
    for (const db::Product &p : m_products)
        if (p.id == productId) {
            // A product picked by hand brings its own sale price, even over a spoken one, unless
            // that price is zero.
            applyProductToLine(row, p, false);
            emit linesChanged();
            return;
        }
}

// Lists the loaded products for the picker, with the same letter folding as customerRows(). It is
// empty until loadProducts() has finished.
QVariantList VoiceCreditReviewState::productRows(const QString &search) const
{
    QVariantList rows;
    const QString needle = db::searchFold(search.trimmed());
    for (const db::Product &p : m_products) {
        if (!needle.isEmpty() && !db::searchFold(p.name).contains(needle))
            continue;
        rows.append(
            QVariantMap { { QStringLiteral("id"), p.id }, { QStringLiteral("name"), p.name },
                { QStringLiteral("detail"),
                    QStringLiteral("%1 / %2").arg(money(p.salePrice), p.unit) } });
    }
    return rows;
}

} // namespace kp
