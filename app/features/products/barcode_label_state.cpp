/*
 * Keeps the product and print settings behind a label preview and turns them into a saved PDF. The
 * setters and copy buttons signal just real changes, and the texts are worked out from the held
 * product on each read, so one signal refreshes them together. printLabels hands copies of the
 * product and settings to printFlow, which builds the sheet on a pool thread, then saves it and
 * reports through labelsSaved or an error.
 */
#include "features/products/barcode_label_state.h"

#include "core/background_task.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/products/barcode_label_sheet.h"
#include "ui/desktop_file_saver.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace kp {

BarcodeLabelState::BarcodeLabelState(QObject *parent)
    : ScreenStateBase(parent)
{ }

QVariant BarcodeLabelState::productValue() const
{
    return m_product ? QVariant::fromValue(*m_product) : QVariant();
}

void BarcodeLabelState::setProductValue(const QVariant &value)
{
    // A value of another type, an empty QVariant included, is ignored: the former product stays
    // and nothing is signalled.
    if (value.metaType() == QMetaType::fromType<db::Product>())
        setProduct(value.value<db::Product>());
}

void BarcodeLabelState::setProduct(const db::Product &product)
{
    if (m_product == product)
        return;
    m_product = product;
    emit productChanged();
}

QString BarcodeLabelState::name() const
{
    return m_product ? m_product->name : QString();
}

QString BarcodeLabelState::qrPayload() const
{
    return m_product ? BarcodeLabelSheet::payload(*m_product) : QString();
}

QString BarcodeLabelState::barcode() const
{
    return m_product ? m_product->barcode.value_or(QString()) : QString();
}

QString BarcodeLabelState::priceText() const
{
    return m_product ? formatMoney(m_product->salePrice, QStringLiteral("TRY")) : QString();
}

QString BarcodeLabelState::stockText() const
{
    return m_product
        ? translate(QStringLiteral("Stok: {0}"), { formatQuantity(m_product->stockQuantity) })
        : QString();
}

void BarcodeLabelState::setShowPrice(bool show)
{
    if (show == m_showPrice)
        return;
    m_showPrice = show;
    emit settingsChanged();
}

void BarcodeLabelState::setShowStock(bool show)
{
    if (show == m_showStock)
        return;
    m_showStock = show;
    emit settingsChanged();
}

bool BarcodeLabelState::canDecrease() const
{
    // At 2 copies one step down still leaves 1, the lowest count; at 1 decrease() does nothing.
    return m_copies >= 2;
}

bool BarcodeLabelState::canIncrease() const
{
    return m_copies < BarcodeLabelSheet::maxCopies;
}

QString BarcodeLabelState::printText() const
{
    return translate(QStringLiteral("{0} Adet Yazdır"), { m_copies });
}

void BarcodeLabelState::decrease()
{
    if (!canDecrease())
        return;
    --m_copies;
    emit settingsChanged();
}

void BarcodeLabelState::increase()
{
    if (!canIncrease())
        return;
    ++m_copies;
    emit settingsChanged();
}

void BarcodeLabelState::printLabels()
{
    if (!m_product || m_printing)
        return;
    m_printing = true;
    emit printingChanged();
    // printFlow takes its arguments by value, so a product or copy count changed during the build
    // does not alter the sheet under way.
    startInBackground(printFlow(*m_product, m_showPrice, m_copies),
        QStringLiteral("⚠️ Etiketler kaydedilemedi: "));
}

QCoro::Task<> BarcodeLabelState::printFlow(db::Product product, bool showPrice, int copies)
{
    const auto life = alive();
    const std::shared_ptr<DesktopFileSaver> saver = DesktopFileSaver::instance();
    QFuture<Result<QByteArray>> building = QtConcurrent::run([product, showPrice, copies] {
        return BarcodeLabelSheet::build(product, showPrice, copies);
    });
    const Result<QByteArray> sheet = co_await building;
    // This object may be destroyed while the sheet is built. No member may be touched then, and
    // the finished sheet is dropped unsaved.
    if (life.expired())
        co_return;
    // A build failure takes the place of the save's result, so the one branch below reports both
    // kinds.
    const Result<QString> saved = sheet.isSuccess()
        ? saver->saveToDesktopAndReveal(sheet.value(), BarcodeLabelSheet::fileName(product))
        : Result<QString>(Failure(sheet.failure()));
    // Cleared before the outcome is reported, so a handler of labelsSaved can already start the
    // next print.
    m_printing = false;
    emit printingChanged();
    if (saved.isFailure()) {
        showError(translate(
            QStringLiteral("Etiketler kaydedilemedi: {0}"), { saved.failure().message() }));
        co_return;
    }
    emit labelsSaved(saved.value());
}

} // namespace kp
