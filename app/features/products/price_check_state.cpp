/*
 * Runs the price check on two pieces of state: the status goes from Starting to Ready or Failed
 * once the start timer fires, and the armed flag drops on an accepted code and rises again when
 * the rest timer fires or scanAnother is called. start has to come first, since codes are ignored
 * until the status is Ready. lookup stores its result in m_product, and the text getters compute
 * from that and m_lastCode at each read, so one scanChanged refreshes them together.
 */
#include "features/products/price_check_state.h"

#include "core/background_task.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/products/product_text.h"

namespace kp {

PriceCheckScanner::PriceCheckScanner(int startDelayMs, int restMs, QObject *parent)
    : QObject(parent)
{
    startTimer.setSingleShot(true);
    startTimer.setInterval(startDelayMs);
    restTimer.setSingleShot(true);
    restTimer.setInterval(restMs);
}

PriceCheckState::PriceCheckState(QObject *parent)
    : StockScreenBase(parent)
{ }

void PriceCheckState::setDelays(int startDelayMs, int restMs)
{
    // The new delays count from the next start; a scanner already made keeps its intervals.
    m_startDelayMs = startDelayMs;
    m_restMs = restMs;
}

QString PriceCheckState::errorText() const
{
    if (m_status != Failed)
        return {};
    return m_error.isEmpty() ? translate(QStringLiteral("Bir hata oluştu")) : m_error;
}

void PriceCheckState::start()
{
    // Each start owns its scanner; a former one is released with its pending timers.
    if (m_scanner)
        delete m_scanner.data();
    m_scanner = new PriceCheckScanner(m_startDelayMs, m_restMs, this);
    connect(&m_scanner->startTimer, &QTimer::timeout, this, &PriceCheckState::ready);
    connect(&m_scanner->restTimer, &QTimer::timeout, this, [this] {
        m_armed = true;
        emit scanChanged();
    });
    m_status = Starting;
    m_error.clear();
    emit statusChanged();
    m_scanner->startTimer.start();
}

void PriceCheckState::retry()
{
    start();
}

void PriceCheckState::ready()
{
    if (!bindStock()) {
        m_error = translate(QStringLiteral("Lütfen önce bir işletme seçin"));
        m_status = Failed;
    } else {
        m_status = Ready;
    }
    emit statusChanged();
}

void PriceCheckState::codeRead(const QString &text)
{
    // Trimming comes before the comparison, so "123 " after "123" is the same code and is ignored.
    // Before the first code m_lastCode holds no value and equals no text, so that code passes.
    const QString code = text.trimmed();
    if (!m_armed || m_status != Ready || code.isEmpty() || m_lastCode == code)
        return;
    // Disarmed before the lookup begins, so a code arriving while the lookup waits is dropped.
    m_armed = false;
    m_lastCode = code;
    emit scanChanged();
    startInBackground(lookup(code), QStringLiteral("⚠️ Ürün aranamadı: "));
}

QCoro::Task<> PriceCheckState::lookup(QString code)
{
    const auto life = alive();
    StockProvider *provider = stock();
    std::optional<db::Product> product;
    if (provider) {
        auto task = provider->lookupByBarcode(code);
        product = co_await task;
    }
    // The screen may be destroyed while the lookup waits, so this check must come before any
    // member is touched.
    if (life.expired())
        co_return;
    m_product = product;
    emit scanChanged();
    // The rest counts from the end of the lookup: with a lookup of 300 ms and a rest of 2000 ms,
    // codes are accepted again about 2300 ms after the read.
    if (m_scanner)
        m_scanner->restTimer.start();
}

void PriceCheckState::scanAnother()
{
    m_product.reset();
    m_armed = true;
    if (m_scanner)
        m_scanner->restTimer.stop();
    emit scanChanged();
}

QString PriceCheckState::topMessage() const
{
    if (!m_lastCode)
        return translate(QStringLiteral("Ürün barkodunu/QR kodunu tarayın"));
    return m_product ? translate(QStringLiteral("Ürün bulundu!"))
                     : translate(QStringLiteral("Ürün bulunamadı"));
}

QString PriceCheckState::codeText() const
{
    return m_lastCode ? translate(QStringLiteral("Barkod: {0}"), { *m_lastCode }) : QString();
}

QString PriceCheckState::productName() const
{
    return m_product ? m_product->name : QString();
}

QString PriceCheckState::productBarcodeText() const
{
    const QString code = m_product ? m_product->barcode.value_or(QString()) : QString();
    return code.isEmpty() ? QString() : translate(QStringLiteral("Barkod: {0}"), { code });
}

QString PriceCheckState::priceText() const
{
    return m_product ? formatMoney(m_product->salePrice) : QString();
}

PriceCheckState::StockStatus PriceCheckState::stockStatus() const
{
    if (!m_product)
        return Out;
    switch (stockLevelOf(*m_product)) {
    case StockLevel::out:
        return Out;
    case StockLevel::low:
        return Low;
    case StockLevel::inStock:
        break;
    }
    return InStock;
}

QString PriceCheckState::stockStatusText() const
{
    // Checked here as well because stockStatus answers Out without a product, which would
    // otherwise read "Stokta Yok".
    if (!m_product)
        return {};
    switch (stockStatus()) {
    case Out:
        return translate(QStringLiteral("Stokta Yok"));
    case Low:
        return translate(QStringLiteral("Düşük Stok"));
    case InStock:
        break;
    }
    return translate(QStringLiteral("Stokta Var"));
}

QString PriceCheckState::quantityText() const
{
    return m_product ? formatQuantityWithUnit(m_product->unit, m_product->stockQuantity)
                     : QString();
}

bool PriceCheckState::hasCategory() const
{
    return m_product && !m_product->categoryId.value_or(QString()).isEmpty();
}

} // namespace kp
