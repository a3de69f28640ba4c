/*
 * Drives the sheet that gives a dealer a position. Two routes lead there, a text resolved to
 * coordinates and the phone's own reading, and both end in save(), which writes to the repository
 * and then asks the view to close. m_busy spans such a run from its first step to its outcome and
 * turns away a second one. The coroutines check their alive token after a wait before touching
 * members again, because the sheet can go away while a request runs. The map searches only open a
 * URL.
 */
#include "features/field/dealer_location_state.h"

#include "core/background_task.h"
#include "core/translation_service.h"
#include "features/field/dealer_location_links.h"
#include "ui/clipboard_service.h"
#include "ui/url_launcher.h"

#include <QUrl>

namespace kp {

namespace {

// With encode false the text goes in as it is, which keeps the comma of a coordinate pair literal.
// Names and addresses need the encoding, since an & or # in them would otherwise end the query
// value.
QString searchUrl(const QString &text, bool encode)
{
    return QStringLiteral("https://www.google.com/maps/search/?api=1&query=")
        + (encode ? QString::fromUtf8(QUrl::toPercentEncoding(text)) : text);
}

} // namespace

DealerLocationState::DealerLocationState(QObject *parent)
    : ScreenStateBase(parent)
    , m_repository(RouteRepository::instance())
{ }

void DealerLocationState::setRepository(std::shared_ptr<RouteRepository> repository)
{
    m_repository = std::move(repository);
}

void DealerLocationState::setCustomerId(const QString &v)
{
    if (m_customerId == v)
        return;
    m_customerId = v;
    emit dealerChanged();
}

void DealerLocationState::setDealerName(const QString &v)
{
    if (m_name == v)
        return;
    m_name = v;
    emit dealerChanged();
}

void DealerLocationState::setDealerAddress(const QString &v)
{
    if (m_address == v)
        return;
    m_address = v;
    emit dealerChanged();
}

QVariantList DealerLocationState::stored() const
{
    if (!m_stored)
        return {};
    return { m_stored->lat, m_stored->lng };
}

void DealerLocationState::setStored(const QVariantList &v)
{
    // Anything but two set entries, such as [] or [41.0, null], leaves point empty and so clears
    // the stored position. Comparing the optionals also covers none against none, so an unchanged
    // value sends no signal.
    std::optional<GeoPoint> point;
    if (v.size() == 2 && v[0].isValid() && v[1].isValid() && !v[0].isNull() && !v[1].isNull())
        point = GeoPoint { v[0].toDouble(), v[1].toDouble() };
    if (point == m_stored)
        return;
    m_stored = point;
    emit dealerChanged();
}

QString DealerLocationState::title() const
{
    return translate(QStringLiteral("{0} · konum"), { m_name });
}

QString DealerLocationState::subtitle() const
{
    return m_stored
        ? translate(QStringLiteral("Konum kayıtlı. Değiştirmek için bir yol seçin."))
        : translate(QStringLiteral("Konum kayıtlı değil. Rota sıralaması ve harita için gerekli."));
}

QString DealerLocationState::storedText() const
{
    if (!m_stored)
        return {};
    // Rounded for display only: 41.0082376 reads 41.00824, while m_stored keeps the full value.
    return QString::number(m_stored->lat, 'f', 5) + QStringLiteral(", ")
        + QString::number(m_stored->lng, 'f', 5);
}

void DealerLocationState::setBusy(bool v)
{
    if (m_busy == v)
        return;
    m_busy = v;
    emit busyChanged();
}

void DealerLocationState::searchOnMap()
{
    const QString address = m_address.trimmed();
    UrlLauncher::instance().open(
        searchUrl(address.isEmpty() ? m_name : m_name + QLatin1Char(' ') + address, true));
}

void DealerLocationState::showStoredOnMap()
{
    if (!m_stored)
        return;
    // Up to 12 significant digits, so the map gets a finer position than the five decimals shown
    // on the sheet.
    UrlLauncher::instance().open(searchUrl(QString::number(m_stored->lat, 'g', 12)
            + QLatin1Char(',') + QString::number(m_stored->lng, 'g', 12),
        false));
}

void DealerLocationState::pasteLink()
{
    if (m_busy)
        return;
    const QString text = ClipboardService::instance().text();
    // Coordinates copied as plain text count as well as a link. Whether the text yields a place is
    // found out only in the run that useText() starts.
    if (!findUrlInText(text) && !parseMapLinkCoordinates(text)) {
        emit askForLink();
        return;
    }
    useText(text);
}

void DealerLocationState::useText(const QString &text)
{
    if (m_busy)
        return;
    startInBackground(resolveAndSave(text), QStringLiteral("⚠️ Bayi konumu okunamadı: "));
}

QCoro::Task<> DealerLocationState::resolveAndSave(QString text)
{
    const std::weak_ptr<int> alive = this->alive();
    setBusy(true);
    const MapLinkResolver resolver(m_limits);
    QCoro::Task<std::optional<GeoPoint>> resolving = resolver.resolve(text);
    const std::optional<GeoPoint> point = co_await resolving;
    // The token is a weak pointer, so holding it across the wait doesn't keep the sheet alive.
    // Once it has expired, no member may be used.
    if (alive.expired())
        co_return;
    if (!point) {
        setBusy(false);
        showError(translate(QStringLiteral("Linkten konum okunamadı. Google Maps'te dükkana "
                                           "dokunup \"Paylaş → Bağlantıyı kopyala\" ile tekrar "
                                           "deneyin.")));
        co_return;
    }
    // Busy stays set here and save() clears it, which leaves no gap between resolving and saving
    // for another run to start in.
    QCoro::Task<> saving = save(*point);
    co_await saving;
}

void DealerLocationState::useCurrentPosition()
{
    if (!phonePositionAvailable() || m_busy)
        return;
    startInBackground(locateAndSave(), QStringLiteral("⚠️ Telefon konumu okunamadı: "));
}

QCoro::Task<> DealerLocationState::locateAndSave()
{
    const std::weak_ptr<int> alive = this->alive();
    setBusy(true);
    QCoro::Task<PositionResult> locating = currentPhonePosition(device());
    const PositionResult here = co_await locating;
    if (alive.expired())
        co_return;
    if (!here.position) {
        setBusy(false);
        showError(here.message.value_or(translate(QStringLiteral("Konum alınamadı"))));
        co_return;
    }
    QCoro::Task<> saving = save(*here.position);
    co_await saving;
}

QCoro::Task<> DealerLocationState::save(GeoPoint point)
{
    const std::weak_ptr<int> alive = this->alive();
    // The local shared pointer keeps this repository in existence until the request ends, even if
    // setRepository() swaps it meanwhile.
    std::shared_ptr<RouteRepository> repository = m_repository;
    QCoro::Task<Result<>> saving = repository->setCustomerLocation(
        session().businessId(), m_customerId, point.lat, point.lng);
    const Result<> saved = co_await saving;
    if (alive.expired())
        co_return;
    setBusy(false);
    if (saved.isFailure()) {
        const QString message = saved.failure().message();
        showError(message.isEmpty() ? translate(QStringLiteral("Konum kaydedilemedi")) : message);
        co_return;
    }
    // Only a confirmed save reaches m_stored, so after a failure the sheet still shows the
    // previous position.
    m_stored = point;
    emit dealerChanged();
    showSuccess(translate(QStringLiteral("{0} konumu kaydedildi"), { m_name }));
    emit closeRequested(true);
}

DevicePosition &DealerLocationState::device() const
{
    return m_device ? *m_device : DevicePosition::platform();
}

bool DealerLocationState::phonePositionAvailable() const
{
    return !device().isDesktop();
}

} // namespace kp
