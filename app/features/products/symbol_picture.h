#pragma once

// A barcode or QR symbol drawn sharp at any size: the picture's pixels (one per module) are
// scaled without smoothing, so a preview scans like the printed label.
//
//   SymbolPicture { image: labels.qrImage; width: 150; height: 150 }

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace kp {

class SymbolPicture : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The symbol, one pixel per module; a null image draws nothing.
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)

public:
    explicit SymbolPicture(QQuickItem *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void imageChanged();

private:
    QImage m_image;
};

} // namespace kp
