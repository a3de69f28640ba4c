#include "core/data_protector.h"

#include "core/aes_gcm_data_protector.h"
#include "core/dpapi_data_protector.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace kp {

namespace {
#ifndef Q_OS_WIN
/// Loads the user's sealing key on first use and keeps it; a failed load is retried later.
class UserKeyProtector : public DataProtector
{
public:
    QByteArray protect(const QByteArray &data, const QByteArray &entropy) const override
    {
        return sealer().protect(data, entropy);
    }
    QByteArray unprotect(const QByteArray &data, const QByteArray &entropy) const override
    {
        return sealer().unprotect(data, entropy);
    }

private:
    const AesGcmDataProtector &sealer() const
    {
        QMutexLocker lock(&m_mutex);
        if (!m_sealer) {
            // Kept in the configuration folder, apart from the data folder, so a copy of the
            // data folder alone does not carry what opens it.
            const QString folder
                = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
            if (folder.isEmpty())
                throw ProtectionError(QStringLiteral("Kullanıcı yapılandırma klasörü bulunamadı"));
            m_sealer = AesGcmDataProtector::fromKeyFile(
                QDir(folder).filePath(QStringLiteral("muhur.key")));
        }
        return *m_sealer;
    }

    mutable QMutex m_mutex;
    mutable std::shared_ptr<AesGcmDataProtector> m_sealer;
};
#endif
} // namespace

std::shared_ptr<DataProtector> DataProtector::platform()
{
#ifdef Q_OS_WIN
    return std::make_shared<DpapiDataProtector>();
#else
    static std::shared_ptr<DataProtector> protector = std::make_shared<UserKeyProtector>();
    return protector;
#endif
}

} // namespace kp
