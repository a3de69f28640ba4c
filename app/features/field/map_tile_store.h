#pragma once

// The street map's raster tiles: fetched from the configured tile address (the public
// OpenStreetMap server unless the setting "map_tile_address" names another, such as a
// company's own tile server), each request carrying the map view's User-Agent, and kept in a
// disk cache so a map seen once opens again without the network. A tile is handed to QML as a
// local file; until it is there the view shows its light grey background.
//
//   Image { source: (MapTileStore.revision, MapTileStore.tileUrl(z, x, y)) }
//
// Only a well-formed PNG or JPEG of at most 1 MiB is stored; a failed tile is asked again no
// sooner than 30 seconds later, and at most six requests run at once, so a broken or slow
// server is never hammered.

#include <QDir>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QNetworkAccessManager;
class QQmlEngine;
class QJSEngine;

namespace kp {

class MapTileStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// Moves on every tile that arrived; tile URLs are read again.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    /// "OpenStreetMap katkıcıları", shown on every map.
    Q_PROPERTY(QString attribution READ attribution NOTIFY attributionChanged)
    /// The last tile asked for could not be had (no connection, a refusal, no picture) and no
    /// tile has arrived since: a map would otherwise stay a blank page without a word.
    Q_PROPERTY(bool failing READ failing NOTIFY failingChanged)

public:
    /// The tile address when no setting names one.
    static QString defaultAddress();
    /// The settings key of the tile address ("{z}", "{x}" and "{y}" are replaced).
    static QString addressKey();
    /// The User-Agent of every tile request: the map view's name and the app identifier.
    static QByteArray userAgent();

    explicit MapTileStore(QObject *parent = nullptr);
    ~MapTileStore() override;
    static MapTileStore &instance();
    static MapTileStore *create(QQmlEngine *, QJSEngine *);

    int revision() const { return m_revision; }
    bool failing() const { return m_failing; }
    QString attribution() const;

    /// The tile's local file URL when it is cached; otherwise empty, and the tile is asked for
    /// (once at a time). Tiles outside the zoom's grid are empty for ever.
    Q_INVOKABLE QString tileUrl(int z, int x, int y);

    /// The address tiles come from now (the setting, else the default).
    QString address() const;
    /// Where the tiles are kept; the user's cache folder unless set (tests).
    void setCacheFolder(const QString &folder);
    QString cacheFolder() const;
    /// Requests sent so far (tests).
    int requestsSent() const { return m_sent; }

Q_SIGNALS:
    void revisionChanged();
    void attributionChanged();
    void failingChanged();

private:
    QString tilePath(int z, int x, int y) const;
    void fetch(int z, int x, int y);
    void pump();
    void setFailing(bool failing);

    QNetworkAccessManager *m_network;
    QString m_cacheFolder;
    QSet<QString> m_inFlight;
    QList<QString> m_waiting;
    QHash<QString, qint64> m_failedAt;
    int m_revision = 0;
    bool m_failing = false;
    int m_sent = 0;
};

} // namespace kp
