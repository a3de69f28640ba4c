#include "features/customers/customer_picker_state.h"

#include "features/customers/customer_directory.h"
#include "features/customers/customer_maps.h"
#include "core/translation_service.h"
#include "core/number_format.h"

namespace kp {

namespace {
constexpr int kShownLimit = 200;
}

CustomerPickerState::CustomerPickerState(QObject *parent)
    : ScreenStateBase(parent)
    , m_shown(
          new ScreenRowsModel(customerMapKeys() + QStringList { QStringLiteral("debtText") }, this))
{ }

void CustomerPickerState::setQuery(const QString &q)
{
    if (q == m_query)
        return;
    m_query = q;
    emit changed();
    search();
}

QString CustomerPickerState::countLine() const
{
    if (m_query.isEmpty())
        return {};
    return translate(QStringLiteral("{0} sonuç bulundu"), { m_shown->count() });
}

QString CustomerPickerState::emptyText() const
{
    if (!m_query.isEmpty())
        return translate(QStringLiteral("\"{0}\" için sonuç bulunamadı"), { m_query });
    return translate(QStringLiteral("Henüz müşteri eklenmemiş"));
}

void CustomerPickerState::start()
{
    search();
}

QCoro::Task<> CustomerPickerState::search()
{
    const auto life = alive();
    CustomerDirectory *directory = session().customers();
    const quint64 serial = ++m_serial;
    if (!directory || session().businessId().isEmpty()) {
        m_loading = false;
        emit changed();
        co_return;
    }
    CustomerSearch q;
    q.businessId = session().businessId();
    q.text = m_query;
    q.limit = kShownLimit;
    auto task = directory->search(q);
    const auto result = co_await task;
    if (life.expired() || serial != m_serial)
        co_return;
    QVector<QVariantMap> rows;
    if (result.isSuccess()) {
        for (const auto &c : result.value().customers) {
            QVariantMap row = customerToMap(c);
            row.insert(QStringLiteral("debtText"),
                translate(QStringLiteral("Borç: {0}"), { formatMoney(c.balance) }));
            rows.append(row);
        }
    }
    m_shown->setRows(rows);
    m_loading = false;
    emit changed();
}

QVariant CustomerPickerState::choose(int row) const
{
    const QVariantMap c = m_shown->get(row);
    return c.isEmpty() ? QVariant() : QVariant(c);
}

} // namespace kp
