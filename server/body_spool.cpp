/*
 * Creates, fills, maps and releases the file behind one request body, and readies the folder for
 * such files. A body goes from create through append, which keeps m_size equal to the bytes
 * written, to bytes, which maps that many. The order matters: the first bytes call fixes the
 * length of the mapping and the destructor unmaps m_size bytes, so appending ends before bytes is
 * called. System errors reach callers as a Failure value.
 */
#include "body_spool.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kpb {

namespace {

// Files left by a run that died between naming and removing one carry this prefix.
constexpr char namedPrefix[] = "body-";

SpooledBody::Failure failureOf(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return SpooledBody::Failure::diskFull;
    default:
        return SpooledBody::Failure::noHandles;
    }
}

} // namespace

std::shared_ptr<SpooledBody> SpooledBody::create(const QString &folder, Failure *failure)
{
    const QByteArray path = QFile::encodeName(folder);
    int fd = -1;
#if defined(O_TMPFILE)
    fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    // Running out of descriptors or disk space would fail the named attempt too, so only other
    // errors, such as an unsupported flag, lead to it.
    if (fd < 0 && errno != EMFILE && errno != ENFILE && errno != ENOSPC) {
        // A file system without unnamed files: a named one, removed at once.
        QByteArray name = path + '/' + namedPrefix + "XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.constData());
    }
    if (fd < 0) {
        *failure = failureOf(errno);
        return nullptr;
    }
    std::shared_ptr<SpooledBody> body(new SpooledBody);
    body->m_fd = fd;
    *failure = Failure::none;
    return body;
}

SpooledBody::~SpooledBody()
{
    if (m_map)
        ::munmap(m_map, size_t(m_size));
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SpooledBody::append(const char *data, qint64 size, Failure *failure)
{
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that stores nothing without an error counts as a full disk; otherwise the loop
        // would never end.
        if (n <= 0) {
            *failure = n < 0 ? failureOf(errno) : Failure::diskFull;
            return false;
        }
        data += n;
        size -= n;
        m_size += n;
    }
    return true;
}

QByteArray SpooledBody::bytes(Failure *failure)
{
    *failure = Failure::none;
    // mmap refuses a length of zero, so an empty body returns before it; failure stays none, which
    // tells this case from a failed mapping.
    if (m_size == 0)
        return {};
    if (!m_map) {
        void *map = ::mmap(nullptr, size_t(m_size), PROT_READ, MAP_PRIVATE, m_fd, 0);
        if (map == MAP_FAILED) {
            *failure = Failure::noHandles;
            return {};
        }
        // Read once from start to end.
        ::madvise(map, size_t(m_size), MADV_SEQUENTIAL);
        m_map = map;
    }
    return QByteArray::fromRawData(static_cast<const char *>(m_map), qsizetype(m_size));
}

bool SpooledBody::prepareFolder(const QString &folder, QString *error)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot create the body folder %1").arg(folder);
        return false;
    }
    struct stat st
    {
    };
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test even when it points to one of this user's folders.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        *error
            = QStringLiteral("the body folder %1 is not a folder of this user's own").arg(folder);
        return false;
    }
    if ((st.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        *error = QStringLiteral("cannot make the body folder %1 private").arg(folder);
        return false;
    }
    const QDir dir(folder);
    for (const QString &name : dir.entryList({ QLatin1String(namedPrefix) + QLatin1Char('*') },
             QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
    return true;
}

} // namespace kpb
