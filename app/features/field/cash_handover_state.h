#pragma once

// "Kasa Teslimi": a member hands the day's cash over, and an owner or admin confirms ("Aldım")
// or rejects ("Reddet") the other members' pending records, each record showing what its
// member collected that day from the local cash and payment sales.
//
//   CashHandoverState { id: handover; suggestedAmount: 1000; day: someDay }
//   handover.start(); handover.amountText = "400"; handover.submit(); handover.confirm(id)
//
// Everything goes through CashHandoverService, so it works only online. While a decision is on
// its way every decision button is disabled: two quick taps (or "Aldım" then "Reddet") never
// send two decisions for one record.

#include "features/field/cash_handover_service.h"
#include "ui/screen_state_base.h"

#include <QDateTime>
#include <QHash>
#include <QVariantList>

#include <functional>
#include <memory>

namespace kp {

class TransactionRepository;

class CashHandoverState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The suggested amount to hand over (the day end's cash); 0 or less for none.
    Q_PROPERTY(
        double suggestedAmount READ suggestedAmount WRITE setSuggestedAmount NOTIFY inputsChanged)
    /// The day the cash belongs to; invalid for today.
    Q_PROPERTY(QDateTime day READ day WRITE setDay NOTIFY inputsChanged)
    /// The first read has not finished.
    Q_PROPERTY(bool loading READ loading NOTIFY recordsChanged)
    /// A handover is being sent ("Teslim Ettim" cannot be pressed).
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    /// A decision is on its way; every "Aldım" and "Reddet" is disabled.
    Q_PROPERTY(bool deciding READ deciding NOTIFY decidingChanged)
    /// The amount field's text; only 0-9, "," and "." are kept.
    Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY amountTextChanged)
    Q_PROPERTY(QString noteText READ noteText WRITE setNoteText NOTIFY noteTextChanged)
    /// One map per record: id, amount, statusLabel, state ("confirmed", "rejected",
    /// "pending"), infoLine, rejectNote (text or empty), canDecide, reconcile (bool),
    /// collectedText, handedText, reconciliationText, reconciliationState ("ok", "over",
    /// "short").
    Q_PROPERTY(QVariantList rows READ rows NOTIFY recordsChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY recordsChanged)

public:
    /// Looks up a member's display name (with the viewer's id for the "self" form); none for a
    /// member who is not among the loaded members.
    using MemberNames = std::function<std::optional<QString>(const QString &, const QString &)>;

    explicit CashHandoverState(QObject *parent = nullptr);

    double suggestedAmount() const { return m_suggested; }
    void setSuggestedAmount(double v);
    QDateTime day() const { return m_day; }
    void setDay(const QDateTime &v);
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool deciding() const { return m_deciding; }
    QString amountText() const { return m_amountText; }
    void setAmountText(const QString &v);
    QString noteText() const { return m_noteText; }
    void setNoteText(const QString &v);
    QVariantList rows() const;
    bool empty() const { return m_records.isEmpty(); }
    const QList<CashHandover> &records() const { return m_records; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    /// "Teslim Ettim": "Geçerli bir tutar girin." for an unreadable amount, else sends it.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void confirm(const QString &handoverId);
    Q_INVOKABLE void reject(const QString &handoverId, const QString &note);

    void setService(CashHandoverService *service) { m_service = service; }
    void setSales(std::shared_ptr<TransactionRepository> sales) { m_sales = std::move(sales); }
    void setMemberNames(MemberNames names) { m_names = std::move(names); }

Q_SIGNALS:
    void inputsChanged();
    void recordsChanged();
    void savingChanged();
    void decidingChanged();
    void amountTextChanged();
    void noteTextChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> send(double amount);
    QCoro::Task<> decide(QString handoverId, bool approve, QString note);
    QCoro::Task<QHash<QString, double>> collectionsFor(
        QString businessId, QList<CashHandover> list);
    void prefillAmount();
    void setDeciding(bool v);
    QDateTime effectiveDay() const;
    QString memberName(const QString &userId) const;
    CashHandoverService &service() const;

    CashHandoverService *m_service = nullptr;
    std::shared_ptr<TransactionRepository> m_sales;
    MemberNames m_names;
    double m_suggested = 0;
    QDateTime m_day;
    bool m_loading = true;
    bool m_saving = false;
    bool m_deciding = false;
    bool m_prefilled = false;
    QString m_amountText;
    QString m_noteText;
    bool m_manager = false;
    QList<CashHandover> m_records;
    QHash<QString, double> m_collected;
};

} // namespace kp
