/*
 * Keeps the counter's cart and moves it from scanned codes to a recorded sale. A delivery of codes
 * becomes a batch that waits for its ticket, looks each code up in the product list, asks the
 * unknown-code handler when nothing is found, and adds the product to the cart. completeSale then
 * hands a copy of the cart to the session, which checks account and business before the repository
 * writes. m_submitting and m_pendingLookups together decide whether the cart may change, and
 * m_life tells a resumed coroutine whether the controller still exists.
 */
#include "features/finance/cash_register_controller.h"

#include "core/log.h"
#include "core/number_format.h"
#include "core/signal_wait.h"
#include "core/translation_service.h"
#include "features/auth/guest_mode_service.h"
#include "features/finance/register_repository.h"
#include "features/ledger/transaction_repository.h"

#include <QRegularExpression>

#include <cmath>

namespace kp {

namespace {

const QString &kRefused = kRegisterRefused;
constexpr double kMaxQuantity = 999999;
constexpr int kMaxCodeLength = 128;

/// A refusal whose text the status line shows inside its wrapper.
AppFailure refusal(const QString &text)
{
    return AppFailure(text, kRefused);
}

bool hasControlCharacter(const QString &code)
{
    // CR, LF and tab have already been split away by submitTypedBarcode, so this catches the other
    // characters below 0x20, which trimming leaves inside a code.
    return std::any_of(code.cbegin(), code.cend(), [](QChar ch) { return ch.unicode() < 0x20; });
}

} // namespace

CartProduct CartProduct::fromProduct(const db::Product &product)
{
    return { product.id, product.name, product.barcode.value_or(QString()), product.salePrice,
        product.unit };
}

// ---- recording ----

QCoro::Task<Result<QString>> RegisterSession::recordSale(QVector<CartLine> lines, bool isCredit,
    std::optional<SelectedCustomer> customer, std::optional<QDate> dueDate,
    QString paymentMethod) const
{
    // A session without either callback is treated like a changed one and refused, so a sale
    // cannot be written when nobody can confirm who is selling.
    const bool same = isSameBusiness && isSameBusiness();
    if (!same || !currentUserId || currentUserId() != userId)
        co_return Failure(
            refusal(translate(QStringLiteral("Hesap veya işletme değişti. Kasayı yeniden açın"))));

    RegisterSale sale;
    sale.businessId = businessId;
    sale.userId = userId;
    // Stock movements carry the backend user; the account-less user has none.
    sale.movementUserId
        = userId == GuestModeService::guestUserId ? std::nullopt : std::optional<QString>(userId);
    for (const CartLine &line : lines)
        sale.lines.append({ line.product.productId, line.product.name, line.quantity,
            line.product.salePrice, line.product.unit });
    sale.isCredit = isCredit;
    sale.customerId = customer ? std::optional<QString>(customer->id) : std::nullopt;
    sale.dueDate = dueDate;
    sale.paymentMethod = paymentMethod;
    // Asked at the moment of recording and not when the register opened, so a switch between shop
    // and van applies to the next sale.
    sale.fromVan = sellsFromVan && sellsFromVan();
    const RegisterRepository repository(database, *clock, *ids);
    auto task = repository.recordSale(std::move(sale));
    auto result = co_await task;
    co_return result;
}

// ---- the controller ----

CashRegisterController::CashRegisterController(
    std::optional<RegisterSession> session, QObject *parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_message(translate(QStringLiteral("Barkod okutmaya hazır")))
{ }

CashRegisterController::~CashRegisterController()
{
    // Coroutines that are still waiting hold a weak_ptr to m_life. Once it is reset they see it
    // expired when they resume and return without touching members that are gone.
    m_disposed = true;
    m_life.reset();
}

QVector<CartLine> CashRegisterController::lines() const
{
    return m_cart;
}

double CashRegisterController::total() const
{
    double sum = 0;
    for (const CartLine &line : m_cart)
        sum += line.product.salePrice * line.quantity;
    return sum;
}

bool CashRegisterController::canComplete() const
{
    // The total must be above 0 as well as the cart filled. idle() also keeps out a second call
    // while the first sale is being recorded.
    return idle() && !m_cart.isEmpty() && total() > 0;
}

void CashRegisterController::notify()
{
    if (!m_disposed)
        emit changed();
}

void CashRegisterController::setMessage(const QString &text, bool error)
{
    m_message = text;
    m_messageIsError = error;
    notify();
}

void CashRegisterController::addToCart(const CartProduct &product)
{
    // Written as !(price > 0) next to isfinite so that NaN, infinity, zero and negative prices are
    // all refused before they can reach total().
    if (!std::isfinite(product.salePrice) || !(product.salePrice > 0)) {
        setMessage(
            translate(QStringLiteral("{0}: önce ürün kartına geçerli bir satış fiyatı girin."),
                { product.name }),
            true);
        return;
    }
    auto found = std::find_if(m_cart.begin(), m_cart.end(),
        [&](const CartLine &l) { return l.product.productId == product.productId; });
    double quantity = 1;
    if (found == m_cart.end()) {
        m_cart.append({ product, 1 });
    } else {
        // The line takes the product as just read, so the newest price applies to the whole line:
        // two units added at 10 and a third at 12 total 36, not 32.
        found->product = product;
        found->quantity += 1;
        quantity = found->quantity;
    }
    setMessage(translate(QStringLiteral("{0} eklendi · {1} {2}"),
                   { product.name, formatQuantity(quantity), product.unit }),
        false);
}

void CashRegisterController::addFromPicker(const CartProduct &product)
{
    if (m_disposed || !idle())
        return;
    addToCart(product);
}

void CashRegisterController::setLineQuantity(const QString &productId, double quantity)
{
    if (!idle())
        return;
    auto found = std::find_if(m_cart.begin(), m_cart.end(),
        [&](const CartLine &l) { return l.product.productId == productId; });
    if (found == m_cart.end())
        return;
    // The isfinite test is needed because NaN compares false with both bounds and would otherwise
    // pass. A refused value leaves the line as it was.
    if (!std::isfinite(quantity) || quantity < 0 || quantity > kMaxQuantity) {
        setMessage(translate(QStringLiteral("Geçerli bir miktar girin (0–999999)")), true);
        return;
    }
    if (quantity == 0)
        m_cart.erase(found);
    else
        found->quantity = quantity;
    setMessage(translate(QStringLiteral("Sepet güncellendi")), false);
}

void CashRegisterController::clearCart()
{
    if (!idle())
        return;
    m_cart.clear();
    setMessage(translate(QStringLiteral("Yeni satışa hazır")), false);
}

// ---- barcodes ----

QCoro::Task<> CashRegisterController::submitTypedBarcode(QString text)
{
    // Codes that arrive while a sale is being recorded are dropped, not queued, so the cart that
    // was handed over cannot grow before it is cleared.
    if (m_submitting || m_disposed)
        co_return;
    if (!m_session) {
        setMessage(translate(QStringLiteral("Önce hesabınızla giriş yapıp bir işletme seçin veya "
                                            "deneme modunu açın.")),
            true);
        co_return;
    }
    static const QRegularExpression separators(QStringLiteral("[\\r\\n\\t]+"));
    QStringList codes;
    // A reader often ends a code with Enter, so empty pieces are expected: "111\r\n222\t" splits
    // into "111", "222" and an empty tail that is dropped.
    for (const QString &piece : text.split(separators)) {
        const QString code = piece.trimmed();
        if (!code.isEmpty())
            codes << code;
    }
    if (codes.isEmpty())
        co_return;

    // Counted before waiting for a turn, so idle() is already false while the batch is queued and
    // no sale or cart edit can slip in ahead of it.
    ++m_pendingLookups;
    notify();
    // Batches run in the order they arrived: each waits for the tickets before its own.
    const quint64 ticket = m_nextTicket++;
    const std::weak_ptr<int> life = m_life;
    // batchFinished wakes all waiting batches, so each has to test its ticket again. With tickets
    // 0, 1 and 2, the end of 0 sets m_runningTicket to 1: batch 1 goes on and batch 2 waits once
    // more.
    while (ticket != m_runningTicket) {
        auto turn = nextSignal(this, &CashRegisterController::batchFinished);
        co_await turn;
        if (life.expired())
            co_return;
    }
    auto run = lookupBatch(codes);
    co_await run;
    if (life.expired())
        co_return;
    // Both counters move before the signals go out, because listeners read idle() and the waiting
    // batches read m_runningTicket when they are woken. Leaving out the ticket step would block
    // the later batches.
    --m_pendingLookups;
    ++m_runningTicket;
    notify();
    emit batchFinished();
}

QCoro::Task<Result<std::optional<CartProduct>>> CashRegisterController::findLocalProductByBarcode(
    QString code)
{
    // Reads m_session without a test: the way here is through submitTypedBarcode, which turns back
    // when there is no session.
    const RegisterRepository repository(m_session->database, *m_session->clock, *m_session->ids);
    auto task = repository.productsWithBarcode(m_session->businessId, code);
    const Result<QVector<db::Product>> found = co_await task;
    if (found.isFailure())
        co_return Failure(found.failure());
    // With two products on one code the register refuses and does not pick one, since the wrong
    // price could be charged unnoticed.
    if (found.value().size() > 1)
        co_return Failure(
            refusal(translate(QStringLiteral("Birden fazla ürün aynı barkodu kullanıyor"))));
    co_return Success(found.value().isEmpty()
            ? std::nullopt
            : std::optional<CartProduct>(CartProduct::fromProduct(found.value().first())));
}

QCoro::Task<> CashRegisterController::lookupBatch(QStringList codes)
{
    const std::weak_ptr<int> life = m_life;
    try {
        for (const QString &code : codes) {
            if (m_disposed)
                co_return;
            // A malformed code is skipped alone and the batch goes on, unlike a failed lookup
            // below, which throws and gives up the codes left in the batch.
            if (code.size() > kMaxCodeLength || hasControlCharacter(code)) {
                setMessage(
                    translate(QStringLiteral("Barkod geçersiz; en fazla 128 karakter kullanın")),
                    true);
                continue;
            }
            auto lookup = findLocalProductByBarcode(code);
            const Result<std::optional<CartProduct>> local = co_await lookup;
            if (life.expired() || m_disposed)
                co_return;
            if (local.isFailure())
                throw local.failure();
            std::optional<CartProduct> product = local.value();
            if (!product) {
                if (m_onUnknown) {
                    auto ask = m_onUnknown(code);
                    product = co_await ask;
                    // The handler may wait on the user, so the controller can be destroyed or
                    // disposed in the meantime and both are tested again.
                    if (life.expired() || m_disposed)
                        co_return;
                }
            }
            if (product) {
                addToCart(*product);
            } else {
                setMessage(
                    translate(QStringLiteral("{0} bulunamadı. Ürün kartına bu barkodu ekleyin."),
                        { code }),
                    true);
            }
        }
    } catch (const AppException &e) {
        if (life.expired() || m_disposed)
            co_return;
        // A refusal carries a reason written for the user and is shown. Other failures get a
        // general text.
        if (e.hasCode(kRefused))
            setMessage(
                translate(QStringLiteral("{0}. Sepetiniz korunuyor."), { e.message() }), true);
        else
            setMessage(translate(QStringLiteral("Ürün okunamadı. Barkodu yeniden okutun; sepetiniz "
                                                "korunuyor.")),
                true);
    } catch (const std::exception &e) {
        // Logged before the life test because it uses no member, so the error is kept even when
        // the controller is gone.
        logError(QStringLiteral("Kasa barkodu okunamadı"), QString::fromUtf8(e.what()));
        if (!life.expired() && !m_disposed)
            setMessage(translate(QStringLiteral("Ürün okunamadı. Barkodu yeniden okutun; sepetiniz "
                                                "korunuyor.")),
                true);
    }
}

// ---- the sale ----

QCoro::Task<bool> CashRegisterController::completeSale(bool isCredit,
    std::optional<SelectedCustomer> customer, std::optional<QDate> dueDate, QString paymentMethod)
{
    if (!canComplete())
        co_return false;
    if (isCredit && !customer) {
        setMessage(translate(QStringLiteral("Veresiye için müşteri seçin")), true);
        co_return false;
    }
    // Set before the first wait, so a second press finds canComplete() false and the same cart is
    // not recorded twice.
    m_submitting = true;
    setMessage(translate(QStringLiteral("Kaydediliyor…")), false);

    const std::weak_ptr<int> life = m_life;
    // This refusal stands as the result when the register has no session, so that case runs
    // through the same failure path below.
    Result<QString> result
        = Failure(refusal(translate(QStringLiteral("Kasa bağlantısı hazır değil"))));
    if (m_session) {
        auto record = m_session->recordSale(m_cart, isCredit, customer, dueDate, paymentMethod);
        result = co_await record;
        // The sale may have been written although the controller is gone, so the caller still
        // learns the true result while no member is touched.
        if (life.expired())
            co_return result.isSuccess();
    }
    // Cleared before any message is set, since setMessage notifies and listeners should then find
    // the register idle again.
    m_submitting = false;
    if (result.isSuccess()) {
        // Emptied on success alone; after a failure the lines stay for another try. In the credit
        // branch customer is set, because credit without one was refused above.
        m_cart.clear();
        if (isCredit)
            setMessage(translate(QStringLiteral("{0} için veresiye kaydedildi. Yeni satışa hazır."),
                           { customer->name }),
                false);
        else if (TransactionRepository::isCardPayment(paymentMethod))
            setMessage(
                translate(QStringLiteral("Kredi kartı satışı kaydedildi. Yeni satışa hazır.")),
                false);
        else
            setMessage(
                translate(QStringLiteral("Nakit satış kaydedildi. Yeni satışa hazır.")), false);
        co_return true;
    }
    const AppException &failure = result.failure();
    if (failure.hasCode(kRefused))
        setMessage(
            translate(QStringLiteral("{0} · Sepetiniz korunuyor."), { failure.message() }), true);
    else
        setMessage(translate(QStringLiteral("Satış kaydedilemedi. Sepetiniz korunuyor.")), true);
    co_return false;
}

void CashRegisterController::dispose()
{
    m_disposed = true;
}

} // namespace kp
