#pragma once

// The evening count of the van ("Akşam sayımı"): one count field per stock line, filled by
// hand or by the barcode reader (each read of a product's code adds one to that product's
// count, as the orders' barcode counting does). counts() hands the typed counts to closing;
// a line left empty is not counted and gets no difference.
//
//   VanCountForm { id: count; stock: day.rows }
//   count.scanCode("869…"); count.setCount(key, "1,5"); const counts = count.counts();

#include "features/field/van_barcode_queue.h"
#include "features/field/van_stock_lines.h"
#include "ui/screen_state_base.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace kp {

class VanCountForm : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The stock lines as VanDayState::rows gives them (key, productId, name, unit, remaining).
    Q_PROPERTY(QVariantList stock READ stock WRITE setStock NOTIFY stockChanged)
    /// One map per line: key, name, expectedText ("Olması gereken: {0} {1}"), countText,
    /// shortOfStock (what should be there is 0 or less).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    /// What the last barcode did, or the input error of the last save; empty at first.
    Q_PROPERTY(QString message READ message NOTIFY rowsChanged)
    Q_PROPERTY(bool messageIsError READ messageIsError NOTIFY rowsChanged)
    Q_PROPERTY(bool looking READ looking NOTIFY rowsChanged)
    /// Raised on every change of a count; a view reads countText(key) again when it changes.
    Q_PROPERTY(int revision READ revision NOTIFY rowsChanged)

public:
    explicit VanCountForm(QObject *parent = nullptr);

    QVariantList stock() const { return m_stock; }
    void setStock(const QVariantList &stock);
    QVariantList rows() const;
    QString message() const { return m_message; }
    bool messageIsError() const { return m_messageIsError; }
    bool looking() const { return m_codes.busy(); }
    int revision() const { return m_revision; }

    Q_INVOKABLE void setCount(const QString &key, const QString &text);
    Q_INVOKABLE QString countText(const QString &key) const { return m_texts.value(key); }
    /// One more of the line of the code's product (the line in the product's own unit first).
    Q_INVOKABLE void scanCode(const QString &code);
    /// The counts by vanStockKey; none, with "{0}: sayım geçersiz" as the error, when a field
    /// holds text that is not a quantity of 0 or more.
    std::optional<VanCounts> counts();

Q_SIGNALS:
    void rowsChanged();
    void stockChanged();
    void lookupFinished();

private:
    void say(const QString &text, bool error);
    void takeProduct(const std::optional<db::Product> &product);

    QVariantList m_stock;
    QHash<QString, QString> m_texts;
    QString m_message;
    bool m_messageIsError = false;
    VanBarcodeQueue m_codes;
    int m_revision = 0;
};

} // namespace kp
