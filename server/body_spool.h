#pragma once

// A request body received into a file of the gateway's own instead of memory, so that large
// bodies still arriving cost a few pages of the event loop's buffer each, not their size.
//
// The file has no name from its first moment on (it is made unnamed where the system allows
// it, or named and removed at once): nobody else can open it, nothing of it is left on the
// disk once its last handle closes, also when the gateway dies. Once the body has come whole
// the file is mapped read-only and its bytes are handed to the route as a view.

#include <QByteArray>
#include <QString>

#include <memory>

namespace kpb {

class SpooledBody
{
public:
    /// Why a spool could not be made or written: the disk (or the gateway's file-size limit)
    /// is full, or the process has no file or mapping left for it.
    enum class Failure { none, diskFull, noHandles };

    /// A new, empty file in folder, or null with failure set.
    static std::shared_ptr<SpooledBody> create(const QString &folder, Failure *failure);

    ~SpooledBody();
    SpooledBody(const SpooledBody &) = delete;
    SpooledBody &operator=(const SpooledBody &) = delete;

    /// Appends bytes; false with failure set when they could not all be written (nothing
    /// further is then written).
    bool append(const char *data, qint64 size, Failure *failure);
    qint64 size() const { return m_size; }

    /// The bytes written so far as a view into a read-only mapping of the file, valid while
    /// this object lives; empty for an empty file. Maps once, on the first call.
    QByteArray bytes(Failure *failure);

    /// Makes folder (mode 0700) if it is missing and removes what earlier runs may have left
    /// in it. False when it cannot be made or is not a folder of this user's own.
    static bool prepareFolder(const QString &folder, QString *error);

private:
    SpooledBody() = default;

    int m_fd = -1;
    qint64 m_size = 0;
    void *m_map = nullptr;
};

} // namespace kpb
