#include "features/products/symbol_picture.h"

#include <QPainter>

namespace kp {

SymbolPicture::SymbolPicture(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void SymbolPicture::setImage(const QImage &image)
{
    if (image == m_image)
        return;
    m_image = image;
    emit imageChanged();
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
