// kp-make-icon <font file> <out.ico>: the app's logo as a Windows icon group of seven 32-bit
// images (16, 24, 32, 48, 64, 128 and 256 pixels), drawn like the app's own AppLogo: a rounded
// square of the accent colour #137FEC (corner 22 % of the side) with "K+" in the bold face at
// 42 % of the side, in white.

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

constexpr int kSizes[] = { 16, 24, 32, 48, 64, 128, 256 };

QImage logo(int side, const QString &family)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, side, side), side * 0.22, side * 0.22);
    painter.fillPath(square, QColor(0x13, 0x7F, 0xEC));
    QFont font(family);
    font.setBold(true);
    font.setPixelSize(qMax(6, int(side * 0.42)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, QStringLiteral("K+"));
    return image;
}

void put16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}
void put32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

/// One icon image as a DIB: the header with twice the height, the BGRA rows bottom up, then
/// the 1-bit mask (all shown; the alpha channel carries the shape).
QByteArray dib(const QImage &image)
{
    const int side = image.width();
    QByteArray out;
    put32(out, 40);
    put32(out, quint32(side));
    put32(out, quint32(side * 2));
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    const int maskStride = ((side + 31) / 32) * 4;
    put32(out, quint32(side * side * 4 + maskStride * side));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = side - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            out.append(char(qBlue(row[x])));
            out.append(char(qGreen(row[x])));
            out.append(char(qRed(row[x])));
            out.append(char(qAlpha(row[x])));
        }
    }
    out.append(QByteArray(maskStride * side, '\0'));
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "kullanım: kp-make-icon <yazı tipi> <çıktı.ico>\n");
        return 2;
    }
    const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[1]));
    if (id < 0) {
        std::fprintf(stderr, "yazı tipi okunamadı: %s\n", argv[1]);
        return 1;
    }
    const QString family = QFontDatabase::applicationFontFamilies(id).value(0);

    QList<QByteArray> images;
    for (int side : kSizes)
        images << dib(logo(side, family).convertToFormat(QImage::Format_ARGB32));
    QByteArray ico;
    put16(ico, 0);
    put16(ico, 1);
    put16(ico, quint16(images.size()));
    quint32 offset = 6 + 16 * quint32(images.size());
    for (int i = 0; i < images.size(); ++i) {
        const int side = kSizes[i];
        ico.append(char(side >= 256 ? 0 : side));
        ico.append(char(side >= 256 ? 0 : side));
        ico.append(char(0));
        ico.append(char(0));
        put16(ico, 1);
        put16(ico, 32);
        put32(ico, quint32(images[i].size()));
        put32(ico, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray &image : images)
        ico.append(image);
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly) || file.write(ico) != ico.size()) {
        std::fprintf(stderr, "yazılamadı: %s\n", argv[2]);
        return 1;
    }
    return 0;
}
