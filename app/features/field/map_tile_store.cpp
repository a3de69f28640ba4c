/*
 * Answers requests for map tiles from a disk cache and downloads the ones it lacks. tileUrl
 * returns at once, with a file URL or with nothing; in the second case fetch queues the tile and
 * pump starts requests up to the limit. When a reply ends, a good picture is stored and the
 * revision moves so that the view asks again, and pump runs once more. The "z/x/y" key links the
 * waiting list, the requests in flight and the failure times. None of this state is locked, so
 * calls belong on the store's own thread.
 */
#include "features/field/map_tile_store.h"

#include "core/language_change.h"
#include "core/preferences.h"
#include "core/translation_service.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJSEngine>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace kp {

namespace {

constexpr int kMaxInFlight = 6;
constexpr qint64 kMaxTileBytes = 1024 * 1024;
constexpr qint64 kRetryAfterMs = 30'000;

QString keyOf(int z, int x, int y)
{
    return QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y);
}

// The signature is tested first, so the decoder sees nothing but data that starts as PNG or JPEG;
// the full decode then catches a damaged rest. Empty bytes, which stand for a failed request, are
// refused at the signature.
bool isTileImage(const QByteArray &bytes)
{
    const bool png = bytes.startsWith("\x89PNG\r\n\x1a\n");
    const bool jpeg = bytes.startsWith("\xff\xd8\xff");
    if (!png && !jpeg)
        return false;
    QImage image;
    return image.loadFromData(bytes) && !image.isNull() && image.width() <= 1024
        && image.height() <= 1024;
}

} // namespace

QString MapTileStore::defaultAddress()
{
    return QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
}

QString MapTileStore::addressKey()
{
    return QStringLiteral("map_tile_address");
}

QByteArray MapTileStore::userAgent()
{
    return QByteArrayLiteral("KalvorenPlus-TileMapView (com.kalvoren.plus)");
}

MapTileStore::MapTileStore(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
    m_network->setProxy(QNetworkProxy::NoProxy);
    followLanguage(this);
}

MapTileStore::~MapTileStore() = default;

MapTileStore &MapTileStore::instance()
{
    // The static is initialised once even if threads race for it. The first caller may be on a
    // worker thread, so the store and its child network manager move to the application's thread,
    // where replies are then handled.
    static MapTileStore *store = [] {
        auto *s = new MapTileStore();
        if (auto *app = QCoreApplication::instance())
            s->moveToThread(app->thread());
        return s;
    }();
    return *store;
}

MapTileStore *MapTileStore::create(QQmlEngine *, QJSEngine *)
{
    MapTileStore *store = &instance();
    // The QML engine must not delete an object that C++ code shares through instance().
    QJSEngine::setObjectOwnership(store, QJSEngine::CppOwnership);
    return store;
}

QString MapTileStore::attribution() const
{
    return QStringLiteral("© ") + translate(QStringLiteral("OpenStreetMap katkıcıları"));
}

QString MapTileStore::address() const
{
    const QString set = Preferences::instance().value(addressKey()).toString().trimmed();
    return set.isEmpty() ? defaultAddress() : set;
}

void MapTileStore::setCacheFolder(const QString &folder)
{
    // Another place to keep tiles: every tile is asked for anew, the failed ones too.
    m_cacheFolder = folder;
    m_failedAt.clear();
    setFailing(false);
    ++m_revision;
    emit revisionChanged();
}

QString MapTileStore::cacheFolder() const
{
    if (!m_cacheFolder.isEmpty())
        return m_cacheFolder;
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/map_tiles");
}

QString MapTileStore::tilePath(int z, int x, int y) const
{
    // Tiles of different servers never mix: each address has a folder of its own.
    const QByteArray server
        = QCryptographicHash::hash(address().toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    // The key's slashes make folders of z and x, so tile 3/4/2 ends in "3/4/2.tile". The suffix is
    // the same for PNG and JPEG.
    return cacheFolder() + QLatin1Char('/') + QString::fromLatin1(server) + QLatin1Char('/')
        + keyOf(z, x, y) + QStringLiteral(".tile");
}

QString MapTileStore::tileUrl(int z, int x, int y)
{
    // The zoom is tested before the shifts, which would be undefined for a negative z. At zoom 2
    // the grid is 4 by 4, so x and y run from 0 to 3.
    if (z < 0 || z > 19 || x < 0 || y < 0 || x >= (1 << z) || y >= (1 << z))
        return {};
    const QString path = tilePath(z, x, y);
    if (QFileInfo::exists(path))
        return QUrl::fromLocalFile(path).toString();
    fetch(z, x, y);
    return {};
}

void MapTileStore::fetch(int z, int x, int y)
{
    const QString key = keyOf(z, x, y);
    // The view asks for the same tile again on each revision; one request per key is enough.
    if (m_inFlight.contains(key) || m_waiting.contains(key))
        return;
    const auto failed = m_failedAt.constFind(key);
    // A tile that failed less than 30 seconds ago is dropped, not queued. No timer brings it back:
    // the next tileUrl call after that time does.
    if (failed != m_failedAt.cend()
        && QDateTime::currentMSecsSinceEpoch() - *failed < kRetryAfterMs)
        return;
    m_waiting.append(key);
    pump();
}

void MapTileStore::pump()
{
    while (m_inFlight.size() < kMaxInFlight && !m_waiting.isEmpty()) {
        const QString key = m_waiting.takeLast(); // the newest view's tiles first
        const QStringList parts = key.split(QLatin1Char('/'));
        QString address = this->address();
        address.replace(QStringLiteral("{z}"), parts[0])
            .replace(QStringLiteral("{x}"), parts[1])
            .replace(QStringLiteral("{y}"), parts[2]);
        const QUrl url(address);
        const QString scheme = url.scheme();
        // With an unusable address the key fails without taking a slot, and the loop goes on until
        // the waiting list is empty.
        if (!url.isValid() || (scheme != u"https" && scheme != u"http")) {
            m_failedAt.insert(key, QDateTime::currentMSecsSinceEpoch());
            setFailing(true);
            continue;
        }
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
        request.setTransferTimeout(15'000);
        // The path is fixed when the request is sent, so a reply that arrives after the address
        // has changed still lands in the folder of the server it came from.
        const QString path = tilePath(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
        m_inFlight.insert(key);
        ++m_sent;
        QNetworkReply *reply = m_network->get(request);
        // Stops an oversized body while it is still arriving. The abort ends the reply with an
        // error, so the finished handler below still frees the slot and notes the failure.
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            if (received > kMaxTileBytes)
                reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, key, path] {
            reply->deleteLater();
            m_inFlight.remove(key);
            // One byte more than allowed is read, so that an oversized body shows as too long
            // instead of being cut to a size that passes.
            const QByteArray bytes = reply->error() == QNetworkReply::NoError
                ? reply->read(kMaxTileBytes + 1)
                : QByteArray();
            bool stored = false;
            if (bytes.size() <= kMaxTileBytes && isTileImage(bytes)) {
                QDir().mkpath(QFileInfo(path).absolutePath());
                // The file takes its final name at commit, so tileUrl cannot find a half-written
                // tile.
                QSaveFile file(path);
                stored = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
                    && file.commit();
            }
            if (stored) {
                // The file is in place and the failure forgotten before the signal, because its
                // receivers may call tileUrl straight away.
                m_failedAt.remove(key);
                setFailing(false);
                ++m_revision;
                emit revisionChanged();
            } else {
                m_failedAt.insert(key, QDateTime::currentMSecsSinceEpoch());
                setFailing(true);
            }
            // Refills the slot this reply has freed, after success and failure alike; otherwise
            // waiting tiles would stay until the next fetch.
            pump();
        });
    }
}

void MapTileStore::setFailing(bool failing)
{
    // A row of failures raises the signal once, not once per tile.
    if (m_failing == failing)
        return;
    m_failing = failing;
    emit failingChanged();
}

} // namespace kp
