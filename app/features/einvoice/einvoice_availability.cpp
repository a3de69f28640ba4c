#include "features/einvoice/einvoice_availability.h"

#include "core/background_task.h"
#include "features/orders/order_texts.h"

#include <QPointer>
#include <QTimer>

namespace kp {

namespace {

std::function<QCoro::Task<bool>()> &replacedQuery()
{
    static std::function<QCoro::Task<bool>()> query;
    return query;
}

} // namespace

QCoro::Task<bool> eInvoiceAvailable()
{
    if (replacedQuery()) {
        auto task = replacedQuery()();
        const bool answer = co_await task;
        co_return answer;
    }
    co_return isEInvoiceEnabled();
}

void setEInvoiceAvailableQuery(std::function<QCoro::Task<bool>()> query)
{
    replacedQuery() = std::move(query);
}

EInvoiceAvailability::EInvoiceAvailability(QObject *parent)
    : QObject(parent)
{
    // Asked once, after the screen has been made, so the answer never changes what the screen
    // shows while it is being built.
    QTimer::singleShot(0, this, [this] {
        startInBackground(ask(), QStringLiteral("⚠️ e-Fatura durumu okunamadı: "));
    });
}

QCoro::Task<> EInvoiceAvailability::ask()
{
    QPointer<EInvoiceAvailability> self(this);
    auto task = eInvoiceAvailable();
    const bool answer = co_await task;
    if (!self || answer == m_available)
        co_return;
    m_available = answer;
    Q_EMIT availableChanged();
}

} // namespace kp
