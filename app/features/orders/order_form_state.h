#pragma once

// The order form: the dealer, the delivery day, the lines (from the catalogue or typed), a
// note, and the save. A new order keeps one id across retries, so a second tap after a failed
// save can never write a second order. While an order is edited its dealer is fixed: the
// edit cannot move an order to another dealer.
//
//   OrderFormState { id: form; orderId: page.orderId; customerId: page.customerId }

#include "features/orders/order_repository.h"
#include "features/orders/order_row_models.h"
#include "ui/screen_state_base.h"

#include <QDate>

#include <memory>

namespace kp {

/// One editable line of the form as typed.
struct OrderFormLine
{
    QString name;
    QString quantityText;
    QString priceText;
    QString unit = QStringLiteral("adet");
    std::optional<QString> productId;
    std::optional<QString> baseUnit;
    qint64 unitsPerBox = 1;
    std::optional<double> stock;

    bool isBlank() const;
};

class OrderFormState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString orderId READ orderId WRITE setOrderId NOTIFY inputsChanged)
    Q_PROPERTY(QString customerId READ customerId WRITE setCustomerId NOTIFY inputsChanged)
    /// "Yeni Sipariş" or "Siparişi Düzenle"; the save button's "Siparişi Kaydet" or "Güncelle".
    Q_PROPERTY(QString title READ title NOTIFY inputsChanged)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY inputsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY formChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY formChanged)
    /// The dealer card: "Bayi seçin" / name, and its second line.
    Q_PROPERTY(QString dealerTitle READ dealerTitle NOTIFY formChanged)
    Q_PROPERTY(QString dealerSubtitle READ dealerSubtitle NOTIFY formChanged)
    Q_PROPERTY(bool dealerMissing READ dealerMissing NOTIFY formChanged)
    /// The dealer cannot be changed (given by the opener, or an order being edited).
    Q_PROPERTY(bool dealerLocked READ dealerLocked NOTIFY formChanged)
    Q_PROPERTY(QString deliveryTitle READ deliveryTitle NOTIFY formChanged)
    Q_PROPERTY(bool hasDeliveryDate READ hasDeliveryDate NOTIFY formChanged)
    /// The "Geçen sefer" card (new orders with a previous order).
    Q_PROPERTY(bool showLastOrder READ showLastOrder NOTIFY formChanged)
    Q_PROPERTY(QString lastOrderText READ lastOrderText NOTIFY formChanged)
    Q_PROPERTY(kp::OrderFormLineListModel *rows READ rows CONSTANT)
    /// More than one row: each row offers its delete button.
    Q_PROPERTY(bool canRemoveRows READ canRemoveRows NOTIFY formChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY formChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY formChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY formChanged)
    /// Something was typed: leaving asks first.
    Q_PROPERTY(bool dirty READ dirty NOTIFY formChanged)

public:
    explicit OrderFormState(QObject *parent = nullptr);

    QString orderId() const { return m_orderId; }
    QString customerId() const { return m_customerId; }
    void setOrderId(const QString &v);
    void setCustomerId(const QString &v);
    QString title() const;
    QString saveLabel() const;
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    QString dealerTitle() const;
    QString dealerSubtitle() const;
    bool dealerMissing() const { return !m_dealer; }
    bool dealerLocked() const { return !m_customerId.isEmpty() || !m_orderId.isEmpty(); }
    QString deliveryTitle() const;
    bool hasDeliveryDate() const { return m_deliveryDate.isValid(); }
    bool showLastOrder() const;
    QString lastOrderText() const;
    OrderFormLineListModel *rows() const { return m_rows; }
    bool canRemoveRows() const { return m_lines.size() > 1; }
    QString countText() const;
    QString totalText() const;
    QString note() const { return m_note; }
    void setNote(const QString &v);
    bool dirty() const { return m_dirty; }
    const QVector<OrderFormLine> &lines() const { return m_lines; }
    std::optional<QString> saveId() const { return m_saveId; }

    Q_INVOKABLE void start();
    /// The dealer picker's answer (a customer map with "id").
    Q_INVOKABLE void chooseDealer(const QVariant &customer);
    /// The date picker: today − 7 … today + 180, preselected the chosen day or today.
    Q_INVOKABLE QDate deliveryFirstDay() const;
    Q_INVOKABLE QDate deliveryLastDay() const;
    Q_INVOKABLE QDate deliveryInitialDay() const;
    Q_INVOKABLE void setDeliveryDate(const QDate &day);
    Q_INVOKABLE void clearDeliveryDate();
    /// "Aynısını Ekle".
    Q_INVOKABLE void copyLastOrder();
    Q_INVOKABLE void addRow();
    Q_INVOKABLE void removeRow(int row);
    Q_INVOKABLE void setRowName(int row, const QString &text);
    Q_INVOKABLE void setRowQuantity(int row, const QString &text);
    Q_INVOKABLE void setRowPrice(int row, const QString &text);
    Q_INVOKABLE void setRowUnit(int row, const QString &unit);
    /// The product picker's answer for a row (a map with "id").
    Q_INVOKABLE void pickProduct(int row, const QVariant &product);
    Q_INVOKABLE void save();

    /// The units a line may be written in (the catalogue product's convertible ones).
    static QStringList unitChoices(const OrderFormLine &line);
    /// "Katalogdan seçin", nothing, "Stokta yok" or "Stok: 12 adet".
    static QString stockHint(const OrderFormLine &line);
    static bool stockWarning(const OrderFormLine &line);
    /// A quantity as typed ("2,5" or "2.5"); none when unreadable. Prices are read by the one
    /// money reader instead.
    static std::optional<double> parseNumber(const QString &text);
    /// What the unit price field shows under itself: the money reader's refusal or the money
    /// limit; empty when the price reads (or is blank, which is ₺0).
    static QString priceError(const QString &text);

    void setRepository(std::shared_ptr<OrderRepository> repository);

Q_SIGNALS:
    void inputsChanged();
    void formChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> loadLastOrder();
    QCoro::Task<> copyFlow();
    QCoro::Task<> pickFlow(int row, QString productId);
    QCoro::Task<> saveFlow();
    QCoro::Task<> takeDealer(QString customerId);
    void showRows();
    void setLinesFrom(const OrderWithItems &order);
    double lineTotal(const OrderFormLine &line) const;

    std::shared_ptr<OrderRepository> m_repository;
    QString m_orderId;
    QString m_customerId;
    std::optional<db::Customer> m_dealer;
    QDate m_deliveryDate;
    QVector<OrderFormLine> m_lines;
    QString m_note;
    std::optional<OrderWithItems> m_lastOrder;
    std::optional<QString> m_saveId;
    OrderFormLineListModel *m_rows;
    bool m_loading = false;
    bool m_saving = false;
    bool m_dirty = false;
};

} // namespace kp
