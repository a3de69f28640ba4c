/*
 * Serves image objects over HTTP, with each object's details in a row of storage.objects and its
 * bytes in a file under the storage folder. handle takes the path apart, checks the bucket and
 * object names and passes the request to upload, download, details or remove. These go through
 * RestApi::runAsCaller, so the database decides as the caller before a file is replaced, read out
 * or deleted. Row and file are separate stores, which makes the order of the steps in upload and
 * remove matter. Errors are answered as JSON in one common form.
 */
#include "storage_api.h"

#include "pg.h"
#include "rest_api.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

namespace kpb {

namespace {

const QString kObjectPrefix = QStringLiteral("/storage/v1/object/");

// The body repeats the status as a string, "404" for example, beside a short error word and a
// readable message.
HttpReply storageError(int status, const QString &error, const QString &message)
{
    HttpReply r;
    r.status = status;
    r.body = QJsonDocument(
        QJsonObject { { QStringLiteral("statusCode"), QString::number(status) },
            { QStringLiteral("error"), error }, { QStringLiteral("message"), message } })
                 .toJson(QJsonDocument::Compact);
    return r;
}

// Translates an error of the database call. 23503 is a foreign key violation, answered as a
// missing bucket, and 23505 a unique violation, answered as an object that already exists. Other
// errors keep their status and message.
HttpReply storageError(const ApiError &e)
{
    if (e.code == QStringLiteral("23503"))
        return storageError(
            404, QStringLiteral("Bucket not found"), QStringLiteral("Bucket not found"));
    if (e.code == QStringLiteral("23505"))
        return storageError(
            409, QStringLiteral("Duplicate"), QStringLiteral("The resource already exists"));
    return storageError(e.status,
        e.status == 403 || e.status == 401 ? QStringLiteral("Unauthorized") : e.code, e.message);
}

// Meant for arrays and objects; another kind of value would come out as an empty object.
HttpReply json(int status, const QJsonValue &value)
{
    HttpReply r;
    r.status = status;
    r.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return r;
}

bool isValidBucket(const QString &bucket)
{
    // One to 63 characters without dots or slashes, so a bucket is a single folder name. "\z"
    // matches only at the very end, where "$" would also allow a trailing line break.
    static const QRegularExpression form(QStringLiteral("^[a-z][a-z0-9_]{0,62}\\z"));
    return form.match(bucket).hasMatch();
}

/// The media type without parameters, lower case; "image/jpg" is taken as "image/jpeg".
QString plainType(const QByteArray &contentType)
{
    // "Image/PNG; charset=x" gives image/png, and an empty header gives an empty type.
    QString t = QString::fromLatin1(contentType.split(';').value(0)).trimmed().toLower();
    if (t == QStringLiteral("image/jpg"))
        t = QStringLiteral("image/jpeg");
    return t;
}

/// A cache rule as stored and answered: "max-age=N" from "N" or "max-age=N"; anything else
/// (a header can carry line breaks or other rules) gives the default of one hour.
QString cacheRule(const QString &given)
{
    // "600" gives max-age=600. "no-cache" does not match and gives max-age=3600, and so does a
    // number of ten digits.
    static const QRegularExpression form(QStringLiteral("^(?:max-age=)?(\\d{1,9})\\z"));
    const auto m = form.match(given.trimmed());
    return QStringLiteral("max-age=%1").arg(m.hasMatch() ? m.captured(1) : QStringLiteral("3600"));
}

// What the client sent, not yet checked: contentType is only its claim, and cacheControl is raw
// until cacheRule has shaped it.
struct UploadBody
{
    QByteArray content {};
    QByteArray contentType {};
    QString cacheControl {};
};

/// The file of an upload: the body itself, or the file part of a multipart form (its
/// "cacheControl" field too). None for a form that cannot be read.
std::optional<UploadBody> readUploadBody(const HttpRequest &request)
{
    UploadBody out;
    const QByteArray type = request.header("content-type");
    // The request header is the starting value; a form field named cacheControl replaces it below.
    out.cacheControl = QString::fromLatin1(request.header("cache-control"));
    if (!type.trimmed().toLower().startsWith("multipart/form-data")) {
        out.content = request.body;
        out.contentType = type;
        return out;
    }
    // The first group takes a quoted boundary; the second takes a bare one, which ends at a
    // semicolon or white space.
    static const QRegularExpression boundaryForm(
        QStringLiteral("boundary=(?:\"([^\"]+)\"|([^;\\s]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = boundaryForm.match(QString::fromLatin1(type));
    if (!m.hasMatch())
        return std::nullopt;
    // In the body, each boundary stands behind two dashes that the header value does not include.
    const QByteArray boundary
        = "--" + (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toLatin1();
    const QByteArray &body = request.body;
    qsizetype at = body.indexOf(boundary);
    bool haveFile = false;
    // At the start of each turn, at points to a boundary. The turn reads the part behind it and
    // moves at to the next one; text before the first boundary is skipped.
    while (at >= 0) {
        qsizetype start = at + boundary.size();
        if (body.mid(start, 2) == "--")
            break; // the closing boundary
        if (body.mid(start, 2) != "\r\n")
            return std::nullopt;
        start += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", start);
        if (headersEnd < 0)
            return std::nullopt;
        // The line break before a boundary belongs to the boundary and not to the data, so it is
        // part of the search and the file keeps its exact bytes.
        const qsizetype next = body.indexOf("\r\n" + boundary, headersEnd + 4);
        if (next < 0)
            return std::nullopt;
        // Splitting at the line feed leaves a carriage return on each header, which the trimming
        // below removes.
        const QList<QByteArray> headers = body.mid(start, headersEnd - start).split('\n');
        const QByteArray data = body.mid(headersEnd + 4, next - headersEnd - 4);
        QByteArray name, partType;
        bool isFile = false;
        for (const QByteArray &raw : headers) {
            const QByteArray h = raw.trimmed();
            const QByteArray lower = h.toLower();
            if (lower.startsWith("content-disposition:")) {
                // The word boundary keeps this from matching the end of filename="...".
                static const QRegularExpression nameForm(QStringLiteral("\\bname=\"([^\"]*)\""));
                name = nameForm.match(QString::fromLatin1(h)).captured(1).toLatin1();
                isFile = lower.contains("filename=");
            } else if (lower.startsWith("content-type:")) {
                // 13 is the length of "content-type:". The value is cut from h and not from lower,
                // so it keeps its case.
                partType = h.mid(13).trimmed();
            }
        }
        // Tested first, so a field of this name is not taken for the file even if it carries a
        // content type.
        if (name == "cacheControl") {
            out.cacheControl = QString::fromLatin1(data);
        } else if (!haveFile && (isFile || !partType.isEmpty() || name.isEmpty())) {
            // Reached by the first part that has a file name, a content type or no field name.
            // Later files and plain text fields are passed over.
            out.content = data;
            out.contentType = partType;
            haveFile = true;
        }
        // next points to the line break, so the boundary starts two bytes further on.
        at = next + 2;
    }
    if (!haveFile)
        return std::nullopt;
    return out;
}

} // namespace

// Wider than what is served: handle answers storage paths outside its object prefix with a 404.
bool StorageApi::isStoragePath(const QString &path)
{
    return path.startsWith(QStringLiteral("/storage/v1/"));
}

// Judges only the method and the path. Whether the object may be read is still up to the query in
// download.
bool StorageApi::isPublicRead(const HttpRequest &request)
{
    return (request.method == "GET" || request.method == "HEAD")
        && request.path.startsWith(kObjectPrefix + QStringLiteral("public/"));
}

HttpReply StorageApi::unauthorized(const QString &message)
{
    return storageError(401, QStringLiteral("Unauthorized"), message);
}

bool StorageApi::isValidObjectName(const QString &name)
{
    // A segment cannot start with a dot, which rules out "." and "..", and cannot be empty, which
    // rules out doubled, leading and trailing slashes.
    static const QRegularExpression segment(
        QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,199}\\z"));
    if (name.isEmpty() || name.size() > 512)
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    // At least one folder is required: u1/a.png is accepted and a.png is not.
    if (parts.size() < 2 || parts.size() > 8)
        return false;
    for (const QString &p : parts)
        if (!segment.match(p).hasMatch())
            return false;
    return true;
}

QString StorageApi::imageTypeOfName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot must be in the last segment: v1.2/photo has a slash after its last dot and so has no
    // type.
    if (dot < 0 || name.indexOf(QLatin1Char('/'), dot) >= 0)
        return {};
    const QString ext = name.mid(dot + 1).toLower();
    if (ext == QStringLiteral("jpg") || ext == QStringLiteral("jpeg"))
        return QStringLiteral("image/jpeg");
    // For these the extension is itself the subtype, so heic gives image/heic.
    if (ext == QStringLiteral("png") || ext == QStringLiteral("webp")
        || ext == QStringLiteral("heic") || ext == QStringLiteral("heif"))
        return QStringLiteral("image/") + ext;
    return {};
}

// Judges by the leading bytes alone and gives an empty text for an unknown format, which upload
// refuses. The content is not decoded, so a damaged image with the right start still gets a type.
QString StorageApi::imageTypeOfContent(const QByteArray &c)
{
    if (c.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (c.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("image/png");
    // RIFF also holds other formats. Bytes 4 to 7 are a length, so the mark that tells them apart
    // starts at byte 8.
    if (c.size() >= 12 && c.startsWith("RIFF") && c.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    // HEIC and HEIF files are ISO media files: a "ftyp" box first, with a brand of the family.
    if (c.size() >= 12 && c.mid(4, 4) == "ftyp") {
        // Only the main brand, bytes 8 to 11, is compared; the compatible brands that may follow
        // are not read.
        const QByteArray brand = c.mid(8, 4);
        static const QList<QByteArray> heic { "heic", "heix", "heim", "heis", "hevc", "hevx" };
        static const QList<QByteArray> heif { "mif1", "msf1", "heif" };
        if (heic.contains(brand))
            return QStringLiteral("image/heic");
        if (heif.contains(brand))
            return QStringLiteral("image/heif");
    }
    return {};
}

QString StorageApi::filePath(const QString &bucket, const QString &name) const
{
    // Both paths are cleaned so that they can be compared as text. With the folder /data and the
    // bucket pics, the name ../pics2/x cleans to /data/pics2/x; the slash after the root in the
    // test below keeps that from passing as a path inside /data/pics.
    const QString root = QDir::cleanPath(m_folder + QLatin1Char('/') + bucket);
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + name);
    // Names are checked before they get here; this keeps any slip inside the bucket.
    if (!path.startsWith(root + QLatin1Char('/')))
        return {};
    return path;
}

// Strips the route words until bucket/name is left, checks both, and chooses the operation by
// method. The checks come before the calls because the names go on to form file paths.
HttpReply StorageApi::handle(
    PgConnection &c, const RequestContext &context, const HttpRequest &request) const
{
    if (m_folder.isEmpty())
        return storageError(503, QStringLiteral("storage_off"),
            QStringLiteral("this gateway was started without a storage folder"));
    if (!request.path.startsWith(kObjectPrefix))
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("no such route"));
    const QByteArray &method = request.method;
    QString rest = request.path.mid(kObjectPrefix.size());
    // "public/" is taken off for GET and HEAD only. With another method it stays in front and is
    // refused below as an unserved route.
    const bool publicRead = isPublicRead(request);
    if (publicRead)
        rest = rest.mid(QStringLiteral("public/").size());
    // "authenticated/<bucket>/<name>" is the token-bearing read of newer clients; the other
    // route words of the hosted API are not served here, and must not be taken for a bucket.
    static const QString authenticated = QStringLiteral("authenticated/");
    if (!publicRead && (method == "GET" || method == "HEAD") && rest.startsWith(authenticated))
        rest = rest.mid(authenticated.size());
    // "info/<bucket>/<name>": an object's details as the caller may read them.
    static const QString info = QStringLiteral("info/");
    const bool infoRead
        = !publicRead && (method == "GET" || method == "HEAD") && rest.startsWith(info);
    if (infoRead)
        rest = rest.mid(info.size());
    // A route word still in front at this point came with a form or method that is not served. It
    // follows that a bucket bearing one of these names cannot be reached.
    static const QStringList unservedRoutes { QStringLiteral("list"), QStringLiteral("sign"),
        QStringLiteral("info"), QStringLiteral("move"), QStringLiteral("copy"),
        QStringLiteral("upload"), QStringLiteral("authenticated"), QStringLiteral("public") };
    if (unservedRoutes.contains(rest.section(QLatin1Char('/'), 0, 0)))
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("no such route"));
    // pics/u1/a.png gives the bucket pics and the name u1/a.png. Without a slash the name is
    // empty, which only the DELETE of several objects accepts.
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString bucket = slash < 0 ? rest : rest.left(slash);
    const QString name = slash < 0 ? QString() : rest.mid(slash + 1);
    if (!isValidBucket(bucket))
        return storageError(
            404, QStringLiteral("Bucket not found"), QStringLiteral("Bucket not found"));

    // Removes several objects named in the body, as {"prefixes": ["u1/a.png"]}. Despite that key
    // the entries are whole names, matched exactly. One invalid entry refuses the request before
    // anything is removed, and a body that is not such JSON ends as an empty list.
    if (method == "DELETE" && name.isEmpty()) {
        const QJsonArray prefixes = QJsonDocument::fromJson(request.body)
                                        .object()
                                        .value(QStringLiteral("prefixes"))
                                        .toArray();
        QStringList names;
        for (const QJsonValue &v : prefixes) {
            // An entry that is not a string becomes an empty text and fails this check as well.
            if (!isValidObjectName(v.toString()))
                return storageError(400, QStringLiteral("InvalidKey"),
                    QStringLiteral("Invalid key: %1").arg(v.toString()));
            names.append(v.toString());
        }
        if (names.isEmpty())
            return storageError(400, QStringLiteral("InvalidRequest"),
                QStringLiteral("name the objects in \"prefixes\""));
        return remove(c, context, bucket, names);
    }
    if (!isValidObjectName(name))
        return storageError(
            400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: %1").arg(name));
    if (infoRead)
        return details(c, context, bucket, name);
    if (method == "GET" || method == "HEAD")
        return download(c, context, request, bucket, name);
    if (method == "POST" || method == "PUT") {
        // A POST without x-upsert: true must create the object; an existing one then gives a 409
        // by way of the unique violation.
        const bool replace
            = method == "PUT" || request.header("x-upsert").trimmed().toLower() == "true";
        return upload(c, context, request, bucket, name, replace);
    }
    if (method == "DELETE") {
        HttpReply r = remove(c, context, bucket, { name });
        // remove answers 200 with the list of what it removed. For a single object an empty list
        // becomes a 404, whether the object is missing or the caller may not remove it. The form
        // for several objects answers the empty list itself.
        if (r.status == 200 && QJsonDocument::fromJson(r.body).array().isEmpty())
            return storageError(
                404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
        return r;
    }
    return storageError(
        405, QStringLiteral("method_not_allowed"), QStringLiteral("method not allowed"));
}

// Checks the image, writes it to a temporary file, stores the row, and puts the file in place
// last. In this order a refused row leaves an earlier file untouched, and a disk that cannot take
// the bytes is noticed before the row is written.
HttpReply StorageApi::upload(PgConnection &c, const RequestContext &context,
    const HttpRequest &request, const QString &bucket, const QString &name, bool replace) const
{
    if (!context.isSignedIn())
        return storageError(401, QStringLiteral("Unauthorized"),
            QStringLiteral("uploads need a signed-in user's token"));
    // A rough limit before the form is parsed, with 64 KiB of room for its boundaries and headers.
    // The exact limit is applied to the file itself below.
    if (request.body.size() > maxObjectBytes + 64 * 1024)
        return storageError(413, QStringLiteral("Payload too large"),
            QStringLiteral("The object exceeded the maximum allowed size"));
    const auto body = readUploadBody(request);
    if (!body)
        return storageError(400, QStringLiteral("InvalidRequest"),
            QStringLiteral("the multipart form has no file"));
    if (body->content.isEmpty())
        return storageError(
            400, QStringLiteral("InvalidRequest"), QStringLiteral("the file is empty"));
    if (body->content.size() > maxObjectBytes)
        return storageError(413, QStringLiteral("Payload too large"),
            QStringLiteral("The object exceeded the maximum allowed size"));
    // The type by name is the one that is stored and later sent to readers. The declared type and
    // the content are only checked against it.
    const QString byName = imageTypeOfName(name);
    if (byName.isEmpty())
        return storageError(400, QStringLiteral("invalid_file_type"),
            QStringLiteral("only jpg, jpeg, png, webp, heic and heif images are accepted"));
    // An absent type or application/octet-stream makes no claim about the content, so the next
    // check lets it pass and the content decides.
    const QString declared = plainType(body->contentType);
    const QString byContent = imageTypeOfContent(body->content);
    // HEIC and HEIF share one container; either name fits either brand.
    auto same = [](const QString &a, const QString &b) {
        // Maps both types to one: photo.heic whose content has the brand mif1 is image/heif by
        // content and still fits.
        auto family = [](const QString &t) {
            return t == QStringLiteral("image/heif") ? QStringLiteral("image/heic") : t;
        };
        return family(a) == family(b);
    };
    if (!declared.isEmpty() && declared != QStringLiteral("application/octet-stream")
        && !same(declared, byName))
        return storageError(400, QStringLiteral("invalid_mime_type"),
            QStringLiteral("mime type %1 does not fit the name %2").arg(declared, name));
    if (byContent.isEmpty() || !same(byContent, byName))
        return storageError(400, QStringLiteral("invalid_mime_type"),
            QStringLiteral("the content is not a %1 image").arg(byName));

    const QString path = filePath(bucket, name);
    if (path.isEmpty())
        return storageError(
            400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: %1").arg(name));
    const QString folder = QFileInfo(path).absolutePath();
    // Must be asked before mkpath creates the folder, because the cleanup after a refused row
    // depends on the answer.
    const bool folderExisted = QDir(folder).exists();
    // QSaveFile writes beside the target and renames on commit, so a reader finds the old content
    // or the new, not a mixture. Opening needs the folder, hence mkpath stands first in the
    // condition.
    QSaveFile file(path);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly)
        || file.write(body->content) != body->content.size())
        return storageError(
            500, QStringLiteral("internal"), QStringLiteral("the file cannot be written"));

    // The same bytes give the same tag. The quotes belong to the syntax of the ETag header and are
    // stored with it, so download can send and compare the value as it is.
    const QByteArray etag
        = '"' + QCryptographicHash::hash(body->content, QCryptographicHash::Md5).toHex() + '"';
    // Both forms insert from a SELECT that gives a row only if the bucket exists, so an unknown
    // bucket returns no row. The replacing form also makes the uploader the owner and leaves
    // created_at alone.
    const QByteArray statement = replace
        ? "INSERT INTO storage.objects (bucket_id, name, owner, content_type, size, cache_control,"
          " etag) SELECT $1, $2, kp.uid(), $3, $4, $5, $6 WHERE EXISTS (SELECT 1 FROM "
          "storage.buckets"
          " WHERE id = $1) ON CONFLICT (bucket_id, name) DO UPDATE SET owner = EXCLUDED.owner,"
          " content_type = EXCLUDED.content_type, size = EXCLUDED.size,"
          " cache_control = EXCLUDED.cache_control, etag = EXCLUDED.etag, updated_at = now()"
          " RETURNING name"
        : "INSERT INTO storage.objects (bucket_id, name, owner, content_type, size, cache_control,"
          " etag) SELECT $1, $2, kp.uid(), $3, $4, $5, $6 WHERE EXISTS (SELECT 1 FROM "
          "storage.buckets"
          " WHERE id = $1) RETURNING name";
    ApiError error;
    // The list fills $1 to $6 in order: bucket, name, type, size, cache rule and tag. The owner is
    // not among them, because the database takes it from kp.uid().
    const auto stored = RestApi::runAsCaller(c, context, false, statement,
        { bucket.toUtf8(), name.toUtf8(), byName.toUtf8(), QByteArray::number(body->content.size()),
            cacheRule(body->cacheControl).toUtf8(), etag },
        &error);
    if (!stored) {
        // After cancelWriting, commit drops the temporary file and leaves the target as it was.
        // This must come before rmpath, which removes only empty folders.
        file.cancelWriting();
        file.commit();
        if (!folderExisted)
            QDir().rmpath(folder); // removes only the folders it made, and only while empty
        return storageError(error);
    }
    // "null" stands for a statement that returned no row, here because the bucket does not exist.
    // An object's name cannot be mistaken for it, since valid names contain a slash.
    if (*stored == "null") {
        file.cancelWriting();
        file.commit();
        if (!folderExisted)
            QDir().rmpath(folder);
        return storageError(
            404, QStringLiteral("Bucket not found"), QStringLiteral("Bucket not found"));
    }
    // The row has been accepted, so the new content now takes the place of any earlier file.
    if (!file.commit())
        return storageError(
            500, QStringLiteral("internal"), QStringLiteral("the file cannot be written"));
    // Id is the tag without its quotes. It follows the content and not the object, so equal files
    // under two names share it.
    return json(200,
        QJsonObject { { QStringLiteral("Key"), bucket + QLatin1Char('/') + name },
            { QStringLiteral("Id"), QString::fromLatin1(etag.mid(1, etag.size() - 2)) } });
}

// Asks for the row before opening the file. A row the caller may not see looks like a missing one,
// so both get the same 404.
HttpReply StorageApi::download(PgConnection &c, const RequestContext &context,
    const HttpRequest &request, const QString &bucket, const QString &name) const
{
    ApiError error;
    const auto meta = RestApi::runAsCaller(c, context, true,
        "SELECT json_build_object('content_type', content_type, 'cache_control', cache_control,"
        " 'etag', etag)::text FROM storage.objects WHERE bucket_id = $1 AND name = $2",
        { bucket.toUtf8(), name.toUtf8() }, &error);
    if (!meta)
        return storageError(error);
    const QJsonObject o = QJsonDocument::fromJson(*meta).object();
    QFile file(filePath(bucket, name));
    // Without a row the answer "null" parses to an empty object. The second test covers a row
    // whose file is not there.
    if (o.isEmpty() || !file.open(QIODevice::ReadOnly))
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
    const QByteArray etag = o.value(QStringLiteral("etag")).toString().toLatin1();
    HttpReply r;
    r.headers.append(qMakePair(QByteArray("ETag"), etag));
    r.headers.append(qMakePair(QByteArray("Cache-Control"),
        o.value(QStringLiteral("cache_control")).toString().toLatin1()));
    // Tells browsers to keep to the stored type instead of guessing one from the bytes.
    r.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    r.contentType = o.value(QStringLiteral("content_type")).toString().toLatin1();
    // The header is compared as one whole value, so a list of tags gets the full reply. The tag
    // and cache rule are already set at this point, because a 304 carries them too.
    if (!etag.isEmpty() && request.header("if-none-match") == etag) {
        r.status = 304;
        return r;
    }
    r.status = 200;
    // Reads the whole file into memory; the size limit in upload bounds what this takes.
    r.body = file.readAll();
    return r;
}

// Answers from the row alone, without looking at the file. The database builds the JSON, which is
// passed on unchanged.
HttpReply StorageApi::details(PgConnection &c, const RequestContext &context, const QString &bucket,
    const QString &name) const
{
    ApiError error;
    const auto found = RestApi::runAsCaller(c, context, true,
        "SELECT json_build_object('id', bucket_id || '/' || name, 'name', name,"
        " 'version', etag, 'bucket_id', bucket_id, 'size', size, 'content_type', content_type,"
        " 'cache_control', cache_control, 'etag', etag, 'metadata', json_build_object(),"
        " 'last_modified', updated_at, 'created_at', created_at)::text"
        " FROM storage.objects WHERE bucket_id = $1 AND name = $2",
        { bucket.toUtf8(), name.toUtf8() }, &error);
    if (!found)
        return storageError(error);
    if (*found == "null")
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
    HttpReply r;
    r.status = 200;
    r.body = *found;
    return r;
}

HttpReply StorageApi::remove(PgConnection &c, const RequestContext &context, const QString &bucket,
    const QStringList &names) const
{
    if (!context.isSignedIn())
        return storageError(401, QStringLiteral("Unauthorized"),
            QStringLiteral("removals need a signed-in user's token"));
    // The names travel as one JSON array in $2, so the statement stays the same for one name or
    // many. Aggregating no rows gives null, which coalesce turns into an empty list.
    ApiError error;
    // The row rules leave out objects the caller may not remove; only those removed here lose
    // their files.
    const auto removed = RestApi::runAsCaller(c, context, false,
        "WITH d AS (DELETE FROM storage.objects WHERE bucket_id = $1"
        " AND name IN (SELECT json_array_elements_text($2::json)) RETURNING name)"
        " SELECT coalesce(json_agg(json_build_object('bucket_id', $1::text, 'name', name)),"
        " '[]')::text FROM d",
        { bucket.toUtf8(),
            QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact) },
        &error);
    if (!removed)
        return storageError(error);
    const QJsonArray rows = QJsonDocument::fromJson(*removed).array();
    // The files go after the rows. One that cannot be deleted stays on disk, but download no
    // longer serves it because its row is gone.
    for (const QJsonValue &v : rows) {
        const QString path
            = filePath(bucket, v.toObject().value(QStringLiteral("name")).toString());
        if (!path.isEmpty())
            QFile::remove(path);
    }
    return json(200, rows);
}

} // namespace kpb
