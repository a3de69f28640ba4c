/*
 * Drives one photo from choice to finished reading. A picked file is compressed off the UI thread,
 * offered for cropping and kept as the current photo; startReading then fetches the business's
 * catalogue and has the shared provider read the photo. Results leave as signals, which the view
 * turns into dialogs and routes, while mode, sector and records stay on the provider. Both
 * coroutines look again whether this object still exists after a wait, because the screen may
 * close meanwhile.
 */
#include "features/smart_entry/photo_capture_state.h"

#include "core/language_change.h"
#include "core/log.h"
#include "core/platform.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/business/business_sectors.h"
#include "features/business/business_service.h"
#include "features/smart_entry/smart_reading_provider.h"

#include <QHash>
#include <QUrl>

#include <qcoro/qcorofuture.h>

#include <exception>

namespace kp {

namespace {

struct SectorEntry
{
    const char *key;
    /// The label of a key that names no single sector of the shop's list; none: that
    /// sector's own label, so a shop's kind reads the same here as in its settings.
    const char *ownLabel;
};

// The order here is the order of the picker: sectorKeys and sectorLabels both walk this table, so
// the same index names the same sector in both lists.
constexpr SectorEntry sectors[] = {
    { "bakkal", nullptr },
    { "kasap", nullptr },
    { "manav", nullptr },
    { "nalburiye", nullptr },
    { "kirtasiye", nullptr },
    { "eczane", nullptr },
    { "elektronik", nullptr },
    { "giyim", nullptr },
    // Restaurants and cafés are two sectors of the shop's list and one way of reading.
    { "restoran", "Restoran / Kafe" },
    { "diger", "Diğer" },
};

/// The entry's label in the current language.
QString entryLabel(const SectorEntry &entry)
{
    // An own label wins; otherwise the label comes from the shop's sector list, and a key missing
    // there reads "Diğer" instead of failing.
    if (entry.ownLabel)
        return translate(QString::fromUtf8(entry.ownLabel));
    const std::optional<SectorDefaults> sector = sectorDefaults(QString::fromLatin1(entry.key));
    return translate(sector ? sector->label : QStringLiteral("Diğer"));
}

} // namespace

PhotoCaptureState::Collaborators PhotoCaptureState::defaultCollaborators()
{
    Collaborators c;
    // The service is asked at each call instead of once, so a business selected after this object
    // was made is the one used. The result is a reference, and callers test it before reading a
    // field.
    const auto business = []() -> const std::optional<db::Business> & {
        return StateHolders::instance().get<BusinessService>().currentBusiness();
    };
    c.businessId = [business]() -> std::optional<QString> {
        if (!business())
            return std::nullopt;
        return business()->id;
    };
    c.businessType = [business]() -> std::optional<QString> {
        if (!business())
            return std::nullopt;
        return business()->businessType;
    };
    c.catalogue = [](QString businessId) { return productCatalogForReading(businessId); };
    return c;
}

PhotoCaptureState::PhotoCaptureState(QObject *parent)
    : PhotoCaptureState(defaultCollaborators(), parent)
{ }

// m_provider is initialised from m_c, which works because m_c is declared first in the class.
// Swapping the two declarations would read m_c before it is constructed.
PhotoCaptureState::PhotoCaptureState(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
    , m_provider(
          m_c.provider ? m_c.provider : &StateHolders::instance().get<SmartReadingProvider>())
{
    // Title, band and switch follow the provider's mode, also when another screen changes it.
    connect(m_provider, &SmartReadingProvider::changed, this, &PhotoCaptureState::modeChanged);
    followLanguage(this);
}

QString PhotoCaptureState::photoUrl() const
{
    return m_photo.isEmpty() ? QString() : QUrl::fromLocalFile(m_photo).toString();
}

QString PhotoCaptureState::title() const
{
    return m_provider && m_provider->stockEntryMode()
        ? translate(QStringLiteral("Fatura/İrsaliye Tara"))
        : translate(QStringLiteral("Fotoğraftan Veresiye"));
}

QString PhotoCaptureState::bandText() const
{
    return m_provider && m_provider->stockEntryMode()
        ? translate(QStringLiteral("STOK GİRİŞİ TARAMA"))
        : translate(QStringLiteral("VERESİYE SATIŞI TARAMA"));
}

QString PhotoCaptureState::modeSwitchTip() const
{
    return m_provider && m_provider->stockEntryMode()
        ? translate(QStringLiteral("Veresiye Satışa Geç"))
        : translate(QStringLiteral("Stok Girişine Geç"));
}

QStringList PhotoCaptureState::sectorKeys()
{
    QStringList keys;
    for (const SectorEntry &s : sectors)
        keys.append(QString::fromLatin1(s.key));
    return keys;
}

QStringList PhotoCaptureState::sectorLabels()
{
    QStringList labels;
    for (const SectorEntry &s : sectors)
        labels.append(entryLabel(s));
    return labels;
}

bool PhotoCaptureState::cameraAvailable()
{
    return isMobilePlatform();
}

QString PhotoCaptureState::sectorLabel(const QString &key)
{
    for (const SectorEntry &s : sectors)
        if (key == QLatin1String(s.key))
            return entryLabel(s);
    // An unknown key is shown as it stands, so the caller still gets a text.
    return key;
}

QString PhotoCaptureState::sectorForBusinessType(const QString &businessType)
{
    static const QHash<QString, QString> byType {
        { QStringLiteral("retail"), QStringLiteral("bakkal") },
        { QStringLiteral("market"), QStringLiteral("bakkal") },
        { QStringLiteral("bakkal"), QStringLiteral("bakkal") },
        { QStringLiteral("kasap"), QStringLiteral("kasap") },
        { QStringLiteral("butcher"), QStringLiteral("kasap") },
        { QStringLiteral("manav"), QStringLiteral("manav") },
        { QStringLiteral("greengrocer"), QStringLiteral("manav") },
        { QStringLiteral("nalburiye"), QStringLiteral("nalburiye") },
        { QStringLiteral("hardware"), QStringLiteral("nalburiye") },
        // The key the shop's own sector list stores for a hardware store.
        { QStringLiteral("hirdavat"), QStringLiteral("nalburiye") },
        { QStringLiteral("kirtasiye"), QStringLiteral("kirtasiye") },
        { QStringLiteral("stationery"), QStringLiteral("kirtasiye") },
        { QStringLiteral("eczane"), QStringLiteral("eczane") },
        { QStringLiteral("pharmacy"), QStringLiteral("eczane") },
        { QStringLiteral("elektronik"), QStringLiteral("elektronik") },
        { QStringLiteral("electronics"), QStringLiteral("elektronik") },
        { QStringLiteral("giyim"), QStringLiteral("giyim") },
        { QStringLiteral("clothing"), QStringLiteral("giyim") },
        { QStringLiteral("restoran"), QStringLiteral("restoran") },
        { QStringLiteral("restaurant"), QStringLiteral("restoran") },
        { QStringLiteral("cafe"), QStringLiteral("restoran") },
    };
    // Lower-casing comes first and the whole word must match: "Market" gives "bakkal", while
    // "supermarket" is not in the table and gives "diger".
    return byType.value(businessType.toLower(), QStringLiteral("diger"));
}

void PhotoCaptureState::open(const QString &initialMode, const QVariant &imagePath)
{
    // Any other value leaves the provider's mode as it is; it does not switch back to sale mode.
    if (initialMode == QLatin1String("stockEntry"))
        m_provider->setReadingMode(OcrTransactionMode::stockEntry);
    if (m_c.businessType)
        if (const std::optional<QString> type = m_c.businessType())
            m_provider->setReadingSector(sectorForBusinessType(*type));
    // Mode and sector are applied at each call, but the route's photo is taken once. Without this
    // guard a repeated open would bring back a photo the user has since replaced or cleared.
    if (m_argumentsRead)
        return;
    m_argumentsRead = true;
    const QString path = imagePath.isNull() ? QString() : localPickedPath(imagePath);
    if (!path.isEmpty())
        setPhoto(path);
}

void PhotoCaptureState::switchMode()
{
    m_provider->setStockEntryMode(!m_provider->stockEntryMode());
}

void PhotoCaptureState::chooseSector(const QString &key)
{
    // Keys outside the table are ignored, so this path cannot put an unknown sector on the
    // provider.
    if (sectorKeys().contains(key))
        m_provider->setReadingSector(key);
}

void PhotoCaptureState::takePickedFile(const QVariant &file)
{
    const QString path = localPickedPath(file);
    // Both tests are needed: a choice that has text but yields no local path is not a closed
    // chooser, and goes on to the compression below.
    if (path.isEmpty() && file.toString().isEmpty())
        return; // the chooser was closed without a choice
    compressPicked(path);
}

QCoro::Task<void> PhotoCaptureState::compressPicked(QString path)
{
    // Guards the code after the wait, where this object may already be deleted. The path is a
    // by-value parameter, so it stays valid while the coroutine is suspended.
    QPointer<PhotoCaptureState> self(this);
    m_picking = true;
    Q_EMIT pickingChanged();
    CompressedPhoto photo;
    try {
        QFuture<CompressedPhoto> working = compressPhotoOnWorker(path, pickCompression);
        photo = co_await working;
    } catch (const std::exception &e) {
        // An exception becomes an ordinary error text, so the picking flag below is reset on
        // failure too and both kinds of failure share one message.
        photo.error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    m_picking = false;
    Q_EMIT pickingChanged();
    if (!photo.ok()) {
        logError(QStringLiteral("Fotoğraf seçilemedi: ") + photo.error);
        Q_EMIT errorShown(translate(QStringLiteral("Fotoğraf seçilemedi: {0}"), { photo.error }));
        co_return;
    }
    // The compressed file is not the current photo yet; it becomes that when the answer arrives
    // through usePhoto.
    Q_EMIT cropAsked(photo.path);
}

void PhotoCaptureState::usePhoto(const QString &path, bool crop)
{
    // The desktop has no crop editor: the answer "crop" keeps the whole photo.
    Q_UNUSED(crop);
    if (!path.isEmpty())
        setPhoto(path);
}

void PhotoCaptureState::clearPhoto()
{
    // The photo on show stays while its reading runs.
    if (m_processing)
        return;
    setPhoto(QString());
}

void PhotoCaptureState::startReading()
{
    runReading();
}

QCoro::Task<void> PhotoCaptureState::runReading()
{
    // The flag is set below before the first wait, so a second tap finds it true and starts
    // nothing.
    if (m_photo.isEmpty() || m_processing)
        co_return;
    QPointer<PhotoCaptureState> self(this);
    QPointer<SmartReadingProvider> provider = m_provider;
    // After cancelProgress a second reading can start while the first still runs. The first then
    // holds serial 1 and the counter stands at 2, so the end of the first leaves the dialog and
    // flags of the second alone.
    const quint64 serial = ++m_readingSerial;
    // A copy, because the current photo may change during the waits once the controls are usable
    // again.
    const QString photo = m_photo;
    setProcessing(true);

    // Stays empty without a business or a catalogue source; the reading goes ahead all the same.
    QList<ReadingCatalogueEntry> katalog;
    const std::optional<QString> businessId = m_c.businessId ? m_c.businessId() : std::nullopt;
    if (businessId && m_c.catalogue) {
        QCoro::Task<QList<ReadingCatalogueEntry>> fetching = m_c.catalogue(*businessId);
        katalog = co_await fetching;
    }
    if (!self || !provider)
        co_return;
    Q_EMIT progressOpened();

    std::optional<QString> thrown;
    try {
        QCoro::Task<void> reading = provider->readPhoto(photo, katalog);
        co_await reading;
    } catch (const std::exception &e) {
        // Kept for later instead of handled here: the checks below must first show that this
        // screen exists and that this reading is still its latest.
        thrown = QString::fromUtf8(e.what());
    }
    if (!self || !provider || serial != m_readingSerial)
        co_return; // the screen is gone, or a newer reading started here takes over
    // Closed before the outcome is announced, so the review or an error does not open beneath the
    // progress dialog. After a cancel the signal simply comes a second time.
    Q_EMIT progressClosed();
    if (thrown) {
        logError(QStringLiteral("Fotoğraf okuma başarısız: ") + *thrown);
        Q_EMIT errorShown(translate(QStringLiteral("İşlem başarısız: {0}"), { *thrown }));
    } else if (provider->isReviewing()) {
        // When the provider is neither reviewing nor failed, no outcome is announced and the
        // controls just become usable again.
        Q_EMIT reviewOpened();
    } else if (provider->hasFailed()) {
        Q_EMIT readingFailed();
    }
    setProcessing(false);
}

void PhotoCaptureState::cancelProgress()
{
    // The serial is left unchanged on purpose: raising it here would make runReading drop the
    // result of the reading that goes on.
    Q_EMIT progressClosed();
    setProcessing(false);
}

void PhotoCaptureState::enterManually()
{
    // The provider leaves its error state before the review is asked for, so the review does not
    // open on a failed reading.
    m_provider->leaveReadingError();
    Q_EMIT reviewOpened();
}

void PhotoCaptureState::closeError()
{
    m_provider->resetReading();
}

void PhotoCaptureState::setPhoto(const QString &path)
{
    // An unchanged path sends no signal, so the image is not loaded again for nothing.
    if (path == m_photo)
        return;
    m_photo = path;
    Q_EMIT photoChanged();
}

void PhotoCaptureState::setProcessing(bool processing)
{
    if (processing == m_processing)
        return;
    m_processing = processing;
    Q_EMIT processingChanged();
}

} // namespace kp
