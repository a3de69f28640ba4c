#pragma once

// The all-businesses turnover screen ("İşletmelerin Cirosu"): for every business whose figures
// the user may see, the money that came into the till and the sales revenue of all time, one
// card per currency, with the list of the businesses to narrow the view to one. The figures
// are read again whenever the ledger's sales change (after the watcher's quiet time).
//
//   BusinessRevenueState { id: revenue }   Component.onCompleted: revenue.start()
//
// A change of the user, of the business list (a business added or removed, renamed, another
// currency), of the membership state or of the owner-or-admin flag starts over and clears the
// selection; only the newest start may install its reading, so an earlier one that ends late
// never shows the figures of the old inputs.

#include "features/reports/business_revenue.h"
#include "ui/gadget_row_list_model.h"
#include "ui/screen_state_base.h"

#include <QHash>
#include <QString>

#include <optional>

namespace kp {

/// One card per currency.
struct RevenueCurrencyRow
{
    Q_GADGET
    Q_PROPERTY(QString currency MEMBER currency)
    /// "Kasaya giren · Tüm zamanlar".
    Q_PROPERTY(QString title MEMBER title)
    /// cash + card as money.
    Q_PROPERTY(QString totalText MEMBER totalText)
    Q_PROPERTY(QString cashText MEMBER cashText)
    Q_PROPERTY(QString cardText MEMBER cardText)
    /// "Satış cirosu: " and the revenue.
    Q_PROPERTY(QString revenueText MEMBER revenueText)
public:
    QString currency, title, totalText, cashText, cardText, revenueText;
    bool operator==(const RevenueCurrencyRow &) const = default;
};

struct RevenueBusinessRow
{
    Q_GADGET
    Q_PROPERTY(QString businessId MEMBER businessId)
    Q_PROPERTY(QString name MEMBER name)
    /// "Kasaya giren: {0}" in the business's own currency.
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(bool selected MEMBER selected)
public:
    QString businessId, name, subtitle;
    bool selected = false;
    bool operator==(const RevenueBusinessRow &) const = default;
};

#ifdef Q_MOC_RUN
class RevenueCurrencyListModel : public kp::CountedListModel
#else
class RevenueCurrencyListModel : public GadgetRowListModel<RevenueCurrencyRow>
#endif
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using GadgetRowListModel::GadgetRowListModel;
};
#ifdef Q_MOC_RUN
class RevenueBusinessListModel : public kp::CountedListModel
#else
class RevenueBusinessListModel : public GadgetRowListModel<RevenueBusinessRow>
#endif
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using GadgetRowListModel::GadgetRowListModel;
};

class BusinessRevenueState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    /// The centred text of a failure or of no business; empty otherwise.
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    /// "Tüm işletmeler", or the selected business's name.
    Q_PROPERTY(QString heading READ heading NOTIFY contentChanged)
    /// A business is selected: "Tüm işletmelere dön" shows.
    Q_PROPERTY(bool narrowed READ narrowed NOTIFY contentChanged)
    Q_PROPERTY(kp::RevenueCurrencyListModel *currencyCards READ currencyCards CONSTANT)
    Q_PROPERTY(kp::RevenueBusinessListModel *businesses READ businesses CONSTANT)

public:
    enum Status {
        LoadingBusinesses, ///< the eligible businesses are being read
        BusinessesFailed, ///< "İşletmeler yüklenemedi. Sayfayı yeniden açın."
        NoBusiness, ///< "Raporlarını görebileceğiniz işletme yok."
        LoadingTotals, ///< before the first figures
        TotalsFailed, ///< "Rapor yüklenemedi."
        Ready,
    };
    Q_ENUM(Status)

    /// What decides which businesses count.
    struct Inputs
    {
        QString userId;
        QVector<db::Business> businesses;
        /// The team service's membership state, as text.
        QString membershipState;
        bool ownerOrAdmin = false;
    };

    explicit BusinessRevenueState(QObject *parent = nullptr);

    /// Uses these inputs instead of the app's holders and stops following them (tests).
    void setInputs(Inputs inputs);

    Status status() const { return m_status; }
    QString statusText() const;
    QString heading() const;
    bool narrowed() const { return m_selected.has_value(); }
    RevenueCurrencyListModel *currencyCards() const { return m_currencies; }
    RevenueBusinessListModel *businesses() const { return m_businessRows; }
    const QVector<db::Business> &eligible() const { return m_eligible; }

    /// Follows the app's business, team and session holders and loads.
    Q_INVOKABLE void start();
    /// Narrows the figures to one business of the list; an unknown id does nothing.
    Q_INVOKABLE void selectBusiness(const QString &businessId);
    Q_INVOKABLE void showAll();

    /// The text that names the inputs of a load ("user:id:name:currency,…:state:flag").
    static QString cacheKey(const Inputs &inputs);

Q_SIGNALS:
    void statusChanged();
    void contentChanged();

private:
    Inputs appInputs() const;
    void inputsMayHaveChanged();
    void restart(Inputs inputs);
    QCoro::Task<> loadEligible(Inputs inputs, quint64 generation);
    QCoro::Task<> readTotals(quint64 generation);
    void setStatus(Status status);
    void rebuild();

    bool m_followApp = true;
    Inputs m_givenInputs;
    bool m_started = false;
    QString m_cacheKey;
    quint64 m_generation = 0;
    Status m_status = LoadingBusinesses;
    QVector<db::Business> m_eligible;
    QHash<QString, AllTimeTotals> m_totals;
    std::optional<QString> m_selected;
    RevenueCurrencyListModel *m_currencies;
    RevenueBusinessListModel *m_businessRows;
};

} // namespace kp
