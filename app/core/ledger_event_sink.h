#pragma once

// What the ledger and customer writers tell the rest of the app after a commit: first-use
// analytics events and the in-app review moments. The shell installs the real sink (the
// analytics facade and the review counter); without one nothing is sent. Calls never fail and
// nobody waits for them.

#include <QString>

namespace kp {

class LedgerEventSink
{
public:
    virtual ~LedgerEventSink() = default;
    /// A first-use event, sent at most once per installation ("ilk_veresiye", "ilk_islem",
    /// "ilk_musteri").
    virtual void logEventOnce(const QString &name) = 0;
    /// A review moment: "kayit" after a credit sale, "tahsilat" after a payment.
    virtual void recordReviewTrigger(const QString &moment) = 0;

    /// The app's sink: events through the analytics facade (once per installation); review
    /// moments go nowhere on the desktop, where the in-app review prompt does not exist.
    static LedgerEventSink &analytics();
};

} // namespace kp
