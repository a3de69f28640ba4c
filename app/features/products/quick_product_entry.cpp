/*
 * Runs the scan loop of quick entry. The text field and the capture box both end in submitCode,
 * which starts handleScannedCode in the background; that checks the code, sets busy and awaits
 * lookupAndOpen. The lookup leads either to a duplicate prompt or to the add form, whose answer
 * comes back through finishAddForm as a signal the coroutine waits for. Busy spans this whole
 * path, so a code arriving meanwhile is dropped, not queued. After every wait the object may be
 * gone, so the life handle is checked before members are used.
 */
#include "features/products/quick_product_entry.h"

#include "core/analytics_service.h"
#include "core/background_task.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/number_format.h"
#include "core/preferences.h"
#include "core/signal_wait.h"
#include "core/translation_service.h"
#include "features/products/product_form_rules.h"

namespace kp {

QuickProductEntry::QuickProductEntry(QObject *parent)
    : QuickProductEntry(ProductRepository::instance(), Preferences::instance(), parent)
{ }

// The preferences are held by reference and must outlive this object.
QuickProductEntry::QuickProductEntry(
    std::shared_ptr<ProductRepository> repository, Preferences &prefs, QObject *parent)
    : ScreenStateBase(parent)
    , m_repository(std::move(repository))
    , m_prefs(prefs)
{ }

// The closing event carries the session's totals and is logged only if start() ran, so the two
// events pair up.
QuickProductEntry::~QuickProductEntry()
{
    if (m_started)
        AnalyticsService::instance().logEvent(QStringLiteral("hizli_urun_modu_bitti"),
            { { QStringLiteral("eklenen"), m_added }, { QStringLiteral("tekrar"), m_duplicates } });
}

void QuickProductEntry::setDeviceMode(bool on)
{
    if (on == m_deviceMode)
        return;
    m_deviceMode = on;
    emit modeChanged();
}

QString QuickProductEntry::captureText() const
{
    return m_capture.isEmpty() ? translate(QStringLiteral("Barkodu okutun…")) : m_capture;
}

QString QuickProductEntry::addedText() const
{
    return countText(QStringLiteral("Bu oturumda {0} ürün eklendi"), m_added);
}

QString QuickProductEntry::duplicateText() const
{
    if (m_duplicates == 0)
        return {};
    return translate(
        QStringLiteral("{0} barkod zaten kayıtlıydı, yeni ürün oluşturulmadı"), { m_duplicates });
}

QString QuickProductEntry::lastSavedText() const
{
    if (m_lastSavedBarcode.isEmpty())
        return {};
    return translate(QStringLiteral("Son kaydedilen barkod: {0}"), { m_lastSavedBarcode });
}

QString QuickProductEntry::helpText() const
{
    if (m_deviceMode)
        return translate(QStringLiteral(
            "Okuyucu barkodun ardından Enter göndermelidir; çoğu cihazda fabrika ayarı böyledir. "
            "Kutuda hiçbir şey görünmüyorsa OTG kablosunu ve okuyucunun ışığını kontrol edin."));
    return translate(QStringLiteral("USB okuyucu veya telefon aktarımı barkodun ardından Enter "
                                    "göndermeli. F2 ile barkod alanına dönebilirsiniz."));
}

void QuickProductEntry::start()
{
    if (m_started)
        return;
    m_started = true;
    AnalyticsService::instance().logEvent(QStringLiteral("hizli_urun_modu_basladi"));
    // A mode already set by the route wins over the stored one. setDeviceMode writes no
    // preference, so restoring stores nothing again.
    if (!m_deviceMode && m_prefs.value(kDeviceModeKey, false).toBool())
        setDeviceMode(true);
}

void QuickProductEntry::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

bool QuickProductEntry::captureKey(int key, const QString &text)
{
    if (m_busy)
        return false;
    // Tab ends a code as Enter does, so it does not move the focus while the box is collecting.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
        submitCapture();
        return true;
    }
    // Backspace on an empty box still counts as taken.
    if (key == Qt::Key_Backspace) {
        if (!m_capture.isEmpty()) {
            m_capture.chop(1);
            emit captureChanged();
        }
        return true;
    }
    // Modifier keys bring no text and control characters lie below 32; both are left to the view.
    if (text.isEmpty() || text.at(0).unicode() < 32)
        return false;
    // Once the box is full, further characters are still reported as taken but are dropped.
    if (m_capture.size() < kMaxScannedCodeLength) {
        m_capture += text;
        emit captureChanged();
    }
    return true;
}

void QuickProductEntry::submitCapture()
{
    if (m_busy)
        return;
    // The code is copied out before the box is emptied, so the next scan starts clean. A capture
    // of blanks is just cleared.
    const QString code = m_capture;
    m_capture.clear();
    emit captureChanged();
    if (!code.trimmed().isEmpty())
        submitCode(code);
}

void QuickProductEntry::toggleManualTyping()
{
    if (m_busy)
        return;
    m_manualTyping = !m_manualTyping;
    emit modeChanged();
    emit readyForNextCode();
}

// Assigns the field directly instead of calling setDeviceMode, because manual typing and the
// capture are reset and modeChanged is sent even when the mode stays the same.
void QuickProductEntry::chooseDeviceMode(bool on)
{
    if (m_busy)
        return;
    m_deviceMode = on;
    m_manualTyping = false;
    m_capture.clear();
    emit modeChanged();
    emit captureChanged();
    m_prefs.setValue(kDeviceModeKey, on);
    AnalyticsService::instance().logEvent(on ? QStringLiteral("hizli_urun_cihaz_modu_acildi")
                                             : QStringLiteral("hizli_urun_kamera_modu_acildi"));
    emit readyForNextCode();
}

void QuickProductEntry::finishAddForm(const QString &productId, bool exitQuickEntry)
{
    // Resumes the lookupAndOpen call that is waiting for the form's answer.
    emit addFormFinished(productId, exitQuickEntry);
}

void QuickProductEntry::rememberSaved(const QString &categoryId, const QString &unit)
{
    m_lastCategoryId = categoryId;
    m_lastUnit = unit;
}

void QuickProductEntry::submitCode(const QString &code)
{
    startInBackground(handleScannedCode(code), QStringLiteral("⚠️ Barkod işlenemedi: "));
}

// The code is taken by value because the coroutine runs on after the caller's string may be gone.
QCoro::Task<> QuickProductEntry::handleScannedCode(QString code)
{
    if (m_busy)
        co_return;
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        co_return;
    if (const QString error = scannedCodeError(trimmed); !error.isEmpty()) {
        showError(error);
        co_return;
    }
    // The business is fixed here and passed on, so lookupAndOpen can tell whether it changed
    // during the lookup.
    const QString businessId = session().businessId();
    if (businessId.isEmpty()) {
        showError(translate(QStringLiteral("Önce işletme seçin.")));
        co_return;
    }
    const auto life = alive();
    setBusy(true);
    // Catching here lets the lines below clear busy after an exception; otherwise every later code
    // would be ignored.
    try {
        auto steps = lookupAndOpen(trimmed, businessId);
        co_await steps;
    } catch (...) {
        logError(QStringLiteral("Hızlı ürün girişi barkodu işleyemedi"), exceptionText());
        if (!life.expired())
            showError(translate(QStringLiteral("Barkod kontrol edilemedi. Tekrar deneyin.")));
    }
    if (life.expired())
        co_return;
    // Busy is cleared before the signal, so a code submitted straight from its handler is
    // accepted.
    setBusy(false);
    emit readyForNextCode();
}

QCoro::Task<> QuickProductEntry::lookupAndOpen(QString code, QString businessId)
{
    const auto life = alive();
    auto lookup = m_repository->getProductByBarcode(businessId, code);
    const Result<std::optional<db::Product>> found = co_await lookup;
    if (life.expired())
        co_return;
    // The result belongs to the business that was asked. If another one is open by now, neither
    // the prompt nor the form may use it.
    if (session().businessId() != businessId) {
        showError(translate(QStringLiteral("İşletme değişti. Barkodu yeniden okutun.")));
        co_return;
    }
    // A failed lookup must not pass for "no such product", which would open the add form for a
    // barcode that may exist.
    if (found.isFailure()) {
        showError(translate(QStringLiteral("Barkod kontrol edilemedi. Tekrar deneyin.")));
        co_return;
    }
    if (found.value()) {
        const db::Product product = *found.value();
        // Counted before the prompt, so the total does not depend on the answer.
        ++m_duplicates;
        emit countsChanged();
        AnalyticsService::instance().logEvent(QStringLiteral("hizli_urun_tekrar_barkod"));
        auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("confirm") },
            { QStringLiteral("title"), translate(QStringLiteral("Barkod zaten kayıtlı")) },
            { QStringLiteral("message"),
                translate(QStringLiteral("{0} · {1}\nİkinci bir ürün oluşturulmadı. Mevcut "
                                         "ürünü düzenleyebilirsiniz."),
                    { code, product.name }) },
            { QStringLiteral("confirmLabel"), translate(QStringLiteral("Ürünü düzenle")) },
            { QStringLiteral("cancelLabel"), translate(QStringLiteral("Sonraki barkod")) } });
        const QVariant answer = co_await ask;
        // The life test comes first because emitting the signal uses this object.
        if (!life.expired() && answer.toBool())
            emit navigate(QStringLiteral("/products/edit"), product.id);
        co_return;
    }
    emit addFormRequested(code, businessId, m_lastCategoryId, m_lastUnit);
    auto answered = nextSignal(this, &QuickProductEntry::addFormFinished);
    // Waits for as long as the form is open. An empty id means nothing was saved: no count
    // changes, and exitQuickEntry has no effect.
    const auto [productId, exitQuickEntry] = co_await answered;
    if (life.expired() || productId.isEmpty())
        co_return;
    ++m_added;
    // Set before countsChanged, which also announces lastSavedText.
    m_lastSavedBarcode = code;
    emit countsChanged();
    AnalyticsService::instance().logEvent(QStringLiteral("hizli_urun_eklendi"));
    if (exitQuickEntry)
        emit closeRequested(QVariant());
}

} // namespace kp
