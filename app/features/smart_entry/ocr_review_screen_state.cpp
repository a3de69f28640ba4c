/*
 * Shows the records held by a shared reading provider as pages and runs what follows a saved
 * record. A change signal from the provider rebuilds the page rows from the record keys and makes
 * the bound texts and index refresh; index changes and typed lines go the other way, straight to
 * the provider. A page brackets its write with beginSave and endSave, then hands the result to
 * recordSaved, whose coroutine waits for the sheet's answer before it navigates.
 */
#include "features/smart_entry/ocr_review_screen_state.h"

#include "core/background_task.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/customers/post_save_rules.h"
#include "features/smart_entry/ocr_review_rules.h"
#include "features/smart_entry/smart_reading_provider.h"

namespace kp {

OcrReviewScreenState::OcrReviewScreenState(QObject *parent)
    : ScreenStateBase(parent)
    , m_pages(new ReviewPageListModel(this))
{
    // Without an app provider this call returns at once, as m_provider is already null, and the
    // page list stays empty until setProvider is given one.
    setProvider(appProvider());
}

SmartReadingProvider *OcrReviewScreenState::appProvider()
{
    return qobject_cast<SmartReadingProvider *>(
        StateHolders::instance().get(QStringLiteral("SmartReadingProvider")));
}

void OcrReviewScreenState::setProvider(SmartReadingProvider *provider)
{
    if (m_provider == provider)
        return;
    // The old connection has to go before the pointer changes, or the former provider's signals
    // would still rebuild the pages of the new one.
    disconnect(m_providerConnection);
    m_provider = provider;
    if (m_provider)
        m_providerConnection = connect(m_provider, &SmartReadingProvider::changed, this,
            &OcrReviewScreenState::followProvider);
    followProvider();
}

void OcrReviewScreenState::followProvider()
{
    QVector<ReviewPageRow> pages;
    if (m_provider)
        for (const OcrReviewRecord &record : m_provider->records())
            pages.append({ QString::number(record.key) });
    // A row carries its record's key rather than its position, so a page can still be matched to
    // its record after an earlier record has been removed.
    m_pages->follow(pages);
    emit recordsChanged();
}

bool OcrReviewScreenState::hasRecords() const
{
    return m_provider && !m_provider->records().isEmpty();
}

QString OcrReviewScreenState::title() const
{
    return m_provider && m_provider->mode() == OcrTransactionMode::stockEntry
        ? translate(QStringLiteral("Stok Girişi Onay"))
        : translate(QStringLiteral("Veresiye Kontrol"));
}

QString OcrReviewScreenState::subtitle() const
{
    const int count = recordCount();
    if (count < 2)
        return {};
    return translate(QStringLiteral("İşlem {0} / {1}"), { currentIndex() + 1, count });
}

int OcrReviewScreenState::currentIndex() const
{
    return m_provider ? m_provider->currentIndex() : 0;
}

void OcrReviewScreenState::setCurrentIndex(int index)
{
    // The comparison stops a view that writes back the index it has just been given from selecting
    // the same record again.
    if (m_provider && index != m_provider->currentIndex())
        m_provider->selectRecord(index);
}

int OcrReviewScreenState::recordCount() const
{
    return m_provider ? int(m_provider->records().size()) : 0;
}

bool OcrReviewScreenState::addManualLine(
    int recordIndex, const QString &name, const QString &quantity, const QString &price)
{
    // False means that the typed fields gave no line, so the dialog stays open for a correction.
    const std::optional<ManualLine> line = manualLineFrom(name, quantity, price);
    if (!line)
        return false;
    if (m_provider)
        m_provider->addManualLine(recordIndex, line->name, line->price, line->quantity);
    return true;
}

void OcrReviewScreenState::beginSave(quint64 recordKey)
{
    // savingChanged marks just the edges of the whole set. With pages 5 and 7 saving together,
    // beginSave(5) signals, beginSave(7) and endSave(5) are silent, and endSave(7) signals again.
    const bool was = saving();
    m_saving.insert(recordKey);
    if (!was)
        emit savingChanged();
}

void OcrReviewScreenState::endSave(quint64 recordKey)
{
    // A key that is not in the set, for example one already ended, must not announce a change that
    // did not happen.
    if (!m_saving.remove(recordKey))
        return;
    if (!saving())
        emit savingChanged();
}

void OcrReviewScreenState::recordSaved(ReviewSavedRecord saved)
{
    startInBackground(afterSaveFlow(std::move(saved)), QStringLiteral("Fişten veresiye sonrası: "));
}

QCoro::Task<> OcrReviewScreenState::afterSaveFlow(ReviewSavedRecord saved)
{
    // The sheet can outlive the screen. This token is checked after the wait, before any member is
    // touched; the saved record is a by-value parameter and so lives in the coroutine itself.
    const auto life = alive();
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("postSave") },
        { QStringLiteral("title"), translate(QStringLiteral("Fişten veresiye kaydedildi")) },
        { QStringLiteral("customerName"), saved.customerName },
        { QStringLiteral("customerId"), saved.customerId },
        { QStringLiteral("phone"), saved.phone ? QVariant(*saved.phone) : QVariant() },
        { QStringLiteral("amount"), saved.amount },
        { QStringLiteral("newBalance"), saved.newBalance },
        { QStringLiteral("addAnotherLabel"), translate(QStringLiteral("Bir Fiş Daha")) },
        { QStringLiteral("saleId"), saved.saleId } });
    const QVariant action = co_await ask;
    if (life.expired())
        co_return;
    // The return to the first screen is emitted before the navigation below, so the chosen next
    // step opens after it and is not undone by it.
    if (m_provider && m_provider->records().isEmpty()) {
        m_provider->complete();
        emit returnToStart();
    }
    const QString chosen = action.toString();
    if (chosen == QLatin1String("birDahaEkle"))
        emit navigate(QStringLiteral("/ocr/capture"), {});
    else if (const auto next = afterSaveRoute(chosen, saved.customerId))
        emit navigate(next->route, next->argument);
}

} // namespace kp
