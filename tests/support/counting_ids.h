#pragma once

// Record ids for tests that write sales: readable and in order, but with first four characters
// that differ ("0001…", "0002…"). A document number is the write time in milliseconds plus the
// first four characters of the row's id, so under a clock that stands still only ids that differ
// there give distinct numbers, as random ids almost always do. SequentialIds, whose ids all
// start with "0000", would make every second sale of a business in one instant a clash.

#include "core/clock.h"

#include <QString>

namespace kp::test {

class CountingIds : public IdSource
{
public:
    QString newId() override
    {
        ++m_next;
        return QStringLiteral("%1%2-0000-4000-8000-%3")
            .arg(m_next, 4, 16, QLatin1Char('0'))
            .arg(QStringLiteral("0000"))
            .arg(m_next, 12, 16, QLatin1Char('0'));
    }

private:
    quint64 m_next = 0;
};

} // namespace kp::test
