/*
 * Keeps the state of the single snack bar that QML shows and times its disappearance. The show
 * methods all end in present(), which replaces the message, restarts the timer and emits the
 * signals; the timer or a caller then ends in dismiss(). The free functions at the end forward to
 * the process-wide instance.
 */
#include "ui/snack_bars.h"

#include "core/clock.h"
#include "core/language_change.h"
#include "core/translation_service.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace kp {

SnackBars::SnackBars(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
    followLanguageSwitch();
}

void SnackBars::followLanguageSwitch()
{
    connect(&LanguageChange::instance(), &LanguageChange::changed, this, [this] {
        // A message given as plain text has no key and stays as it is when the language changes.
        if (m_key.isEmpty())
            return;
        const QString now = translate(m_key, m_arguments);
        if (now == m_message)
            return;
        m_message = now;
        emit messageChanged();
    });
}

SnackBars::~SnackBars()
{
    if (m_timer)
        m_clock.cancel(*m_timer);
}

SnackBars &SnackBars::instance()
{
    // Built on first use and never deleted. That first call may come from a worker thread, so the
    // object is moved to the application's thread, where its connected slots then run.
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
    // Without this the QML engine would own the singleton and delete it with itself, while C++
    // callers still use it.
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

void SnackBars::showTranslatedFor(
    const QString &key, const QVariantList &arguments, qint64 durationMs)
{
    // present() clears the key and arguments, so they are stored after it; set earlier, they would
    // be lost and the message would not follow the language.
    present(translate(key, arguments), Default, QColor(), durationMs);
    m_key = key;
    m_arguments = arguments;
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
    // A timer left running would hide the new bar early: a 3 s bar replaced after 2 s by another
    // would take it away at 3 s instead of 5 s.
    if (m_timer)
        m_clock.cancel(*m_timer);
    m_message = message;
    m_key.clear();
    m_arguments.clear();
    m_kind = kind;
    m_customColor = color;
    const bool wasVisible = std::exchange(m_visible, true);
    ++m_serial;
    m_timer = m_clock.schedule(durationMs, [this] {
        // The timer has fired, so its id is dropped first and dismiss() does not try to cancel it.
        m_timer.reset();
        dismiss();
    });
    emit shown();
    emit messageChanged();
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

void showTranslatedSnackBarFor(const QString &key, const QVariantList &arguments, qint64 durationMs)
{
    SnackBars::instance().showTranslatedFor(key, arguments, durationMs);
}

void showGlobalSnackBar(const QString &message)
{
    SnackBars::instance().showFor(message, kGlobalSnackBarMs);
}

} // namespace kp
