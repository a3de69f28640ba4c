#include "features/smart_entry/voice_credit_review_state.h"

#include "core/background_task.h"
#include "core/money_input_rules.h"
#include "core/number_format.h"
#include "core/text_helpers.h"
#include "core/translation_service.h"
#include "features/customers/customer_repository.h"
#include "features/ledger/transaction_repository.h"
#include "features/orders/order_repository.h"
#include "features/smart_entry/smart_entry_session.h"

#include <QPointer>

#include <cmath>

namespace kp {

namespace {

/// A quantity as typed back into its field: no trailing zeros.
QString plainNumber(double value)
{
    return QString::number(value, 'g', 12);
}

} // namespace

VoiceCreditReviewState::Ports VoiceCreditReviewState::appPorts()
{
    Ports p;
    p.businessId = currentVoiceBusinessId;
    p.userId = voiceWritingUserId;
    p.customers = [](QString businessId) -> QCoro::Task<QList<db::Customer>> {
        CustomerQuery query;
        query.businessId = businessId;
        query.limit = 1'000'000;
        auto reading = CustomerRepository::instance()->listCustomers(query);
        const Result<QVector<db::Customer>> rows = co_await reading;
        co_return rows.isFailure() ? QList<db::Customer>() : QList<db::Customer>(rows.value());
    };
    p.writeCredit = [](CreditSaleInput input) {
        return TransactionRepository::instance()->createCreditSale(std::move(input));
    };
    p.writeOrder
        = [](NewOrder order) { return OrderRepository::instance()->createOrder(std::move(order)); };
    return p;
}

VoiceCreditReviewState::VoiceCreditReviewState(QObject *parent)
    : VoiceCreditReviewState(appPorts(), parent)
{ }

VoiceCreditReviewState::VoiceCreditReviewState(Ports ports, QObject *parent)
    : QObject(parent)
    , m_ports(std::move(ports))
{
    connect(&m_save, &VoiceReviewSave::savingChanged, this, &VoiceCreditReviewState::savingChanged);
}

void VoiceCreditReviewState::setParseResult(const QVariant &value)
{
    if (value.canConvert<VoiceParseResult>())
        setParseResult(value.value<VoiceParseResult>());
}

void VoiceCreditReviewState::setParseResult(const VoiceParseResult &parse)
{
    m_parse = parse;
    m_lines.clear();
    for (const VoiceParsedItem &item : parse.items)
        m_lines.append(
            { std::nullopt, item.productName, item.quantity, item.unitPrice, item.unit });
    emit linesChanged();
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

bool VoiceCreditReviewState::customerOwes() const
{
    return m_selected && m_selected->balance > 0;
}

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

QVariantList VoiceCreditReviewState::customerRows() const
{
    QVariantList rows;
    const QString needle = m_search.toLower();
    for (const db::Customer &c : m_customers) {
        if (!needle.isEmpty() && !c.name.toLower().contains(needle))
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
    for (const VoiceReviewLine &line : m_lines)
        rows.append(QVariantMap { { QStringLiteral("name"), line.name },
            { QStringLiteral("quantityText"), plainNumber(line.quantity) },
            { QStringLiteral("priceText"), plainNumber(line.unitPrice) },
            { QStringLiteral("unit"), line.unit.value_or(QStringLiteral("adet")) },
            { QStringLiteral("totalText"), money(line.total()) } });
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

bool VoiceCreditReviewState::canSave() const
{
    return m_selected.has_value() && !m_lines.isEmpty();
}

void VoiceCreditReviewState::start()
{
    if (m_started)
        return;
    m_started = true;
    startInBackground(load(), QStringLiteral("Sesli veresiye müşterileri: "));
}

QCoro::Task<void> VoiceCreditReviewState::load()
{
    const std::optional<QString> business = m_ports.businessId();
    if (!business)
        co_return;
    QPointer<VoiceCreditReviewState> self(this);
    auto reading = m_ports.customers(*business);
    QList<db::Customer> customers = co_await reading;
    if (!self)
        co_return;
    m_customers = std::move(customers);
    m_resolving = true;
    m_match = matchSpokenCustomer(
        m_parse.customerName, m_customers, [](const db::Customer &c) { return c.name; });
    m_resolving = false;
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

void VoiceCreditReviewState::pickCustomer(const QString &customerId)
{
    const auto customer = customerById(customerId);
    if (!customer)
        return;
    m_selected = customer;
    emit customerChanged();
    emit customerSearchChanged();
}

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
        emit linesChanged();
        return;
    }
    m_lines[row].quantity = *value;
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
    emit linesChanged();
}

void VoiceCreditReviewState::removeLine(int row)
{
    if (row < 0 || row >= m_lines.size())
        return;
    m_lines.removeAt(row);
    emit linesChanged();
    emit customerChanged();
}

void VoiceCreditReviewState::addLine()
{
    m_lines.append({ std::nullopt, QString(), 1, 0, QStringLiteral("adet") });
    emit linesChanged();
    emit customerChanged();
}

void VoiceCreditReviewState::save()
{
    if (m_save.isSaving())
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

void VoiceCreditReviewState::confirmSave()
{
    startInBackground(write(), QStringLiteral("Sesli veresiye kaydı: "));
}

QCoro::Task<void> VoiceCreditReviewState::write()
{
    if (m_save.isSaving() || !m_selected)
        co_return;
    const std::optional<QString> business = m_ports.businessId();
    if (!business) {
        emit errorShown(translate(QStringLiteral("İşletme seçilmedi")));
        co_return;
    }
    const QString user = m_ports.userId();
    if (user.isEmpty()) {
        emit errorShown(translate(QStringLiteral("Oturum bilgisi alınamadı")));
        co_return;
    }
    QPointer<VoiceCreditReviewState> self(this);
    VoiceReviewEntry entry { *business, m_selected->id, user, m_lines, m_transcript };
    auto writing = m_asOrder ? m_save.saveOrder(std::move(entry), m_ports.writeOrder)
                             : m_save.saveCredit(std::move(entry), m_ports.writeCredit);
    const Result<QString> written = co_await writing;
    if (!self)
        co_return;
    if (written.isFailure()) {
        if (written.failure().code() == QStringLiteral("save_running"))
            co_return;
        const QString message = written.failure().message();
        emit errorShown(message.isEmpty() ? translate(QStringLiteral("Kayıt başarısız")) : message);
        co_return;
    }
    emit saved();
}

} // namespace kp
