#pragma once

// The member's own van ("/orders/van-stock"): the van day is started in the morning, goods are
// loaded and given back through the load sheet, the stock shows what went in and out, and the
// evening count closes the day with its differences.
//
//   VanDayState { id: day }   // day.start(); day.openDay(); day.requestLoad(false); …
//
// Every write goes through VanStockRepository for the current business and the member whose
// van it is (the signed-in user, else the business's own user). While a write runs, no other
// starts, so a double click writes once. A sheet stays open while its write runs and closes
// only when it succeeded, so a refused load keeps what was typed.

#include "features/field/route_repository.h"
#include "features/field/van_count_form.h"
#include "features/field/van_load_form.h"
#include "features/field/van_stock_repository.h"
#include "ui/screen_state_base.h"

#include <QPointer>
#include <QVariantList>

#include <memory>

namespace kp {

class VanDayState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool dayOpen READ dayOpen NOTIFY stateChanged)
    /// Why the van could not be read; empty when it was.
    Q_PROPERTY(QString loadError READ loadError NOTIFY stateChanged)
    /// "Gün açık — Salı, 5.03.2024".
    Q_PROPERTY(QString openedText READ openedText NOTIFY stateChanged)
    /// vanHeaderLine of the lines.
    Q_PROPERTY(QString headerLine READ headerLine NOTIFY stateChanged)
    /// One map per stock line, largest remaining first: key, productId, name, unit,
    /// remaining, remainingText, inStock (remaining above 0), detail, expectedText.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY stateChanged)
    Q_PROPERTY(bool canClose READ canClose NOTIFY stateChanged)
    /// The suggestion for the load sheet being opened (see VanLoadForm::suggestions).
    Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY stateChanged)

public:
    explicit VanDayState(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool dayOpen() const { return m_day.has_value(); }
    QString loadError() const { return m_loadError; }
    QString openedText() const;
    QString headerLine() const;
    QVariantList rows() const;
    bool canClose() const { return !m_busy && !m_loading && m_day && !m_lines.isEmpty(); }
    QVariantList suggestions() const;
    const QVector<VanStockLine> &lines() const { return m_lines; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    /// "Günü Başlat".
    Q_INVOKABLE void openDay();
    /// "Yükle" (false) or "İade" (true): reads the suggestion for a load, then asks the view
    /// for the load sheet (loadSheetRequested).
    Q_INVOKABLE void requestLoad(bool isReturn);
    /// The load sheet's "Kaydet": the form's rows written as a load or a return; loadSaved on
    /// success, the form's error or a snack bar otherwise. A form written once is never written
    /// again (a second tap that arrives after a quick write, before its sheet has closed).
    Q_INVOKABLE void saveLoad(kp::VanLoadForm *form);
    /// "Günü Kapat (sayım)": asks the view for the count sheet (countSheetRequested).
    Q_INVOKABLE void requestClose();
    /// The count sheet's "Günü Kapat": closes the day with the form's counts; dayClosed on
    /// success, after which the form closes nothing again.
    Q_INVOKABLE void closeDay(kp::VanCountForm *form);

    void setRepositories(
        std::shared_ptr<VanStockRepository> vans, std::shared_ptr<RouteRepository> routes);
    /// The member whose van this is.
    QString vanUser() const;

Q_SIGNALS:
    void stateChanged();
    void loadSheetRequested(const QString &title, bool isReturn);
    void loadSaved();
    void countSheetRequested();
    /// The closing result: its title ("Sayım tuttu" or "Sayım farkı var"), the text when it
    /// agreed, and one map (text, excess) per difference.
    void dayClosed(const QString &title, const QString &text, const QVariantList &differences);

private:
    QCoro::Task<> load();
    QCoro::Task<> open();
    QCoro::Task<> prepareLoad(bool isReturn);
    QCoro::Task<> writeLoad(
        QPointer<QObject> form, bool isReturn, bool damaged, QVector<VanLoadLine> lines);
    QCoro::Task<> close(QPointer<QObject> form, VanCounts counts);
    void setBusy(bool busy);

    std::shared_ptr<VanStockRepository> m_vans;
    std::shared_ptr<RouteRepository> m_routes;
    bool m_loading = true;
    bool m_busy = false;
    QString m_loadError;
    std::optional<db::VanDay> m_day;
    QVector<VanStockLine> m_lines;
    QVector<LoadSuggestion> m_suggestions;
    quint64 m_generation = 0;
    /// The last sheet form whose write succeeded: its sheet is closing, a later tap on it
    /// writes nothing. A write can finish before the tap that started it has returned.
    QPointer<QObject> m_writtenForm;
};

} // namespace kp
