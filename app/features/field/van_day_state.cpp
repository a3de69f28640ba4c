/*
 * Reads the open van day with its stock and runs the writes that change it. Each action follows
 * one path: a public method checks its guards, sets m_busy and starts a coroutine, which awaits
 * the repository, checks that this object still lives, clears m_busy and then shows the error or
 * signals the view. After a successful write the state is read again rather than adjusted by hand.
 * Readings do not use m_busy; they may overlap, and m_generation decides which one counts.
 */
#include "features/field/van_day_state.h"

#include "core/background_task.h"
#include "core/translation_service.h"
#include "features/field/van_count_form.h"
#include "features/field/van_day_texts.h"
#include "features/field/van_load_form.h"
#include "features/orders/order_texts.h"

#include <QPointer>

#include <cmath>

namespace kp {

namespace {

// Only the fallback is translated here; a failure's own message is shown as it came.
QString messageOr(const AppException &failure, const QString &fallback)
{
    return failure.message().isEmpty() ? translate(fallback) : failure.message();
}

} // namespace

VanDayState::VanDayState(QObject *parent)
    : ScreenStateBase(parent)
    , m_vans(VanStockRepository::instance())
    , m_routes(RouteRepository::instance())
{ }

void VanDayState::setRepositories(
    std::shared_ptr<VanStockRepository> vans, std::shared_ptr<RouteRepository> routes)
{
    m_vans = std::move(vans);
    m_routes = std::move(routes);
}

QString VanDayState::vanUser() const
{
    const QString signedIn = session().signedInUserId();
    return signedIn.isEmpty() ? session().businessOwnerId() : signedIn;
}

QString VanDayState::openedText() const
{
    if (!m_day)
        return {};
    return translate(
        QStringLiteral("Gün açık — {0}"), { formatWeekdayDate(localDay(m_day->openedAt)) });
}

QString VanDayState::headerLine() const
{
    return vanHeaderLine(m_lines);
}

QVariantList VanDayState::rows() const
{
    QVariantList out;
    for (const VanStockLine &line : m_lines) {
        // Rounded to thousandths before the test against 0: 0.1 + 0.2 - 0.3 leaves a tiny positive
        // rest in doubles, which would otherwise show as in stock.
        const double remaining = std::round(line.remaining() * 1000) / 1000;
        out << QVariantMap { { QStringLiteral("key"), vanStockKey(line) },
            { QStringLiteral("productId"), line.productId.value_or(QString()) },
            { QStringLiteral("name"), line.productName }, { QStringLiteral("unit"), line.unit },
            { QStringLiteral("remaining"), remaining },
            { QStringLiteral("remainingText"), formatShareQuantity(remaining) },
            { QStringLiteral("inStock"), remaining > 0 },
            { QStringLiteral("detail"), vanLineDetail(line) },
            { QStringLiteral("expectedText"),
                translate(QStringLiteral("Olması gereken: {0} {1}"),
                    { formatShareQuantity(remaining), translate(line.unit) }) } };
    }
    return out;
}

QVariantList VanDayState::suggestions() const
{
    // A short-lived form does the conversion, so the maps have the shape the load sheet's own form
    // gives them.
    VanLoadForm shape;
    shape.setSuggestions(m_suggestions);
    return shape.suggestionMaps();
}

void VanDayState::setBusy(bool busy)
{
    m_busy = busy;
    emit stateChanged();
}

void VanDayState::start()
{
    reload();
    reloadOnTableChanges(
        { QStringLiteral("van_days"), QStringLiteral("van_movements") }, [this] { reload(); });
}

void VanDayState::reload()
{
    startInBackground(load(), QStringLiteral("⚠️ Araç stoğu okunamadı: "));
}

QCoro::Task<> VanDayState::load()
{
    QPointer<VanDayState> self(this);
    const QString business = session().businessId();
    if (business.isEmpty())
        co_return;
    // Numbers this reading. If reading 1 still waits when reading 2 starts, m_generation is 2 and
    // reading 1 drops its result below, even when it ends last.
    const quint64 generation = ++m_generation;
    m_loading = true;
    emit stateChanged();
    QString reason;
    // The results are gathered in locals and reach the members together at the end, so the view
    // never sees a new day with the old lines.
    std::optional<db::VanDay> day;
    QVector<VanStockLine> lines;
    try {
        auto dayTask = m_vans->getOpenVanDay(business, vanUser());
        const auto found = co_await dayTask;
        if (!self)
            co_return;
        // A successful answer without a day is not an error: the day and the lines end up empty
        // and loadError stays empty too.
        if (found.isFailure()) {
            reason = messageOr(found.failure(), QStringLiteral("Araç günü okunamadı"));
        } else if (found.value()) {
            day = found.value();
            auto stockTask = m_vans->vanStock(day->id);
            const auto stock = co_await stockTask;
            if (!self)
                co_return;
            // A failed stock read shows an empty van, as the day is still open.
            if (stock.isSuccess())
                lines = stock.value();
            else
                reason = messageOr(stock.failure(), QStringLiteral("Araç stoğu okunamadı"));
        }
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
        if (reason.isEmpty())
            reason = translate(QStringLiteral("Araç günü okunamadı"));
    }
    // An outdated reading leaves m_loading set, as the newer one is still to clear it.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    m_day = day;
    m_lines = lines;
    m_loadError = reason;
    emit stateChanged();
    if (!reason.isEmpty())
        showError(reason);
}

void VanDayState::openDay()
{
    if (m_busy || session().businessId().isEmpty())
        return;
    // Set before the coroutine starts, so a second tap is refused from here on.
    setBusy(true);
    startInBackground(open(), QStringLiteral("⚠️ Araç günü açılamadı: "));
}

QCoro::Task<> VanDayState::open()
{
    QPointer<VanDayState> self(this);
    // Starts as a failure, so only an answer from the repository can make it a success.
    Result<QString> opened = Failure(AppFailure(QString()));
    try {
        auto task = m_vans->openVanDay(session().businessId(), vanUser());
        opened = co_await task;
    } catch (const std::exception &e) {
        // An exception becomes a failure so that the code below still runs; if it escaped, m_busy
        // would stay set and block every later write.
        opened = Failure(AppFailure(QString::fromUtf8(e.what())));
    }
    if (!self)
        co_return;
    setBusy(false);
    if (opened.isFailure()) {
        showError(messageOr(opened.failure(), QStringLiteral("Gün başlatılamadı")));
        co_return;
    }
    reload();
}

void VanDayState::requestLoad(bool isReturn)
{
    if (m_busy || session().businessId().isEmpty())
        return;
    setBusy(true);
    startInBackground(
        prepareLoad(isReturn), QStringLiteral("⚠️ Yükleme önerisi okunamadı: "));
}

QCoro::Task<> VanDayState::prepareLoad(bool isReturn)
{
    QPointer<VanDayState> self(this);
    QVector<LoadSuggestion> suggestions;
    if (!isReturn) {
        try {
            // The date is taken in local time: at 00:30 in a zone three hours ahead of UTC, the
            // UTC date is still the day before.
            auto task = m_routes->loadSuggestion(
                session().businessId(), session().clock().now().toLocalTime().date(), vanUser());
            const auto found = co_await task;
            if (found.isSuccess())
                suggestions = found.value();
        } catch (const std::exception &) {
            // Without a suggestion the sheet opens empty.
        }
    }
    if (!self)
        co_return;
    // Set before setBusy(), whose stateChanged makes the view read the suggestions, and before the
    // sheet is asked for. A return stores an empty list, so the last load's suggestion does not
    // linger.
    m_suggestions = suggestions;
    setBusy(false);
    emit loadSheetRequested(isReturn ? translate(QStringLiteral("İade / Fire"))
                                     : translate(QStringLiteral("Araca Yükle")),
        isReturn);
}

void VanDayState::saveLoad(VanLoadForm *form)
{
    // A form still looking up a barcode is refused, because that code's product is not among its
    // lines yet.
    if (!form || m_busy || form->looking() || form == m_writtenForm
        || session().businessId().isEmpty())
        return;
    const std::optional<VanLoadResult> result = form->collect();
    if (!result)
        return;
    if (result->lines.isEmpty()) {
        // Nothing typed: the sheet closes without a write.
        emit loadSaved();
        return;
    }
    setBusy(true);
    startInBackground(writeLoad(form, form->isReturn(), result->damaged, result->lines),
        QStringLiteral("⚠️ Araç stoğu yazılamadı: "));
}

// The lines come by value because the coroutine can outlive saveLoad(), whose local result they
// are from. The form may be destroyed during the write; it is only remembered here, never called.
QCoro::Task<> VanDayState::writeLoad(
    QPointer<QObject> form, bool isReturn, bool damaged, QVector<VanLoadLine> lines)
{
    QPointer<VanDayState> self(this);
    Result<> written = Success();
    try {
        if (isReturn) {
            auto task = m_vans->returnOrAdjust(session().businessId(), damaged, lines, vanUser());
            written = co_await task;
        } else {
            auto task = m_vans->loadVan(session().businessId(), lines, vanUser());
            written = co_await task;
        }
    } catch (const std::exception &e) {
        written = Failure(AppFailure(QString::fromUtf8(e.what())));
    }
    if (!self)
        co_return;
    setBusy(false);
    if (written.isFailure()) {
        showError(messageOr(written.failure(), QStringLiteral("Kaydedilemedi")));
        co_return;
    }
    // Set before loadSaved, so a tap arriving while the sheet closes is already refused. A failed
    // write does not get here, and the same form can be saved again.
    m_writtenForm = form;
    emit loadSaved();
    reload();
}

void VanDayState::requestClose()
{
    // canClose() also asks for at least one stock line, so an open day with an empty van gets no
    // count sheet.
    if (!canClose() || session().businessId().isEmpty())
        return;
    emit countSheetRequested();
}

void VanDayState::closeDay(VanCountForm *form)
{
    if (!form || m_busy || form->looking() || form == m_writtenForm
        || session().businessId().isEmpty())
        return;
    // On bad input counts() has already put the error into the form's message. An empty map is a
    // valid answer and goes on to closing with no line counted.
    const std::optional<VanCounts> counts = form->counts();
    if (!counts)
        return;
    setBusy(true);
    startInBackground(close(form, *counts), QStringLiteral("⚠️ Gün kapatılamadı: "));
}

QCoro::Task<> VanDayState::close(QPointer<QObject> form, VanCounts counts)
{
    QPointer<VanDayState> self(this);
    Result<VanDayCloseResult> closed = Failure(AppFailure(QString()));
    try {
        auto task = m_vans->closeVanDay(session().businessId(), counts, vanUser());
        closed = co_await task;
    } catch (const std::exception &e) {
        closed = Failure(AppFailure(QString::fromUtf8(e.what())));
    }
    if (!self)
        co_return;
    setBusy(false);
    if (closed.isFailure()) {
        showError(messageOr(closed.failure(), QStringLiteral("Gün kapatılamadı")));
        co_return;
    }
    m_writtenForm = form;
    const VanDayCloseResult result = closed.value();
    QVariantList differences;
    // The same test as in countDifferenceText() picks the word, so flag and text agree: 8 counted
    // of 10 expected gives excess false and "eksik".
    for (const CountDifference &d : result.differences)
        differences << QVariantMap { { QStringLiteral("text"), countDifferenceText(d) },
            { QStringLiteral("excess"), d.counted - d.expected >= 0 } };
    QStringList said;
    if (result.agreed())
        said << translate(QStringLiteral("Araçta olması gereken mal ile sayılan aynı."));
    // Only a day loaded from the shop gives goods back; an older day says nothing of it.
    if (!result.backToShop.isEmpty() || result.loadedFromShop)
        said << backToShopText(result.backToShop);
    // The signal carries the whole result, since no member keeps it and the reload that follows
    // replaces the day and its lines.
    emit dayClosed(result.agreed() ? translate(QStringLiteral("Sayım tuttu"))
                                   : translate(QStringLiteral("Sayım farkı var")),
        said.join(QLatin1Char('\n')), differences);
    reload();
}

} // namespace kp
