/*
 * Seals and opens byte arrays with AES-256-GCM through OpenSSL, and keeps the sealing key in a
 * private file. fromKeyFile prepares the folder, creates the key if there is none and then reads
 * it back; protect and unprotect share that key and must agree byte for byte on the sealed layout.
 * Each OpenSSL, key file or format error that is detected ends in a ProtectionError, so no partly
 * processed data is returned.
 */
#include "core/aes_gcm_data_protector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace kp {

namespace {
constexpr int keySize = 32;
// Twelve bytes is OpenSSL's default nonce length for GCM, which is why no call sets it; another
// size would need EVP_CTRL_GCM_SET_IVLEN in both directions.
constexpr int nonceSize = 12;
constexpr int tagSize = 16;
const QByteArray magic = QByteArrayLiteral("KPS1");

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw ProtectionError(QStringLiteral("Şifreleme bağlamı oluşturulamadı"));
    return ctx;
}

QByteArray randomBytes(int n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), n) != 1)
        throw ProtectionError(QStringLiteral("Güvenli rastgele kaynak cevap vermedi"));
    return bytes;
}

const unsigned char *bytesOf(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

void makePrivateFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw ProtectionError(QStringLiteral("Mühür anahtarının klasörü oluşturulamadı"));
    // A folder needs the execute bit to be entered, hence 0700 rather than the file's 0600. A
    // folder that already existed is narrowed as well.
    QFile::setPermissions(folder, ownerOnly | QFile::ExeOwner);
}

QByteArray readKeyFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ProtectionError(QStringLiteral("Mühür anahtarı okunamadı"), long(file.error()));
    // A key that others could read is no longer private; it is narrowed back to the owner.
    if ((file.permissions() & ~(ownerOnly | QFile::ReadUser | QFile::WriteUser)) != 0)
        QFile::setPermissions(path, ownerOnly);
    // Asks for one byte more than a key has, so a longer file shows up as 33 bytes and is refused
    // instead of being silently cut to 32.
    const QByteArray key = file.read(keySize + 1);
    if (key.size() != keySize)
        throw ProtectionError(QStringLiteral("Mühür anahtarı dosyası bozuk"));
    return key;
}

/// Writes a new random key next to the target and links it into place without replacing a
/// key another process wrote meanwhile; the file is narrowed to the owner before it holds
/// anything.
void createKeyFile(const QString &path)
{
    const QString temp = path + QStringLiteral(".yeni");
    // A leftover from an interrupted run would make the NewOnly open below fail.
    QFile::remove(temp);
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw ProtectionError(QStringLiteral("Mühür anahtarı yazılamadı"), long(file.error()));
    file.setPermissions(ownerOnly);
    const QByteArray key = randomBytes(keySize);
    // The flush brings out a write error while the file can still be thrown away, before it takes
    // the key's name.
    const bool written = file.write(key) == keySize && file.flush();
    file.close();
    if (!written) {
        QFile::remove(temp);
        throw ProtectionError(QStringLiteral("Mühür anahtarı yazılamadı"));
    }
    if (!QFile::rename(temp, path))
        QFile::remove(temp); // another process made the key first; that one is used
}
} // namespace

AesGcmDataProtector::AesGcmDataProtector(QByteArray sealingKey)
    : m_key(std::move(sealingKey))
{
    // OpenSSL gets a bare pointer without a length, so a shorter key would be read past its end.
    if (m_key.size() != keySize)
        throw std::invalid_argument("AES-256-GCM needs a 32-byte key");
}

AesGcmDataProtector::~AesGcmDataProtector()
{
    m_key.fill('\0');
}

std::shared_ptr<AesGcmDataProtector> AesGcmDataProtector::fromKeyFile(const QString &path)
{
    makePrivateFolder(QFileInfo(path).absolutePath());
    if (!QFileInfo::exists(path))
        createKeyFile(path);
    // Reads the file even right after creating it: if another process won the race, its key is the
    // one to use.
    return std::make_shared<AesGcmDataProtector>(readKeyFile(path));
}

QByteArray AesGcmDataProtector::protect(const QByteArray &data, const QByteArray &entropy) const
{
    // A fresh nonce for each call is essential, since repeating one under the same key breaks GCM.
    // It also makes equal data seal to different bytes.
    const QByteArray nonce = randomBytes(nonceSize);
    CipherContext ctx = newContext();
    QByteArray out = magic + nonce;
    out.resize(magic.size() + nonceSize + data.size() + tagSize);
    auto *cipher = reinterpret_cast<unsigned char *>(out.data()) + magic.size() + nonceSize;
    int len = 0;
    // The order is fixed: entropy first, with a null output because it is only authenticated, then
    // the data, and the tag after the final step. Ten bytes of data give 4 + 12 + 10 + 16 = 42.
    bool ok
        = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytesOf(m_key), bytesOf(nonce))
            == 1
        && EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytesOf(entropy), int(entropy.size())) == 1
        && EVP_EncryptUpdate(ctx.get(), cipher, &len, bytesOf(data), int(data.size())) == 1
        && EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagSize, cipher + data.size()) == 1;
    if (!ok)
        throw ProtectionError(QStringLiteral("Veri mühürlenemedi"));
    return out;
}

QByteArray AesGcmDataProtector::unprotect(const QByteArray &sealed, const QByteArray &entropy) const
{
    const int overhead = int(magic.size()) + nonceSize + tagSize;
    if (sealed.size() < overhead || !sealed.startsWith(magic))
        throw ProtectionError(QStringLiteral("Mühürlü veri tanınmadı"));
    const QByteArray nonce = sealed.mid(magic.size(), nonceSize);
    // In a 42-byte form the nonce is at 4 to 15, the ciphertext at 16 to 25 and the tag at 26 to
    // 41. Sealed empty data is exactly 32 bytes and passes the size check.
    const int cipherSize = int(sealed.size()) - overhead;
    const auto *cipher = bytesOf(sealed) + magic.size() + nonceSize;
    QByteArray tag = sealed.right(tagSize);
    QByteArray plain(cipherSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    CipherContext ctx = newContext();
    int len = 0;
    // The tag must be set before the final step, which compares it; another key, other entropy or
    // a changed byte fails there.
    const bool ok
        = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytesOf(m_key), bytesOf(nonce))
            == 1
        && EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytesOf(entropy), int(entropy.size())) == 1
        && EVP_DecryptUpdate(ctx.get(), out, &len, cipher, cipherSize) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx.get(), out + len, &len) == 1;
    if (!ok) {
        // The update has already written plaintext before the tag was checked, so it is wiped
        // rather than left in freed memory.
        plain.fill('\0');
        throw ProtectionError(QStringLiteral("Mühürlü veri açılamadı"));
    }
    return plain;
}

} // namespace kp
