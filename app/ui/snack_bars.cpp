#include "ui/snack_bars.h"

#include "core/clock.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace kp {

SnackBars::SnackBars(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{ }

SnackBars::~SnackBars()
{
    if (m_timer)
        m_clock.cancel(*m_timer);
}

SnackBars &SnackBars::instance()
{
    static SnackBars *bars = [] {
        auto *b = new SnackBars(Clock::system());
        if (auto *app = QCoreApplication::instance())
            b->moveToThread(app->thread());
        return b;
    }();
    return *bars;
}

SnackBars *SnackBars::create(QQmlEngine *, QJSEngine *)
{
    SnackBars *bars = &instance();
    QJSEngine::setObjectOwnership(bars, QJSEngine::CppOwnership);
    return bars;
}

void SnackBars::show(const QString &message, bool isError, const QColor &background)
{
    if (isError)
        present(message, Error, QColor());
    else if (background.isValid())
        present(message, Custom, background);
    else
        present(message, Default, QColor());
}

void SnackBars::showError(const QString &message)
{
    present(message, Error, QColor());
}

void SnackBars::showSuccess(const QString &message)
{
    present(message, Success, QColor());
}

void SnackBars::showFor(const QString &message, qint64 durationMs, bool isError)
{
    present(message, isError ? Error : Default, QColor(), durationMs);
}

void SnackBars::dismiss()
{
    if (m_timer)
        m_clock.cancel(*std::exchange(m_timer, std::nullopt));
    if (!m_visible)
        return;
    m_visible = false;
    emit visibleChanged();
}

void SnackBars::present(const QString &message, Kind kind, const QColor &color, qint64 durationMs)
{
    if (m_timer)
        m_clock.cancel(*m_timer);
    m_message = message;
    m_kind = kind;
    m_customColor = color;
    const bool wasVisible = std::exchange(m_visible, true);
    ++m_serial;
    m_timer = m_clock.schedule(durationMs, [this] {
        m_timer.reset();
        dismiss();
    });
    emit shown();
    if (!wasVisible)
        emit visibleChanged();
}

void showSnackBar(const QString &message, bool isError, const QColor &background)
{
    SnackBars::instance().show(message, isError, background);
}

void showErrorSnackBar(const QString &message)
{
    SnackBars::instance().showError(message);
}

void showSuccessSnackBar(const QString &message)
{
    SnackBars::instance().showSuccess(message);
}

void showSnackBarFor(const QString &message, qint64 durationMs, bool isError)
{
    SnackBars::instance().showFor(message, durationMs, isError);
}

void showGlobalSnackBar(const QString &message)
{
    SnackBars::instance().showFor(message, kGlobalSnackBarMs);
}

} // namespace kp
