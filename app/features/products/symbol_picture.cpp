/*
 * Encodes the text once per change of code or kind and keeps the image, so painting only stretches
 * the kept modules over the item.
 */
#include "features/products/symbol_picture.h"

#include "features/products/barcode_label_sheet.h"

#include <QPainter>

namespace kp {

SymbolPicture::SymbolPicture(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void SymbolPicture::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    rebuild();
}

void SymbolPicture::setQr(bool qr)
{
    if (qr == m_qr)
        return;
    m_qr = qr;
    rebuild();
}

void SymbolPicture::rebuild()
{
    if (m_code.isEmpty())
        m_image = QImage();
    else if (m_qr)
        m_image = BarcodeLabelSheet::qrImage(m_code);
    else
        m_image = BarcodeLabelSheet::symbolImage(BarcodeLabelSheet::symbologyOf(m_code), m_code);
    // Sent after the image is replaced, because drawable is read from it. An empty code also gets
    // here, which clears the old symbol from the screen.
    emit symbolChanged();
    update();
}

void SymbolPicture::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(boundingRect(), m_image);
}

} // namespace kp
