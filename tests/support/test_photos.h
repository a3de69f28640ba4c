#pragma once

// Photos made in a test: a flat picture, its encoded bytes, and a JPEG carrying an EXIF
// orientation record written by hand, so no sample file is needed.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace kp::test {

inline QByteArray encode(const QImage &image, const char *format = "JPEG", int quality = 95)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality));
    return bytes;
}

inline QImage flat(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

/// A JPEG with an EXIF APP1 segment (little-endian TIFF, one IFD0 entry) right after SOI that
/// records the given orientation.
inline QByteArray withExifOrientation(const QByteArray &jpeg, quint16 orientation)
{
    QByteArray tiff;
    tiff.append("II\x2A\x00", 4);
    tiff.append("\x08\x00\x00\x00", 4); // IFD0 at offset 8
    tiff.append("\x01\x00", 2); // one entry
    tiff.append("\x12\x01", 2); // tag 0x0112 Orientation
    tiff.append("\x03\x00", 2); // SHORT
    tiff.append("\x01\x00\x00\x00", 4); // count 1
    tiff.append(char(orientation & 0xff)).append(char(orientation >> 8)).append("\x00\x00", 2);
    tiff.append("\x00\x00\x00\x00", 4); // no next IFD
    QByteArray app1 = QByteArray("Exif\x00\x00", 6) + tiff;
    const int length = int(app1.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(app1);
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace kp::test
