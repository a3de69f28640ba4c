#pragma once

// A barcode or QR symbol drawn sharp at any size, for previews: the text is encoded as the
// label sheet encodes it (a QR code, or the linear symbol the code's form calls for) and its
// modules are scaled without smoothing, so the preview scans like the printed label.
//
//   SymbolPicture { code: labels.qrPayload; qr: true; width: 150; height: 150 }

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace kp {

class SymbolPicture : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The text to encode; empty draws nothing.
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY symbolChanged)
    /// A QR code; otherwise the linear symbol of the code (EAN-13 or Code 128).
    Q_PROPERTY(bool qr READ qr WRITE setQr NOTIFY symbolChanged)
    /// The code could be drawn.
    Q_PROPERTY(bool drawable READ drawable NOTIFY symbolChanged)

public:
    explicit SymbolPicture(QQuickItem *parent = nullptr);

    QString code() const { return m_code; }
    void setCode(const QString &code);
    bool qr() const { return m_qr; }
    void setQr(bool qr);
    bool drawable() const { return !m_image.isNull(); }
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void symbolChanged();

private:
    void rebuild();

    QString m_code;
    bool m_qr = false;
    QImage m_image;
};

} // namespace kp
