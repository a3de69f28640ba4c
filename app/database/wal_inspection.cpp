#include "database/wal_inspection.h"

#include <QFile>

#include <array>
#include <cstdint>

namespace kp::db {

namespace {

constexpr qint64 kHeaderBytes = 32;
constexpr qint64 kFrameHeaderBytes = 24;
constexpr quint32 kMagicLittleEndian = 0x377f0682;
constexpr quint32 kMagicBigEndian = 0x377f0683;

quint32 bigEndianWord(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint32 littleEndianWord(const uchar *p)
{
    return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | quint32(p[0]);
}

/// SQLite's log checksum: over pairs of 32-bit words, s0 += x0 + s1, s1 += x1 + s0, carried on
/// from the sums given. The words are read in the byte order the log's magic names.
void addChecksum(std::array<quint32, 2> &sums, const uchar *data, qint64 bytes, bool bigEndian)
{
    for (qint64 i = 0; i + 8 <= bytes; i += 8) {
        const quint32 x0 = bigEndian ? bigEndianWord(data + i) : littleEndianWord(data + i);
        const quint32 x1 = bigEndian ? bigEndianWord(data + i + 4) : littleEndianWord(data + i + 4);
        sums[0] += x0 + sums[1];
        sums[1] += x1 + sums[0];
    }
}

} // namespace

std::optional<qint64> WalInspection::firstDamagedFrame(const QString &walPath)
{
    QFile wal(walPath);
    if (!wal.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = wal.read(kHeaderBytes);
    if (header.size() < kHeaderBytes)
        return std::nullopt;
    const auto *h = reinterpret_cast<const uchar *>(header.constData());
    const quint32 magic = bigEndianWord(h);
    if (magic != kMagicLittleEndian && magic != kMagicBigEndian)
        return std::nullopt;
    const bool bigEndian = magic == kMagicBigEndian;
    const qint64 pageSize = bigEndianWord(h + 8);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return std::nullopt;
    const quint32 salt1 = bigEndianWord(h + 16);
    const quint32 salt2 = bigEndianWord(h + 20);
    std::array<quint32, 2> sums { 0, 0 };
    addChecksum(sums, h, 24, bigEndian);
    // A header that does not check out makes SQLite ignore the whole log: a log that was never
    // begun, not one whose data SQLite hides.
    if (sums[0] != bigEndianWord(h + 24) || sums[1] != bigEndianWord(h + 28))
        return std::nullopt;

    std::optional<qint64> broken;
    for (qint64 frame = 0;; ++frame) {
        const QByteArray bytes = wal.read(kFrameHeaderBytes + pageSize);
        if (bytes.size() < kFrameHeaderBytes + pageSize)
            return std::nullopt; // the end: whatever broke before held no later commit
        const auto *f = reinterpret_cast<const uchar *>(bytes.constData());
        const bool sameGeneration = bigEndianWord(f + 8) == salt1 && bigEndianWord(f + 12) == salt2;
        const bool commit = bigEndianWord(f + 4) != 0;
        if (broken) {
            // Past the break only a commit of this log's generation tells of data lost; an older
            // log's frames (the log is reused from its start) are not.
            if (sameGeneration && commit)
                return broken;
            continue;
        }
        if (!sameGeneration) {
            broken = frame; // where SQLite stops: the live part's end, or damage to its salts
            continue;
        }
        std::array<quint32, 2> next = sums;
        addChecksum(next, f, 8, bigEndian);
        addChecksum(next, f + kFrameHeaderBytes, pageSize, bigEndian);
        if (bigEndianWord(f) == 0 || next[0] != bigEndianWord(f + 16)
            || next[1] != bigEndianWord(f + 20)) {
            broken = frame;
            continue;
        }
        sums = next;
    }
}

} // namespace kp::db
