#pragma once

// The statement's options sheet: the period (five chips, the fifth opening a range picker),
// what the statement lists (three segments) and the two switches, shown unless only payments
// are listed. The content and the switches are remembered for the next statement; the period
// starts on "Tümü" every time. "PDF Oluştur" answers the options in their route form.
//
//   StatementSheetState { id: choices }   onClicked: sheet.finish(choices.create())

#include "features/customers/statement_options.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace kp {

class Clock;
class Preferences;

class StatementSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The selected period chip (a Period).
    Q_PROPERTY(int period READ period NOTIFY periodChanged)
    /// The fifth chip's label: "Tarih seç" until a range was picked, then the range.
    Q_PROPERTY(QString rangeLabel READ rangeLabel NOTIFY periodChanged)
    /// The range picker's first range: the picked one, else this month up to today.
    /// (Days as local midnight, the form QML's dates take without a shift.)
    Q_PROPERTY(QDateTime pickerFirst READ pickerFirstTime NOTIFY periodChanged)
    Q_PROPERTY(QDateTime pickerLast READ pickerLastTime NOTIFY periodChanged)
    /// The picker's bounds: 1 January 2015 to today.
    Q_PROPERTY(QDateTime earliestDay READ earliestDayTime CONSTANT)
    Q_PROPERTY(QDateTime today READ todayTime NOTIFY periodChanged)
    /// The selected segment (a Content).
    Q_PROPERTY(int content READ content NOTIFY choicesChanged)
    Q_PROPERTY(
        bool showProductLines READ showProductLines WRITE setShowProductLines NOTIFY choicesChanged)
    Q_PROPERTY(
        bool includeCashSales READ includeCashSales WRITE setIncludeCashSales NOTIFY choicesChanged)
    /// The two switch rows show unless only payments are listed.
    Q_PROPERTY(bool switchesShown READ switchesShown NOTIFY choicesChanged)

public:
    enum Period { Tumu, BuAy, Son3Ay, BuYil, Ozel };
    Q_ENUM(Period)
    enum Content { Hepsi, Alinanlar, Odemeler };
    Q_ENUM(Content)

    /// Reads the remembered choices from the process-wide preferences and the system clock.
    explicit StatementSheetState(QObject *parent = nullptr);
    /// The preferences and clock given (tests).
    StatementSheetState(Preferences &preferences, const Clock &clock, QObject *parent = nullptr);

    int period() const { return int(m_period); }
    QString rangeLabel() const;
    QDate pickerFirst() const;
    QDate pickerLast() const;
    QDate earliestDay() const { return QDate(2015, 1, 1); }
    QDate today() const;
    int content() const { return int(m_choices.content); }
    bool showProductLines() const { return m_choices.showProductLines; }
    void setShowProductLines(bool on);
    bool includeCashSales() const { return m_choices.includeCashSales; }
    void setIncludeCashSales(bool on);
    bool switchesShown() const { return m_choices.content != EkstreIcerik::odemeler; }
    QDateTime pickerFirstTime() const { return midnight(pickerFirst()); }
    QDateTime pickerLastTime() const { return midnight(pickerLast()); }
    QDateTime earliestDayTime() const { return midnight(earliestDay()); }
    QDateTime todayTime() const { return midnight(today()); }

    /// One of the first four chips (the fifth opens the picker instead).
    Q_INVOKABLE void choosePeriod(int period);
    /// A confirmed range: the fifth chip is selected and labelled with it. Days are put in
    /// order; a day after today counts as today.
    void pickRange(const QDate &first, const QDate &last);
    /// The picker's answer: the local days of the two times.
    Q_INVOKABLE void pickRangeTimes(const QDateTime &first, const QDateTime &last)
    {
        pickRange(first.toLocalTime().date(), last.toLocalTime().date());
    }
    Q_INVOKABLE void chooseContent(int content);
    /// "PDF Oluştur": remembers the content and the switches and answers the options
    /// (StatementOptions::toArgument) for the period as of now.
    Q_INVOKABLE QVariantMap create();

    /// The options as create() makes them, without remembering anything.
    StatementOptions options() const;

Q_SIGNALS:
    void periodChanged();
    void choicesChanged();

private:
    static QDateTime midnight(const QDate &day)
    {
        return QDateTime(day, QTime(0, 0), Qt::LocalTime);
    }

    Preferences &m_preferences;
    const Clock &m_clock;
    StatementPeriod m_period = StatementPeriod::tumu;
    std::optional<DayPick> m_pick;
    StatementChoices m_choices;
};

} // namespace kp
