#pragma once

// The rows behind one figure of a report, as the breakdown page shows them: the title with the
// period under it, one row per entry (a chevron and a tap only when the entry leads somewhere),
// a note when the list holds only the newest of more records, and the footer with the count
// and the total. A breakdown is a snapshot: it keeps the rows it was given until the next
// setContent().
//
//   breakdown.setContent({ .title = "Toplam Satış", .entries = rows, .total = 1250, ... });

#include "ui/gadget_row_list_model.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kp {

/// One row of a breakdown.
struct BreakdownEntry
{
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    /// Empty when the row has no second line.
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    /// The amount as money in the breakdown's currency.
    Q_PROPERTY(QString amountText MEMBER amountText)
    /// The detail screen's route; empty when the row cannot be opened.
    Q_PROPERTY(QString route MEMBER route)
    /// What the detail screen takes (a sale, customer or product id).
    Q_PROPERTY(QString argument MEMBER argument)
    /// The row opens its route: it shows a chevron and answers a tap.
    Q_PROPERTY(bool opens READ opens)
public:
    QString title, subtitle, amountText, route, argument;
    double amount = 0;
    bool opens() const { return !route.isEmpty() && !argument.isEmpty(); }
    bool operator==(const BreakdownEntry &) const = default;
};

#ifdef Q_MOC_RUN
class BreakdownEntryListModel : public kp::CountedListModel
#else
class BreakdownEntryListModel : public GadgetRowListModel<BreakdownEntry>
#endif
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using GadgetRowListModel::GadgetRowListModel;
};

/// What a breakdown is made of.
struct BreakdownContent
{
    /// Text keys, translated when shown.
    QString titleKey {};
    QVector<BreakdownEntry> entries {};
    double total = 0;
    /// Set only when the figure belongs to a period.
    std::optional<QDate> start {};
    std::optional<QDate> end {};
    QString currency {};
    QString emptyTextKey {};
    QString footerLabelKey {};
    /// The total counts products, not money.
    bool quantity = false;
    /// Every record behind the figure, when the entries may be only the newest of them.
    std::optional<int> totalCount {};
};

class ReportBreakdown : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A breakdown is filled by the reports screen's state")
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    /// "d MMM yyyy – d MMM yyyy" of the period; empty without one.
    Q_PROPERTY(QString periodText READ periodText NOTIFY contentChanged)
    Q_PROPERTY(kp::BreakdownEntryListModel *entries READ entries CONSTANT)
    /// The list has rows (else the empty state shows and no footer).
    Q_PROPERTY(bool hasEntries READ hasEntries NOTIFY contentChanged)
    /// "Toplam {0} kayıt var; …" when the rows are fewer than the records; else empty.
    Q_PROPERTY(QString truncationText READ truncationText NOTIFY contentChanged)
    Q_PROPERTY(QString footerLabel READ footerLabel NOTIFY contentChanged)
    /// "{0} kayıt" with every record when known, else the rows.
    Q_PROPERTY(QString footerCountText READ footerCountText NOTIFY contentChanged)
    /// "{0} ürün" for a quantity, else the total as money.
    Q_PROPERTY(QString totalText READ totalText NOTIFY contentChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY contentChanged)

public:
    explicit ReportBreakdown(QObject *parent = nullptr);

    void setContent(BreakdownContent content);
    const BreakdownContent &content() const { return m_content; }

    QString title() const;
    QString periodText() const;
    BreakdownEntryListModel *entries() const { return m_entries; }
    bool hasEntries() const { return !m_content.entries.isEmpty(); }
    QString truncationText() const;
    QString footerLabel() const;
    QString footerCountText() const;
    QString totalText() const;
    QString emptyText() const;

Q_SIGNALS:
    void contentChanged();

private:
    BreakdownContent m_content;
    BreakdownEntryListModel *m_entries;
};

} // namespace kp
