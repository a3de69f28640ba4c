#pragma once

// Quick product entry: scan a barcode, fill the product card, save, scan the next, until the
// shop owner leaves the mode. A code no product of the business carries opens the add form
// already holding it (with the category and unit of the product saved just before); a code a
// product already carries never makes a second product: the screen says so and offers that
// product's edit form. Codes come from a USB reader typing into the barcode field (Enter ends
// each) or, in device mode, into a capture box that collects key presses.
//
// One code is handled at a time (busy); the business is compared before and after the lookup,
// so a code scanned in one shop never opens an add form for another.
//
//   QuickProductEntry { id: quick; deviceMode: page.deviceMode }
//   onAddFormRequested: (code, businessId, categoryId, unit) => open the add form, then
//                        quick.finishAddForm(productId, exitQuickEntry)

#include "features/products/product_repository.h"
#include "ui/screen_state_base.h"

#include <memory>
#include <optional>

namespace kp {

class Preferences;

class QuickProductEntry : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// Device mode: codes are collected by the capture box instead of the text field.
    Q_PROPERTY(bool deviceMode READ deviceMode WRITE setDeviceMode NOTIFY modeChanged)
    /// Device mode with the text field shown as well ("Barkodu elle yazmak istiyorum").
    Q_PROPERTY(bool manualTyping READ manualTyping NOTIFY modeChanged)
    /// A code is being handled: controls, the capture box and further codes are ignored.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// What the capture box shows: the collected code, or "Barkodu okutun…" while empty.
    Q_PROPERTY(QString captureText READ captureText NOTIFY captureChanged)
    /// The capture box holds a code to hand over.
    Q_PROPERTY(bool hasCapture READ hasCapture NOTIFY captureChanged)
    /// "Bu oturumda {0} ürün eklendi".
    Q_PROPERTY(QString addedText READ addedText NOTIFY countsChanged)
    /// "{0} barkod zaten kayıtlıydı, yeni ürün oluşturulmadı"; empty while none was.
    Q_PROPERTY(QString duplicateText READ duplicateText NOTIFY countsChanged)
    /// "Son kaydedilen barkod: {0}"; empty before the first save.
    Q_PROPERTY(QString lastSavedText READ lastSavedText NOTIFY countsChanged)
    /// The help line under the counters, by mode.
    Q_PROPERTY(QString helpText READ helpText NOTIFY modeChanged)
    Q_PROPERTY(int addedCount READ addedCount NOTIFY countsChanged)
    Q_PROPERTY(int duplicateCount READ duplicateCount NOTIFY countsChanged)

public:
    /// The stored choice of device mode.
    static inline const QString kDeviceModeKey = QStringLiteral("hizli_urun_cihaz_modu");

    /// Uses the process-wide repository and preferences.
    explicit QuickProductEntry(QObject *parent = nullptr);
    QuickProductEntry(std::shared_ptr<ProductRepository> repository, Preferences &prefs,
        QObject *parent = nullptr);
    ~QuickProductEntry() override;

    bool deviceMode() const { return m_deviceMode; }
    /// The route's choice ("cihaz"); does not change the stored preference.
    void setDeviceMode(bool on);
    bool manualTyping() const { return m_manualTyping; }
    bool busy() const { return m_busy; }
    QString captureText() const;
    bool hasCapture() const { return !m_capture.isEmpty(); }
    QString addedText() const;
    QString duplicateText() const;
    QString lastSavedText() const;
    QString helpText() const;
    int addedCount() const { return m_added; }
    int duplicateCount() const { return m_duplicates; }
    const QString &capture() const { return m_capture; }

    /// The screen opened: logs the start and, unless the route chose device mode, restores the
    /// stored mode.
    Q_INVOKABLE void start();
    /// A code from the text field or a scanner.
    Q_INVOKABLE void submitCode(const QString &code);
    /// A key pressed in the capture box; true when it was taken (Enter/Tab submits, Backspace
    /// removes one character, a printable character is added up to 128).
    Q_INVOKABLE bool captureKey(int key, const QString &text);
    /// "Ürün bilgilerine geç" of the capture box: hands over what it collected.
    Q_INVOKABLE void submitCapture();
    /// "Barkodu elle yazmak istiyorum" / "Okuyucuya dön".
    Q_INVOKABLE void toggleManualTyping();
    /// The mode switch: sets the mode and stores it as the preference.
    Q_INVOKABLE void chooseDeviceMode(bool on);
    /// The add form opened by addFormRequested closed: the new product's id (empty when the
    /// user left without saving) and whether quick entry ends with it.
    Q_INVOKABLE void finishAddForm(const QString &productId, bool exitQuickEntry);
    /// The add form saved a product with this category and unit: the next form starts with them.
    Q_INVOKABLE void rememberSaved(const QString &categoryId, const QString &unit);

    /// The awaitable form of submitCode (tests).
    QCoro::Task<> handleScannedCode(QString code);

Q_SIGNALS:
    void modeChanged();
    void busyChanged();
    void captureChanged();
    void countsChanged();
    /// The view opens the add form for this code and answers finishAddForm.
    void addFormRequested(const QString &code, const QString &businessId, const QString &categoryId,
        const QString &unit);
    /// The add form's answer (finishAddForm).
    void addFormFinished(const QString &productId, bool exitQuickEntry);
    /// The view puts the focus back where the next code arrives (text field or capture box)
    /// and empties the text field.
    void readyForNextCode();

private:
    void setBusy(bool busy);
    QCoro::Task<> lookupAndOpen(QString code, QString businessId);

    std::shared_ptr<ProductRepository> m_repository;
    Preferences &m_prefs;
    bool m_deviceMode = false;
    bool m_manualTyping = false;
    bool m_busy = false;
    bool m_started = false;
    QString m_capture;
    int m_added = 0;
    int m_duplicates = 0;
    QString m_lastSavedBarcode;
    QString m_lastCategoryId;
    QString m_lastUnit;
};

} // namespace kp
