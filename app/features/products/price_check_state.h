#pragma once

// The price check ("Fiyat Kontrol") at the counter: a code read by the USB reader (which types
// like a keyboard and ends with Enter) or typed by hand is looked up among the current
// business's products, and the product's price and stock show until the next code. After each
// accepted code the reader rests for 2 seconds, and the same code read again is ignored until
// another code was read, so a reader that fires twice looks the product up once. The screen
// never changes data.
//
// The scanner is a small controller object with its own timers; "Tekrar Dene" releases the old
// one before it starts a new one, so no timer of a former start can fire into the new one.
//
//   PriceCheckState { id: check }   Component.onCompleted: check.start()

#include "features/products/stock_screen_base.h"

#include <QPointer>
#include <QTimer>

namespace kp {

/// The scanner of one start: its start-up wait and its rest after a read.
class PriceCheckScanner : public QObject
{
    Q_OBJECT
public:
    PriceCheckScanner(int startDelayMs, int restMs, QObject *parent);
    QTimer startTimer;
    QTimer restTimer;
};

class PriceCheckState : public kp::StockScreenBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    /// The error state's message.
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    /// A new code is accepted (the frame is white); false while one is handled and resting.
    Q_PROPERTY(bool armed READ armed NOTIFY scanChanged)
    /// "Ürün barkodunu/QR kodunu tarayın", then "Ürün bulundu!" or "Ürün bulunamadı".
    Q_PROPERTY(QString topMessage READ topMessage NOTIFY scanChanged)
    /// A code was accepted and its lookup ended: the top message is green or amber.
    Q_PROPERTY(bool found READ found NOTIFY scanChanged)
    Q_PROPERTY(bool scanned READ scanned NOTIFY scanChanged)
    /// "Barkod: {0}" with the last accepted code; empty before the first.
    Q_PROPERTY(QString codeText READ codeText NOTIFY scanChanged)
    /// The product card.
    Q_PROPERTY(QString productName READ productName NOTIFY scanChanged)
    Q_PROPERTY(QString productBarcodeText READ productBarcodeText NOTIFY scanChanged)
    Q_PROPERTY(QString priceText READ priceText NOTIFY scanChanged)
    Q_PROPERTY(StockStatus stockStatus READ stockStatus NOTIFY scanChanged)
    Q_PROPERTY(QString stockStatusText READ stockStatusText NOTIFY scanChanged)
    Q_PROPERTY(QString quantityText READ quantityText NOTIFY scanChanged)
    Q_PROPERTY(bool hasCategory READ hasCategory NOTIFY scanChanged)

public:
    enum Status {
        Starting, ///< "Kamera başlatılıyor..."
        Failed, ///< the message and "Tekrar Dene"
        Ready, ///< the entry field and the panel
    };
    Q_ENUM(Status)
    enum StockStatus {
        InStock, ///< "Stokta Var", green
        Low, ///< "Düşük Stok", amber
        Out, ///< "Stokta Yok", red
    };
    Q_ENUM(StockStatus)

    explicit PriceCheckState(QObject *parent = nullptr);

    /// The start-up wait and the rest after a read (tests shorten them).
    void setDelays(int startDelayMs, int restMs);

    Status status() const { return m_status; }
    QString errorText() const;
    bool armed() const { return m_armed; }
    QString topMessage() const;
    bool found() const { return m_product.has_value(); }
    bool scanned() const { return m_lastCode.has_value(); }
    QString codeText() const;
    QString productName() const;
    QString productBarcodeText() const;
    QString priceText() const;
    StockStatus stockStatus() const;
    QString stockStatusText() const;
    QString quantityText() const;
    bool hasCategory() const;
    /// The controller of the current start; none before the first.
    PriceCheckScanner *scanner() const { return m_scanner; }

    /// Opening: makes a scanner and, after its start-up wait, binds the stock state.
    Q_INVOKABLE void start();
    /// "Tekrar Dene": releases the old scanner, then starts again.
    Q_INVOKABLE void retry();
    /// A code from the reader or the field (Enter).
    Q_INVOKABLE void codeRead(const QString &code);
    /// "Başka Ürün Tara": clears the product and accepts codes again (the last code stays
    /// ignored until another one was read).
    Q_INVOKABLE void scanAnother();

Q_SIGNALS:
    void statusChanged();
    void scanChanged();

private:
    void ready();
    QCoro::Task<> lookup(QString code);

    int m_startDelayMs = 500;
    int m_restMs = 2000;
    QPointer<PriceCheckScanner> m_scanner;
    Status m_status = Starting;
    QString m_error;
    bool m_armed = true;
    std::optional<db::Product> m_product;
    std::optional<QString> m_lastCode;
};

} // namespace kp
