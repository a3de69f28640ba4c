#pragma once

// File storage under /storage/v1: the public buckets "business_logos" and "products".
//
//   POST   /storage/v1/object/<bucket>/<name>         upload (x-upsert: true replaces)
//   PUT    /storage/v1/object/<bucket>/<name>         replace
//   GET    /storage/v1/object/public/<bucket>/<name>  the public address (no token needed)
//   GET    /storage/v1/object/<bucket>/<name>         the same with a token
//   DELETE /storage/v1/object/<bucket>/<name>         remove
//   DELETE /storage/v1/object/<bucket>                remove {"prefixes": [names]}
//
// An upload body is the file itself, or a multipart form whose file part is the file. Files
// are images (jpg, jpeg, png, webp, heic, heif by name, declared type and content) of at most
// 5 MiB. An object's name is "<business id>/<file>", made of plain segments only, so a name can
// never reach outside its bucket's folder. Who may write is the database's rule
// (storage.objects' row rules); the bytes live in the storage folder, one file per object,
// written beside its place and renamed into it only after the database accepted the write.

#include "api_error.h"
#include "http_types.h"
#include "request_context.h"

#include <QString>

#include <optional>

namespace kpb {

class PgConnection;

class StorageApi
{
public:
    static constexpr qint64 maxObjectBytes = 5 * 1024 * 1024;

    /// folder: where buckets keep their files; empty turns storage off (503).
    explicit StorageApi(QString folder = {})
        : m_folder(std::move(folder))
    { }
    void setFolder(const QString &folder) { m_folder = folder; }

    static bool isStoragePath(const QString &path);
    /// Whether the request reads a public object, which needs no token.
    static bool isPublicRead(const HttpRequest &request);
    /// The storage side's 401 in its own error shape.
    static HttpReply unauthorized(const QString &message);

    /// Answers one storage request; runs on a worker thread with its own connection.
    HttpReply handle(
        PgConnection &connection, const RequestContext &context, const HttpRequest &request) const;

    /// Whether an object name is acceptable: segments of letters, digits, '.', '_' and '-',
    /// none empty, none starting with a dot, at most 512 characters in all.
    static bool isValidObjectName(const QString &name);
    /// The image type of a name's extension ("image/png"), or empty when it is no image.
    static QString imageTypeOfName(const QString &name);
    /// The image type the content's first bytes show, or empty.
    static QString imageTypeOfContent(const QByteArray &content);

private:
    HttpReply upload(PgConnection &c, const RequestContext &context, const HttpRequest &request,
        const QString &bucket, const QString &name, bool replace) const;
    /// An object's details (size, type, dates), as far as the caller may read the object.
    HttpReply details(PgConnection &c, const RequestContext &context, const QString &bucket,
        const QString &name) const;
    HttpReply download(PgConnection &c, const RequestContext &context, const HttpRequest &request,
        const QString &bucket, const QString &name) const;
    HttpReply remove(PgConnection &c, const RequestContext &context, const QString &bucket,
        const QStringList &names) const;
    QString filePath(const QString &bucket, const QString &name) const;

    QString m_folder;
};

} // namespace kpb
