#include "core/dpapi_data_protector.h"

#ifdef Q_OS_WIN

#include <dpapi.h>
#include <windows.h>

namespace kp {

namespace {
enum class Direction { Protect, Unprotect };

QByteArray runDpapi(Direction direction, const QByteArray &input, const QByteArray &entropy)
{
    // DPAPI does not accept an empty input buffer; a one-byte buffer with count 0 stands in.
    QByteArray inputCopy = input.isEmpty() ? QByteArray(1, '\0') : input;
    DATA_BLOB in { DWORD(input.size()), reinterpret_cast<BYTE *>(inputCopy.data()) };
    QByteArray entropyCopy = entropy;
    DATA_BLOB extra { DWORD(entropy.size()), reinterpret_cast<BYTE *>(entropyCopy.data()) };
    DATA_BLOB out { 0, nullptr };
    const BOOL ok = direction == Direction::Protect
        ? CryptProtectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)
        : CryptUnprotectData(
            &in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    if (!ok || !out.pbData) {
        const DWORD error = GetLastError();
        throw ProtectionError(
            QStringLiteral("Windows veri koruması başarısız (%1)").arg(error), long(error));
    }
    QByteArray result(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return result;
}
} // namespace

QByteArray DpapiDataProtector::protect(const QByteArray &data, const QByteArray &entropy) const
{
    return runDpapi(Direction::Protect, data, entropy);
}

QByteArray DpapiDataProtector::unprotect(
    const QByteArray &protectedData, const QByteArray &entropy) const
{
    return runDpapi(Direction::Unprotect, protectedData, entropy);
}

} // namespace kp

#endif
