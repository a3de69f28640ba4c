#include "features/customers/customer_list_screen_state.h"

#include "features/customers/customer_maps.h"
#include "features/customers/customer_payments.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/exception_text.h"
#include "core/translation_service.h"
#include "core/money.h"
#include "core/number_format.h"

#include <QLocale>

#include <cmath>

namespace kp {

CustomerListScreenState::CustomerListScreenState(QObject *parent)
    : ScreenStateBase(parent)
    , m_rows(new ScreenRowsModel(customerMapKeys()
                                     + QStringList{QStringLiteral("statusMark"),
                                                   QStringLiteral("amountText"),
                                                   QStringLiteral("amountCaption"),
                                                   QStringLiteral("createdText")},
                                 this))
{
    reloadOnTableChanges({QStringLiteral("customers"), QStringLiteral("sales"),
                          QStringLiteral("payments")},
                         [this] {
                             if (!m_loading)
                                 reloadLoaded();
                         });
    connect(this, &ScreenStateBase::sessionChanged, this, &CustomerListScreenState::summaryChanged);
}

CustomerListScreenState::~CustomerListScreenState()
{
    if (m_searchTimer)
        session().clock().cancel(*m_searchTimer);
}

QString CustomerListScreenState::title() const
{
    return translate(session().wholesale() ? QStringLiteral("Bayiler") : QStringLiteral("Müşteriler"));
}

QString CustomerListScreenState::countLabel() const
{
    return translate(session().wholesale() ? QStringLiteral("BAYİ SAYISI")
                                           : QStringLiteral("MÜŞTERİ SAYISI"));
}

bool CustomerListScreenState::showFileImport() const
{
    const QString user = session().signedInUserId();
    return !user.isEmpty() && user == session().businessOwnerId();
}

QString CustomerListScreenState::listView() const
{
    if (m_rows->count() > 0 || m_state == QLatin1String("initial"))
        return QStringLiteral("list");
    if (m_state == QLatin1String("loading"))
        return QStringLiteral("placeholders");
    if (m_state == QLatin1String("error"))
        return QStringLiteral("error");
    return m_search.isEmpty() ? QStringLiteral("noCustomers") : QStringLiteral("noResult");
}

QStringList CustomerListScreenState::sortLabels() const
{
    return {translate(QStringLiteral("İsim (A-Z)")), translate(QStringLiteral("İsim (Z-A)")),
            translate(QStringLiteral("Bakiye (Düşük-Yüksek)")),
            translate(QStringLiteral("Bakiye (Yüksek-Düşük)")), translate(QStringLiteral("En Yeni")),
            translate(QStringLiteral("En Eski"))};
}

CustomerPageQuery CustomerListScreenState::query(int offset, int limit) const
{
    CustomerPageQuery q;
    q.businessId = session().businessId();
    q.search = m_search;
    q.typeFilter = m_typeFilter;
    q.order = m_order;
    q.offset = offset;
    q.limit = limit;
    return q;
}

QVariantMap CustomerListScreenState::rowOf(const db::Customer &customer) const
{
    QVariantMap row = customerToMap(customer);
    // A crumb below half a kuruş (a balance written before amounts were rounded) reads as
    // settled: never "BORÇLU ₺0,00".
    const int sign = balanceSign(customer.balance);
    row.insert(QStringLiteral("statusMark"),
        sign > 0
            ? translate(QStringLiteral("BORÇLU"))
            : (sign < 0 ? QStringLiteral("ALACAKLI") : translate(QStringLiteral("BAKİYE YOK"))));
    row.insert(QStringLiteral("amountText"), money(sign == 0 ? 0.0 : std::abs(customer.balance)));
    row.insert(QStringLiteral("amountCaption"),
        sign > 0 ? translate(QStringLiteral("Borç"))
                 : (sign < 0 ? translate(QStringLiteral("Alacak")) : QString()));
    const QLocale locale(TranslationService::instance().currentLanguage() == QLatin1String("tr")
                             ? QStringLiteral("tr_TR")
                             : QStringLiteral("en_US"));
    row.insert(QStringLiteral("createdText"),
               locale.toString(customer.createdAt.toLocalTime().date(), QStringLiteral("dd MMM yyyy")));
    return row;
}

QVector<QVariantMap> CustomerListScreenState::rowsOf(const QVector<db::Customer> &customers) const
{
    QVector<QVariantMap> out;
    out.reserve(customers.size());
    for (const auto &c : customers)
        out.append(rowOf(c));
    return out;
}

void CustomerListScreenState::setLoading(bool loading)
{
    m_loading = loading;
    if (loading && m_state == QLatin1String("initial"))
        m_state = QStringLiteral("loading");
    emit listChanged();
}

void CustomerListScreenState::reload()
{
    loadPage(true);
}

void CustomerListScreenState::loadMore()
{
    if (!m_loading && m_hasMore && !session().businessId().isEmpty())
        loadPage(false);
}

void CustomerListScreenState::typeSearch(const QString &text)
{
    Clock &clock = session().clock();
    if (m_searchTimer)
        clock.cancel(*m_searchTimer);
    m_pendingSearch = text;
    QPointer<CustomerListScreenState> self(this);
    m_searchTimer = clock.schedule(kSearchDelayMs, [self] {
        if (!self)
            return;
        self->m_searchTimer.reset();
        self->m_search = self->m_pendingSearch;
        self->reload();
    });
}

void CustomerListScreenState::chooseType(const QString &type)
{
    m_typeFilter = type;
    emit listChanged();
    reload();
}

void CustomerListScreenState::chooseSort(int index)
{
    if (index < 0 || index > int(CustomerOrder::oldest))
        return;
    m_order = CustomerOrder(index);
    emit listChanged();
    reload();
}

QCoro::Task<> CustomerListScreenState::loadPage(bool refresh)
{
    const auto life = alive();
    CustomerDirectory *directory = session().customers();
    if (session().businessId().isEmpty() || !directory)
        co_return;
    // A newer load (another search, type or order) makes this one's rows stale.
    const quint64 serial = ++m_loadSerial;
    if (refresh) {
        m_pages = 0;
        m_hasMore = true;
    }
    m_error.clear();
    if (m_state == QLatin1String("error"))
        m_state = QStringLiteral("initial");
    setLoading(true);
    auto task = directory->page(query(m_pages * kPageSize, kPageSize));
    const auto result = co_await task;
    if (life.expired() || serial != m_loadSerial)
        co_return;
    if (result.isFailure()) {
        m_error = result.failure().message();
        m_state = QStringLiteral("error");
        if (refresh)
            m_rows->setRows({});
        setLoading(false);
        co_return;
    }
    const QVector<db::Customer> page = result.value();
    if (refresh) {
        m_rows->setRows(rowsOf(page));
    } else {
        QSet<QString> known;
        for (const auto &row : m_rows->rows())
            known.insert(row.value(QStringLiteral("id")).toString());
        QVector<db::Customer> fresh;
        for (const auto &c : page)
            if (!known.contains(c.id))
                fresh.append(c);
        m_rows->appendRows(rowsOf(fresh));
    }
    m_hasMore = page.size() >= kPageSize;
    ++m_pages;
    m_state = QStringLiteral("loaded");
    setLoading(false);
    co_await refreshSummary();
}

QCoro::Task<> CustomerListScreenState::reloadLoaded()
{
    const auto life = alive();
    CustomerDirectory *directory = session().customers();
    if (session().businessId().isEmpty() || !directory)
        co_return;
    const quint64 serial = ++m_loadSerial;
    const int limit = std::max(m_rows->count(), kPageSize);
    auto task = directory->page(query(0, limit));
    const auto result = co_await task;
    if (life.expired() || serial != m_loadSerial)
        co_return;
    if (result.isFailure()) {
        logLine(QStringLiteral("⚠️ Müşteri otomatik tazeleme hatası: ") + result.failure().message());
        co_return;
    }
    m_rows->setRows(rowsOf(result.value()));
    m_pages = int((result.value().size() + kPageSize - 1) / kPageSize);
    m_hasMore = result.value().size() >= limit;
    m_state = QStringLiteral("loaded");
    emit listChanged();
    co_await refreshSummary();
}

QCoro::Task<> CustomerListScreenState::refreshSummary()
{
    const auto life = alive();
    CustomerDirectory *directory = session().customers();
    if (!directory)
        co_return;
    auto task = directory->summary(query(0, kPageSize));
    const auto result = co_await task;
    if (life.expired() || result.isFailure())
        co_return;
    m_summary = result.value();
    emit summaryChanged();
}

QString CustomerListScreenState::debtLine(int row) const
{
    const double b = m_rows->get(row).value(QStringLiteral("balance")).toDouble();
    switch (balanceSign(b)) {
    case 1:
        return translate(QStringLiteral("Mevcut Borç: {0}"), {money(b)});
    case -1:
        return translate(QStringLiteral("Mevcut Alacak: {0}"), {money(-b)});
    default:
        return {};
    }
}

void CustomerListScreenState::takePayment(int row)
{
    const QVariantMap customer = m_rows->get(row);
    if (!customer.isEmpty())
        paymentFlow(customer);
}

QCoro::Task<> CustomerListScreenState::paymentFlow(QVariantMap customer)
{
    const auto life = alive();
    try {
        const double balance = customer.value(QStringLiteral("balance")).toDouble();
        const QString name = customer.value(QStringLiteral("name")).toString();
        if (balanceSign(balance) <= 0)
            showSuccess(translate(
                QStringLiteral("{0} borcu yok — girilen tutar avans olarak kaydedilecek."), {name}));
        auto amountQuestion = prompts()->ask({{QStringLiteral("kind"), QStringLiteral("quickPayment")},
                                              {QStringLiteral("customerName"), name},
                                              {QStringLiteral("balance"), balance}});
        const QVariant amount = co_await amountQuestion;
        if (life.expired() || amount.isNull())
            co_return;
        auto methodQuestion =
            prompts()->ask({{QStringLiteral("kind"), QStringLiteral("paymentMethod")}});
        const QVariant method = co_await methodQuestion;
        if (life.expired() || method.isNull())
            co_return;
        co_await receivePayment(customer.value(QStringLiteral("id")).toString(), amount.toDouble(),
                                method.toString());
    } catch (...) {
        logError(QStringLiteral("Müşteri listesinden ödeme alınamadı"), exceptionText());
    }
}

QCoro::Task<> CustomerListScreenState::receivePayment(QString customerId, double amount, QString method)
{
    const auto life = alive();
    const QString businessId = session().businessId();
    // The account-less user takes payments too: rows are written under the guest user.
    const auto userId = session().customerWriterId();
    CustomerPayments *payments = session().payments();
    if (businessId.isEmpty() || !userId || !payments) {
        showError(translate(QStringLiteral("Ödeme alınamadı: oturum veya işletme seçimi eksik")));
        co_return;
    }
    CustomerPaymentRequest request;
    request.businessId = businessId;
    request.customerId = customerId;
    request.userId = *userId;
    request.amount = amount;
    request.paymentMethod = method;
    auto task = payments->takePayment(request);
    const auto result = co_await task;
    if (life.expired())
        co_return;
    if (result.isFailure()) {
        const QString message = result.failure().message();
        showError(message.isEmpty() ? translate(QStringLiteral("Ödeme işlemi başarısız")) : message);
        co_return;
    }
    showSuccess(translate(QStringLiteral("{0} ödeme alındı"), {money(amount)}));
    co_await reloadLoaded();
}

void CustomerListScreenState::openQuickCredit(int row)
{
    emit navigate(QStringLiteral("/transactions/quick"), m_rows->get(row).value(QStringLiteral("id")));
}

void CustomerListScreenState::openHistory(int row)
{
    const QVariantMap c = m_rows->get(row);
    emit navigate(QStringLiteral("/transactions"),
                  QVariantMap{{QStringLiteral("customerId"), c.value(QStringLiteral("id"))},
                              {QStringLiteral("customerName"), c.value(QStringLiteral("name"))}});
}

void CustomerListScreenState::openDetail(int row)
{
    emit navigate(QStringLiteral("/customers/detail"), m_rows->get(row).value(QStringLiteral("id")));
}

void CustomerListScreenState::addCustomer()
{
    emit navigate(QStringLiteral("/customers/add"), QVariant());
}

} // namespace kp
