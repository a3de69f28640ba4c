#pragma once

// Map tiles for the window tests, served by a tile server of our own on loopback (never the
// public one): each tile looks like a plain street map, a light ground with a few streets, and
// carries its own address so a picture shows which tile lies where.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

namespace kp::test {

inline QByteArray streetTilePng(const QByteArray &path)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0xf2, 0xef, 0xe9));
    QPainter p(&image);
    p.setPen(QPen(QColor(0xff, 0xff, 0xff), 6));
    p.drawLine(0, 64, 256, 80);
    p.drawLine(96, 0, 120, 256);
    p.setPen(QPen(QColor(0xd8, 0xd3, 0xc8), 1));
    p.drawRect(0, 0, 255, 255);
    p.setPen(QColor(0xa0, 0x9a, 0x90));
    p.drawText(QRect(0, 0, 256, 256), Qt::AlignCenter, QString::fromLatin1(path));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace kp::test
