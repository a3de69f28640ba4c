#pragma once

// Barcodes read into a van sheet, handled one after another in the order they were read: each
// code's live product of the current business is looked up, then handed on. A reader's quick
// reads of one code therefore count one by one, never two on the same stale row.
//
//   VanBarcodeQueue codes(*this, [this](const std::optional<db::Product> &p) { … });
//   codes.push(text);   // busy() until every pushed code was handed on

#include "ui/screen_state_base.h"

#include "database/rows/records.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace kp {

class VanBarcodeQueue
{
public:
    /// Gets the code's product, or none when the business has no live product with it (or
    /// none could be read).
    using Handler = std::function<void(const std::optional<db::Product> &product)>;

    /// The owner's session gives the business and the ledger; the queue lives as long as it.
    VanBarcodeQueue(ScreenStateBase &owner, Handler handler);

    /// Queues the trimmed code; false (and nothing queued) for an empty one.
    bool push(const QString &code);
    /// Codes are waiting or being looked up.
    bool busy() const { return m_pending > 0; }

private:
    QCoro::Task<> drain();

    ScreenStateBase &m_owner;
    Handler m_handler;
    QStringList m_codes;
    int m_pending = 0;
    bool m_draining = false;
};

} // namespace kp
