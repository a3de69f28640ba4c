/*
 * Turns the stored breakdown content into the rows and texts of the breakdown page. setContent()
 * replaces the content, refills the entry model and then signals; the text getters work from that
 * content at each call, so they hold no state of their own.
 */
#include "features/reports/report_breakdown.h"

#include "core/date_helpers.h"
#include "core/number_format.h"
#include "core/translation_service.h"

#include <cmath>

namespace kp {

ReportBreakdown::ReportBreakdown(QObject *parent)
    : QObject(parent)
    , m_entries(new BreakdownEntryListModel(this))
{ }

void ReportBreakdown::setContent(BreakdownContent content)
{
    m_content = std::move(content);
    m_entries->setRows(m_content.entries);
    emit contentChanged();
}

QString ReportBreakdown::title() const
{
    return translate(m_content.titleKey);
}

QString ReportBreakdown::periodText() const
{
    return formatDateRange(m_content.start, m_content.end);
}

QString ReportBreakdown::truncationText() const
{
    // An unknown total gives no note: 120 records with 100 rows show it, 100 records with 100 rows
    // do not.
    if (!m_content.totalCount || *m_content.totalCount <= m_content.entries.size())
        return {};
    return translate(QStringLiteral("Toplam {0} kayıt var; listede en son kayıtlar gösteriliyor. "
                                    "Üstteki toplam tüm kayıtları kapsıyor."),
        { *m_content.totalCount });
}

QString ReportBreakdown::footerLabel() const
{
    return translate(m_content.footerLabelKey);
}

QString ReportBreakdown::footerCountText() const
{
    const qint64 count = m_content.totalCount.value_or(int(m_content.entries.size()));
    return countText(QStringLiteral("{0} kayıt"), count);
}

QString ReportBreakdown::totalText() const
{
    // Quantities are rounded to whole products with halves away from zero, so 2.5 counts as 3.
    if (m_content.quantity)
        return countText(QStringLiteral("{0} ürün"), qint64(std::llround(m_content.total)));
    return formatMoney(
        m_content.total, m_content.currency.isEmpty() ? QStringLiteral("TRY") : m_content.currency);
}

QString ReportBreakdown::emptyText() const
{
    return translate(m_content.emptyTextKey);
}

} // namespace kp
