#pragma once

// What the dashboard's cards show, decided here so the views only lay it out: the ledger row's
// type label and signed amount, the debtor's share and its colour, the notifications button's
// badge and tooltip, the getting-started progress line. Colours are named by role (CardTone);
// the views map each role onto the theme.
//
//   const SaleAmountLook look = saleAmountLook(QStringLiteral("cash"), 50, QStringLiteral("TRY"));
//   // look.text == "+₺50,00", look.tone == CardTone::Positive

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// The colour roles of the dashboard's cards.
class CardTone : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Colour roles only")

public:
    enum Tone {
        Accent, ///< the theme's accent blue
        Positive, ///< money that came in (green)
        Danger, ///< money owed, low stock (red)
        Warning, ///< needs attention soon (amber)
        Muted, ///< nothing to say (grey)
    };
    Q_ENUM(Tone)
};

/// The ledger row's type in words: "credit" "Veresiye", "payment" "Tahsilat", "cash" "Nakit",
/// "card" "Kart", "sale" "Satış", any other type "İşlem"; translated.
QString transactionTypeLabel(const QString &saleType);

/// The glyph a ledger row leads with: one for credit, one for payment, one for every other type.
QString saleTypeGlyph(const QString &saleType);

/// A ledger row's amount as the recent records show it.
struct SaleAmountLook
{
    QString text;
    CardTone::Tone tone = CardTone::Accent;
};

/// A credit is money the customer now owes: it shows without a sign in the accent colour. Every
/// other type is money that came in or a sale: "+" before the amount, green. Money in the given
/// currency.
SaleAmountLook saleAmountLook(const QString &saleType, double amount, const QString &currency);

/// A debtor holding (the debtor row's share) more than 30 % of all receivables is red, more than 15
/// % amber, else the accent blue: the few customers a shop depends on stand out.
CardTone::Tone debtorShareTone(double share);

/// The share as a percentage with one decimal and "%" ("31,0%" in Turkish, "31.0%" otherwise).
QString debtorShareText(double share);

/// The notifications button's badge: one for low stock, one for debtors (0, 1 or 2).
int notificationBadge(int lowStockCount, int debtorCount);

/// "{0} düşük stok, {1} borçlu müşteri" with a badge; "Henüz yeni bildiriminiz yok." without.
QString notificationTooltip(int lowStockCount, int debtorCount);

/// "{0} / {1} tamamlandı": the done steps of all steps.
QString checklistProgressText(int doneSteps, int allSteps);

/// A task kind's colour: the two kinds sorted first (sync conflicts, overdue collections) are
/// amber, the later ones the accent blue. An unknown kind name is the accent blue.
CardTone::Tone taskTone(const QString &kindName);
/// A task kind's glyph.
QString taskGlyph(const QString &kindName);

/// A ledger row's date as the recent records show it: "dd.MM.yyyy HH:mm" in local time.
QString saleDateText(const QDateTime &saleDate);

/// The rules above for the card views, which lay out what these answer. Every text call takes
/// `language`, the view's Tr.language: the text is written in the app's current language, and
/// passing the language ties the view's binding to it, so a switch at run time re-evaluates it.
class DashboardCards : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString typeLabel(const QString &saleType, const QString &language) const;
    Q_INVOKABLE QString typeGlyph(const QString &saleType) const { return saleTypeGlyph(saleType); }
    Q_INVOKABLE QString amountText(const QString &saleType, double amount, const QString &currency,
        const QString &language) const;
    Q_INVOKABLE kp::CardTone::Tone amountTone(const QString &saleType) const
    {
        return saleAmountLook(saleType, 0, QString()).tone;
    }
    /// "dd.MM.yyyy HH:mm • Veresiye".
    Q_INVOKABLE QString saleLine(
        const QDateTime &saleDate, const QString &saleType, const QString &language) const;
    Q_INVOKABLE QString money(
        double amount, const QString &currency, const QString &language) const;
    Q_INVOKABLE kp::CardTone::Tone shareTone(double share) const { return debtorShareTone(share); }
    Q_INVOKABLE QString shareText(double share, const QString &language) const;
    /// The customer's name, "Bilinmeyen Müşteri" for a row whose customer is unknown.
    Q_INVOKABLE QString customerLabel(const QString &name, const QString &language) const;
    /// The first letter of a name, "?" for an empty one.
    Q_INVOKABLE QString initial(const QString &name) const;
    Q_INVOKABLE kp::CardTone::Tone taskKindTone(const QString &kindName) const
    {
        return taskTone(kindName);
    }
    Q_INVOKABLE QString taskKindGlyph(const QString &kindName) const { return taskGlyph(kindName); }
    Q_INVOKABLE QString progressText(int doneSteps, int allSteps, const QString &language) const;
};

} // namespace kp
