#pragma once

// The counter's cart: codes typed by a keyboard-wedge barcode reader (or by hand) become cart
// lines, and one call records the cart as a cash or card sale, or as a credit sale on a
// customer's account. The controller never throws to its screen: every refusal and error
// becomes the status line with its error flag.
//
//   CashRegisterController register(session);
//   register.setUnknownBarcodeHandler([](QString code) -> QCoro::Task<std::optional<CartProduct>>
//   {…}); co_await register.submitTypedBarcode(QStringLiteral("869…\n869…")); const bool saved =
//   co_await register.completeSale(false, std::nullopt, std::nullopt, "cash");
//
// Barcode deliveries run one after another in the order they arrived; while one runs the cart
// cannot be edited or recorded, and while a sale is recorded new codes are ignored, so a sale
// never holds a line a lookup is still adding and one cart is never recorded twice.

#include "core/clock.h"
#include "core/result.h"
#include "features/ledger/sale_line_input.h"

#include "database/database_handle.h"
#include "database/rows/records.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

/// A product as it was when it last entered the cart; the sale is recorded at this price.
struct CartProduct
{
    QString productId;
    QString name;
    /// Empty when the product has none.
    QString barcode;
    double salePrice = 0;
    QString unit;

    static CartProduct fromProduct(const db::Product &product);
};

struct CartLine
{
    CartProduct product;
    double quantity = 0;
};

/// The customer chosen at the counter.
struct SelectedCustomer
{
    QString id;
    QString name;
};

/// The business and user the register was opened for, and the way to record on them. Every
/// sale checks that the same account and business are still current and re-reads the goods and
/// the customer inside its own transaction.
struct RegisterSession
{
    QString businessId;
    /// The signed-in user, or "guest-local-user" in account-less use.
    QString userId;
    /// True while the selected business is still businessId.
    std::function<bool()> isSameBusiness;
    /// The user signed in now; "guest-local-user" when nobody is and the business is the
    /// account-less one; none otherwise.
    std::function<std::optional<QString>()> currentUserId;
    db::DatabaseHandle database {};
    Clock *clock = &Clock::system();
    IdSource *ids = &IdSource::system();
    /// True when the next sale is from the user's open van day (RegisterSale::fromVan); none or
    /// false sells from the shop.
    std::function<bool()> sellsFromVan {};

    /// Records the lines in one transaction: refused (code "register_refused", message the
    /// reason) when the account or business changed, a product is no longer for sale or the
    /// customer left the business; a writer's failure is refused as "Satış kaydedilemedi".
    QCoro::Task<Result<QString>> recordSale(QVector<CartLine> lines, bool isCredit,
        std::optional<SelectedCustomer> customer, std::optional<QDate> dueDate,
        QString paymentMethod) const;
};

class CashRegisterController : public QObject
{
    Q_OBJECT

public:
    /// Given a code the product list does not have, answers a product to add, or none.
    using UnknownBarcodeHandler = std::function<QCoro::Task<std::optional<CartProduct>>(QString)>;

    explicit CashRegisterController(
        std::optional<RegisterSession> session = std::nullopt, QObject *parent = nullptr);
    ~CashRegisterController() override;

    void setUnknownBarcodeHandler(UnknownBarcodeHandler handler)
    {
        m_onUnknown = std::move(handler);
    }
    const std::optional<RegisterSession> &registerSession() const { return m_session; }

    QVector<CartLine> lines() const;
    /// Σ salePrice × quantity over the lines.
    double total() const;
    bool submitting() const { return m_submitting; }
    int pendingLookups() const { return m_pendingLookups; }
    /// Not recording, no lookup in flight, at least one line and a total above 0.
    bool canComplete() const;
    /// The cart may be edited: not recording and no lookup in flight.
    bool idle() const { return !m_submitting && m_pendingLookups == 0; }
    QString message() const { return m_message; }
    bool messageIsError() const { return m_messageIsError; }

    /// One more unit of the product (refused without a usable sale price).
    void addToCart(const CartProduct &product);
    /// addToCart for a product chosen in the picker, only while idle.
    void addFromPicker(const CartProduct &product);
    /// 0 removes the line; refused outside 0..999999 or when not finite.
    void setLineQuantity(const QString &productId, double quantity);
    void clearCart();
    /// Splits the delivery at runs of CR, LF and tab and queues the codes as one batch;
    /// completes when that batch has been handled.
    QCoro::Task<> submitTypedBarcode(QString text);
    /// Records the cart; true when it was recorded (the cart is then empty).
    QCoro::Task<bool> completeSale(bool isCredit, std::optional<SelectedCustomer> customer,
        std::optional<QDate> dueDate, QString paymentMethod);
    /// Final: queued batches stop at their next code and nothing notifies any more.
    void dispose();

Q_SIGNALS:
    /// The cart, the busy state or the status line changed.
    void changed();
    /// A barcode batch ended; the next one in line may run.
    void batchFinished();

private:
    void setMessage(const QString &text, bool error);
    void notify();
    QCoro::Task<> lookupBatch(QStringList codes);
    QCoro::Task<Result<std::optional<CartProduct>>> findLocalProductByBarcode(QString code);

    std::optional<RegisterSession> m_session;
    UnknownBarcodeHandler m_onUnknown;
    QVector<CartLine> m_cart;
    bool m_submitting = false;
    int m_pendingLookups = 0;
    QString m_message;
    bool m_messageIsError = false;
    bool m_disposed = false;
    /// Batches take tickets in arrival order and run when theirs comes up.
    quint64 m_nextTicket = 0;
    quint64 m_runningTicket = 0;
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

} // namespace kp
