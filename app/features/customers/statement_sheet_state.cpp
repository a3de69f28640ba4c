/*
 * Holds the selections of the statement sheet and turns them into statement options. The
 * remembered choices are loaded once, at construction; the setters change only the copy in memory
 * and signal it, and create() alone writes them back. The period and the picked range live only in
 * this object. Today is asked from the clock on each call, so the options follow the day on which
 * they are made.
 */
#include "features/customers/statement_sheet_state.h"

#include "core/clock.h"
#include "core/preferences.h"
#include "core/translation_service.h"

#include <algorithm>

namespace kp {

StatementSheetState::StatementSheetState(QObject *parent)
    : StatementSheetState(Preferences::instance(), Clock::system(), parent)
{ }

StatementSheetState::StatementSheetState(
    Preferences &preferences, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_clock(clock)
    , m_choices(StatementChoices::load(preferences))
{ }

QDate StatementSheetState::today() const
{
    return m_clock.now().toLocalTime().date();
}

QString StatementSheetState::rangeLabel() const
{
    return m_pick ? dayPickText(*m_pick) : translate(QStringLiteral("Tarih seç"));
}

QDate StatementSheetState::pickerFirst() const
{
    return m_pick ? m_pick->first : QDate(today().year(), today().month(), 1);
}

QDate StatementSheetState::pickerLast() const
{
    return m_pick ? m_pick->last : today();
}

void StatementSheetState::setShowProductLines(bool on)
{
    if (on == m_choices.showProductLines)
        return;
    m_choices.showProductLines = on;
    emit choicesChanged();
}

void StatementSheetState::setIncludeCashSales(bool on)
{
    if (on == m_choices.includeCashSales)
        return;
    m_choices.includeCashSales = on;
    emit choicesChanged();
}

void StatementSheetState::choosePeriod(int period)
{
    // Ozel is refused here because it needs a range; pickRange sets both together.
    if (period < Tumu || period > BuYil)
        return;
    // m_pick is kept, so the label and the picker still show the earlier range after another
    // period is chosen.
    m_period = StatementPeriod(period);
    emit periodChanged();
}

void StatementSheetState::pickRange(const QDate &first, const QDate &last)
{
    if (!first.isValid() || !last.isValid())
        return;
    auto clamp = [this](const QDate &d) { return std::clamp(d, earliestDay(), today()); };
    // Clamping keeps the order, so a is never after b. With today at 10 March 2025, picking 20
    // March and 5 March gives 5 to 10 March.
    const QDate a = clamp(std::min(first, last));
    const QDate b = clamp(std::max(first, last));
    m_pick = DayPick { a, b };
    m_period = StatementPeriod::ozel;
    emit periodChanged();
}

void StatementSheetState::chooseContent(int content)
{
    // The cast below relies on Content and EkstreIcerik listing their members in the same order.
    if (content < Hepsi || content > Odemeler || content == int(m_choices.content))
        return;
    m_choices.content = EkstreIcerik(content);
    emit choicesChanged();
}

StatementOptions StatementSheetState::options() const
{
    return statementOptionsFor(m_period, today(), m_pick, m_choices);
}

QVariantMap StatementSheetState::create()
{
    // The choices are remembered whatever the period; the switches keep their values while
    // hidden, and a payments-only statement passes them on as they are.
    m_choices.save(m_preferences);
    return options().toArgument();
}

} // namespace kp
