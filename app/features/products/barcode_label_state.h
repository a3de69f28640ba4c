#pragma once

// The label screen ("Barkod Oluştur") of one product: the product, a preview of one label and
// the print settings (price on the label, stock in the preview, 1 to 100 copies). "Yazdır"
// builds the label sheet and saves it to the Desktop folder, where the shop prints it.
//
//   BarcodeLabelState { product: page.product }

#include "database/rows/records.h"
#include "ui/screen_state_base.h"

#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kp {

class BarcodeLabelState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// Route input: the product row.
    Q_PROPERTY(QVariant product READ productValue WRITE setProductValue NOTIFY productChanged)
    Q_PROPERTY(QString name READ name NOTIFY productChanged)
    /// Empty when the product has no barcode: no barcode line on the card or the label.
    Q_PROPERTY(QString barcode READ barcode NOTIFY productChanged)
    /// The sale price in lira.
    Q_PROPERTY(QString priceText READ priceText NOTIFY productChanged)
    /// "Stok: {0}" for the preview.
    Q_PROPERTY(QString stockText READ stockText NOTIFY productChanged)
    /// What the QR code of the labels carries: "PRODUCT:" and the barcode or the id.
    Q_PROPERTY(QString qrPayload READ qrPayload NOTIFY productChanged)
    Q_PROPERTY(bool showPrice READ showPrice WRITE setShowPrice NOTIFY settingsChanged)
    Q_PROPERTY(bool showStock READ showStock WRITE setShowStock NOTIFY settingsChanged)
    Q_PROPERTY(int copies READ copies NOTIFY settingsChanged)
    Q_PROPERTY(bool canDecrease READ canDecrease NOTIFY settingsChanged)
    Q_PROPERTY(bool canIncrease READ canIncrease NOTIFY settingsChanged)
    /// "{0} Adet Yazdır".
    Q_PROPERTY(QString printText READ printText NOTIFY settingsChanged)
    /// The sheet is being written.
    Q_PROPERTY(bool printing READ printing NOTIFY printingChanged)

public:
    explicit BarcodeLabelState(QObject *parent = nullptr);

    QVariant productValue() const;
    void setProductValue(const QVariant &value);
    void setProduct(const db::Product &product);
    QString name() const;
    QString barcode() const;
    QString priceText() const;
    QString stockText() const;
    QString qrPayload() const;
    bool showPrice() const { return m_showPrice; }
    void setShowPrice(bool show);
    bool showStock() const { return m_showStock; }
    void setShowStock(bool show);
    int copies() const { return m_copies; }
    bool canDecrease() const;
    bool canIncrease() const;
    QString printText() const;
    bool printing() const { return m_printing; }

    /// "Azalt" and "Artır": one copy less or more, within 1 to 100.
    Q_INVOKABLE void decrease();
    Q_INVOKABLE void increase();
    /// "Yazdır": lays the sheet out on a worker thread (the window keeps drawing) and saves it
    /// to the Desktop; `labelsSaved` tells the saved file's path, and a failure shows in a
    /// snack bar. Nothing is started while a sheet is being written.
    Q_INVOKABLE void printLabels();

Q_SIGNALS:
    void productChanged();
    void settingsChanged();
    void printingChanged();
    void labelsSaved(const QString &path);

private:
    QCoro::Task<> printFlow(db::Product product, bool showPrice, int copies);

    std::optional<db::Product> m_product;
    bool m_showPrice = true;
    bool m_showStock = false;
    int m_copies = 1;
    bool m_printing = false;
};

} // namespace kp
